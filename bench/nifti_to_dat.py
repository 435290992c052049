#!/usr/bin/python3
"""Convert a NIfTI scan into a Pramo .dat volume for the benchmarks, as `pramo-cli import` maps it:
the data's minimum..maximum onto 0..4095, d = round((v - min) * 4095 / (max - min)) in double
precision with halves to even; the index axes reordered (never resampled) so that grid x grows
towards the patient's left, y towards inferior and z towards posterior, each grid axis taking the
index axis closest to it.

The .dat layout: three little-endian uint16 dimensions X, Y, Z, then X*Y*Z uint16 words (the low
12 bits the density), slice by slice (z = 0 first), each slice's rows from the top (the first row
in the file is grid row Y-1), x fastest.

Not part of CI. Needs Debian's python3-nibabel and python3-numpy; the scans come with Debian's
mricron-data (/usr/share/mricron/templates):
  apt-get install -y python3-nibabel python3-numpy mricron-data
  /usr/bin/python3 bench/nifti_to_dat.py /usr/share/mricron/templates/ch2.nii.gz ch2.dat
"""
import argparse
import sys

import nibabel as nib
import numpy as np

# Patient axes in ITK's LPS order (0 left, 1 posterior, 2 superior): the grid axis each becomes
# and the sign the grid axis has along it (x = +left, y = -superior, z = +posterior).
GRID_AXIS_OF = (0, 2, 1)
GRID_SIGN_OF = (1.0, 1.0, -1.0)


def axis_order(affine):
    """For each grid axis: the index axis it comes from and whether it is reversed."""
    ras = np.asarray(affine, dtype=float)[:3, :3]
    lps = ras * np.array([[-1.0], [-1.0], [1.0]])           # RAS world to LPS
    direction = [lps[:, i] / np.linalg.norm(lps[:, i]) for i in range(3)]  # per index axis
    pairs = sorted(((abs(direction[i][k]), i, k) for i in range(3) for k in range(3)),
                   key=lambda p: -p[0])                      # stable: ties keep index order
    source, reversed_ = [0, 1, 2], [False, False, False]
    index_taken, patient_taken = set(), set()
    for _, i, k in pairs:
        if i in index_taken or k in patient_taken:
            continue
        index_taken.add(i)
        patient_taken.add(k)
        axis = GRID_AXIS_OF[k]
        source[axis] = i
        reversed_[axis] = direction[i][k] * GRID_SIGN_OF[k] < 0.0
    return source, reversed_


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("scan", help="a .nii or .nii.gz file")
    ap.add_argument("output", help="the .dat file to write")
    args = ap.parse_args()
    image = nib.load(args.scan)
    if len(image.shape) != 3:
        sys.exit(f"{args.scan}: a volume of three axes is needed, not {image.shape}")
    values = np.asarray(image.dataobj, dtype=np.float64)    # the stored values, scaling applied
    finite = np.isfinite(values)
    low, high = values[finite].min(), values[finite].max()
    span = high - low
    if span > 0.0:
        density = np.rint((values - low) * 4095.0 / span)    # rint: halves to even
    else:
        density = np.zeros_like(values)
    density[~finite] = 0
    source, reversed_ = axis_order(image.affine)
    grid = np.transpose(density, source)                     # grid[x][y][z]
    for axis in range(3):
        if reversed_[axis]:
            grid = np.flip(grid, axis)
    X, Y, Z = grid.shape
    if max(X, Y, Z) > 4095:
        sys.exit(f"{args.scan}: an axis of {max(X, Y, Z)} voxels is too long")
    words = np.transpose(grid, (2, 1, 0))[:, ::-1, :].astype("<u2")   # [z][y from the top][x]
    with open(args.output, "wb") as out:
        np.array([X, Y, Z], dtype="<u2").tofile(out)
        np.ascontiguousarray(words).tofile(out)
    print(f"wrote {args.output}: {X} x {Y} x {Z} voxels, {args.scan} range {low:g}..{high:g} onto 0..4095")


if __name__ == "__main__":
    main()
