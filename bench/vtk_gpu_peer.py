#!/usr/bin/python3
"""The hardware renderer's peer: VTK's vtkGPUVolumeRayCastMapper on the same OpenGL driver, the
same volume, image size, sample distance, transfer-function shape and shading as bench_gpu, the
camera turning 0.5 degree per frame. Reads the volume with vtk_peer.py's reader (found through
$PEER_SCRIPT, ../../shared/bench or ../../../shared/bench). Prints one RESULT line.

Needs Debian's python3-vtk9, python3-numpy, xvfb, xauth, libgl1-mesa-dri (VTK draws through GLX):
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" /usr/bin/python3 vtk_gpu_peer.py VOLUME.dat \
      --resolution 512 --sampling 0.5 --frames 24 --tf quiet
"""
import argparse, importlib.util, os, statistics, time
import vtk

here = os.path.dirname(os.path.abspath(__file__))
# The shared peer script beside the checkout (../shared/bench), or beside a worktree of it (../../shared).
script = os.environ.get("PEER_SCRIPT") or next(
    (p for p in (os.path.join(here, "..", "..", "shared", "bench", "vtk_peer.py"),
                 os.path.join(here, "..", "..", "..", "shared", "bench", "vtk_peer.py")) if os.path.exists(p)),
    os.path.join(here, "..", "..", "shared", "bench", "vtk_peer.py"))
spec = importlib.util.spec_from_file_location("vtk_peer", script)
peer = importlib.util.module_from_spec(spec)
spec.loader.exec_module(peer)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("volume")
    ap.add_argument("--resolution", type=int, default=512)
    ap.add_argument("--sampling", type=float, default=0.5)
    ap.add_argument("--frames", type=int, default=24)
    ap.add_argument("--tf", choices=["ramp", "quiet"], default="ramp")
    args = ap.parse_args()
    img = peer.image_data(peer.read_dat(args.volume))
    ctf = vtk.vtkColorTransferFunction()
    ctf.AddRGBPoint(0, 0, 0, 1)
    ctf.AddRGBPoint(4095, 0, 0, 1)
    otf = vtk.vtkPiecewiseFunction()
    otf.AddPoint(0, 0.0)
    if args.tf == "quiet":
        otf.AddPoint(600, 0.0)
    otf.AddPoint(4095, 1.0)
    prop = vtk.vtkVolumeProperty()
    prop.SetColor(ctf)
    prop.SetScalarOpacity(otf)
    prop.SetScalarOpacityUnitDistance(args.sampling)
    prop.SetInterpolationTypeToLinear()
    prop.ShadeOn()
    prop.SetAmbient(0.5); prop.SetDiffuse(0.8); prop.SetSpecular(0.5); prop.SetSpecularPower(10.0)
    m = vtk.vtkGPUVolumeRayCastMapper()
    m.SetInputData(img)
    m.AutoAdjustSampleDistancesOff()
    m.LockSampleDistanceToInputSpacingOff()
    m.SetSampleDistance(args.sampling)
    m.SetImageSampleDistance(1.0)
    volume = vtk.vtkVolume(); volume.SetMapper(m); volume.SetProperty(prop)
    ren = vtk.vtkRenderer(); ren.SetBackground(0, 0, 0); ren.AddVolume(volume)
    win = vtk.vtkRenderWindow(); win.SetOffScreenRendering(1)
    win.SetSize(args.resolution, args.resolution); win.AddRenderer(ren)
    X, Y, Z = img.GetDimensions()
    cx, cy, cz = (X - 1) / 2, (Y - 1) / 2, (Z - 1) / 2
    cam = ren.GetActiveCamera()
    cam.ParallelProjectionOn()
    cam.SetFocalPoint(cx, cy, cz)
    cam.SetPosition(cx, cy, cz - 4 * max(X, Y, Z))
    cam.SetViewUp(0, 1, 0)
    cam.SetParallelScale(max(X, Y) / 2)
    ren.ResetCameraClippingRange()
    t0 = time.perf_counter(); win.Render(); win.WaitForCompletion()
    first = time.perf_counter() - t0
    times = []
    for _ in range(args.frames):
        cam.Azimuth(0.5); cam.OrthogonalizeViewUp(); ren.ResetCameraClippingRange()
        t0 = time.perf_counter(); win.Render(); win.WaitForCompletion()
        times.append(time.perf_counter() - t0)
    renderer = win.ReportCapabilities().splitlines()
    gl = next((l.split(":", 1)[1].strip() for l in renderer if "OpenGL renderer string" in l), "unknown")
    med = statistics.median(times) * 1e3
    print(f"RESULT peer=vtkGPUVolumeRayCastMapper tf={args.tf} sampling={args.sampling} resolution={args.resolution} "
          f"first_ms={first * 1e3:.1f} median_ms={med:.1f} min_ms={min(times) * 1e3:.1f} "
          f"max_ms={max(times) * 1e3:.1f} fps={1e3 / med:.2f} load=\"{' '.join(f'{v:.1f}' for v in os.getloadavg())}\" "
          f"renderer=\"{gl}\"", flush=True)
    win.Finalize()


if __name__ == "__main__":
    main()
