#!/usr/bin/python3
"""Turned views from Python against pramo-cli processes: the time per picture.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_views.py [--views 100] [--rounds 5]
        [--resolution 512] [--volume FILE] [--cli build/release/pramo-cli] [--cores 0-7]

View k of N is the standard view turned by 360 k / N degrees about y. Python loads the volume once
and renders every view (render() into numpy, and save_picture() into a PNG as pramo-cli writes
one); pramo-cli renders each in a process of its own (`render VOLUME --rotate y:DEG -o PNG`), which
loads the volume every time. The two run in alternating rounds on the same cores, and every line
quotes the load average. The first and the last view are checked to be the same bytes both ways.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

import pramo


def cores_of(text):
    cores = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        cores.update(range(int(low), int(high or low) + 1))
    return cores


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--views", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--resolution", type=int, default=512)
    parser.add_argument("--volume", default="/usr/share/mricron/templates/ch2.nii.gz")
    parser.add_argument("--cli", default=str(pathlib.Path(pramo.__file__).resolve().parent.parent / "pramo-cli"))
    parser.add_argument("--cores", help="pin both to these cores, e.g. 0-7")
    a = parser.parse_args()
    if a.cores:
        os.sched_setaffinity(0, cores_of(a.cores))
    cores = len(os.sched_getaffinity(0))
    work = pathlib.Path(tempfile.mkdtemp(prefix="pramo-bench-"))
    angles = [360.0 * k / a.views for k in range(a.views)]
    rounds = [angles[r::a.rounds] for r in range(a.rounds)]

    start = time.perf_counter()
    volume = pramo.Volume.from_file(a.volume)
    base = pramo.Scene(volume, resolution=a.resolution)
    load_s = time.perf_counter() - start
    print(f"volume {a.volume}: {volume.dimensions[0]} x {volume.dimensions[1]} x {volume.dimensions[2]} voxels, "
          f"{a.resolution}² rays, {a.views} views, {cores} cores, Python's load {load_s * 1000:.0f} ms")

    def scene_of(angle):
        scene = base.copy()
        scene.camera.rotate("y", angle)
        return scene

    def cli(angle, picture, *extra):
        subprocess.run([a.cli, "render", a.volume, "--resolution", str(a.resolution), "--rotate", f"y:{angle!r}",
                        "-o", str(picture), "--quiet", *extra], cwd=work, check=True)

    for angle in (angles[0], angles[-1]):
        cli(angle, work / "check.png", "--raw", str(work / "check.raw"))
        expected = np.fromfile(work / "check.raw", np.uint8)
        assert scene_of(angle).render().tobytes() == expected.tobytes(), f"view {angle} differs from pramo-cli's"

    totals = {"render": 0.0, "save_picture": 0.0, "cli": 0.0}
    for number, views in enumerate(rounds, 1):
        figures = {}
        t = time.perf_counter()
        for angle in views:
            scene_of(angle).render()
        figures["render"] = time.perf_counter() - t
        t = time.perf_counter()
        for angle in views:
            scene_of(angle).save_picture(work / "python.png")
        figures["save_picture"] = time.perf_counter() - t
        t = time.perf_counter()
        for angle in views:
            cli(angle, work / "cli.png")
        figures["cli"] = time.perf_counter() - t
        for key, value in figures.items():
            totals[key] += value
        per = {key: value * 1000 / len(views) for key, value in figures.items()}
        print(f"round {number}: {len(views)} views, ms per picture: Python render {per['render']:.1f}, "
              f"Python save_picture {per['save_picture']:.1f}, pramo-cli process {per['cli']:.1f}; "
              f"load average {os.getloadavg()[0]:.1f}", flush=True)
    per = {key: value * 1000 / a.views for key, value in totals.items()}
    print(f"RESULT views={a.views} resolution={a.resolution} cores={cores} python_render_ms={per['render']:.1f} "
          f"python_save_picture_ms={per['save_picture']:.1f} cli_process_ms={per['cli']:.1f} "
          f"python_load_ms={load_s * 1000:.0f} speedup={per['cli'] / per['save_picture']:.2f} "
          f"load_average={os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    sys.exit(main())
