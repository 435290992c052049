"""Fixtures of the pramo module's tests: the command line to compare with and small data sets.

Run with the module on PYTHONPATH and Debian's interpreter (which has numpy, pytest, nibabel):
    PYTHONPATH=build/release/python /usr/bin/python3 -m pytest tests/python
PRAMO_CLI names pramo-cli (default build/release/pramo-cli beside the module).
"""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import pramo

SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "examples"
TEMPLATES = pathlib.Path("/usr/share/mricron/templates")


def _cli():
    if "PRAMO_CLI" in os.environ:
        return pathlib.Path(os.environ["PRAMO_CLI"]).resolve()
    return pathlib.Path(pramo.__file__).resolve().parent.parent / "pramo-cli"


@pytest.fixture(scope="session")
def cli():
    """Runs pramo-cli with the arguments in an empty folder (so that no config.xml applies)."""
    program = _cli()
    assert program.exists(), f"no pramo-cli at {program}: set PRAMO_CLI"

    def run(*arguments, cwd):
        result = subprocess.run([str(program), *map(str, arguments)], cwd=cwd, capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        return result

    return run


@pytest.fixture(scope="session")
def phantom(tmp_path_factory, cli):
    """The sample head phantom at 48³ with its five masks, written by pramo-cli phantom."""
    folder = tmp_path_factory.mktemp("phantom")
    cli("phantom", folder / "set", "--size", 48, "--quiet", cwd=folder)
    return folder / "set"


@pytest.fixture
def empty(tmp_path):
    """A working folder of its own for pramo-cli."""
    return tmp_path


def raw_render(cli, folder, *arguments):
    """The frame buffer of pramo-cli render with the arguments, as a (R, R, 3) array."""
    cli("render", *arguments, "-o", folder / "picture.png", "--raw", folder / "frame.raw", "--quiet", cwd=folder)
    data = np.fromfile(folder / "frame.raw", dtype=np.uint8)
    side = int(round((data.size // 3) ** 0.5))
    return data.reshape(side, side, 3)


def write_dat(path, densities):
    """A .dat file of a [z, y, x] array of densities: its dimensions, then the slices with their rows
    from the top."""
    z, y, x = densities.shape
    with open(path, "wb") as out:
        np.array([x, y, z], "<u2").tofile(out)
        densities[:, ::-1, :].astype("<u2").tofile(out)


def write_mask(path, mask):
    """A .mask file of a boolean [z, y, x] array: a bit per voxel by linear index, the most significant first."""
    np.packbits(mask.ravel()).tofile(path)
