"""Volumes from arrays and files, masks and label maps."""

import nibabel
import numpy as np
import pytest
from conftest import TEMPLATES, write_dat, write_mask

import pramo

# Grid x is the patient's left, y inferior, z posterior; a NIfTI affine (RAS) of an array in
# [i, j, k] = [x, y, z] order says so with these columns.
PRAMO_AFFINE = np.array([[-1.0, 0, 0, 0], [0, 0, -1, 0], [0, -1, 0, 0], [0, 0, 0, 1]])


def minmax_densities(values):
    """The import's rule: the data's minimum..maximum onto 0..4095, halves to even (np.rint)."""
    v = values.astype(np.float64)
    low, high = v.min(), v.max()
    return np.rint((v - low) * 4095 / (high - low)).astype(np.uint16)


def ramp(dtype, shape=(5, 6, 7)):
    """Values across the type's range, negative ones where it has them, in [z, y, x] order."""
    count = int(np.prod(shape))
    info = np.iinfo(dtype) if np.issubdtype(dtype, np.integer) else None
    if info is not None:
        low, high = max(info.min, -30000), min(info.max, 70000)
        values = np.linspace(low, high, count).round()
    else:
        values = np.linspace(-1.5, 2.25, count)
    return values.reshape(shape).astype(dtype)


@pytest.mark.parametrize(
    "dtype",
    [np.uint8, np.int8, np.uint16, np.int16, np.uint32, np.int32, np.uint64, np.int64, np.float16, np.float32, np.float64],
)
def test_every_dtype_maps_by_the_import_rule(dtype):
    values = ramp(dtype)
    volume = pramo.Volume.from_array(values)
    assert volume.shape == values.shape
    assert volume.dimensions == (7, 6, 5)
    np.testing.assert_array_equal(volume.to_array(), minmax_densities(values))
    assert any("map linearly onto 0..4095" in line for line in volume.report)


def test_byte_order_strides_and_views_are_read_as_the_values_they_hold():
    values = ramp(np.int16, (4, 5, 6))
    expected = minmax_densities(values)
    for array in (values.astype(">i2"), np.asfortranarray(values), values[::-1, :, ::-1][::-1, :, ::-1],
                  np.ascontiguousarray(values.transpose(2, 1, 0)).transpose(2, 1, 0)):
        np.testing.assert_array_equal(pramo.Volume.from_array(array).to_array(), expected)


def test_window_and_as_is_follow_the_import_rules():
    values = np.array([-2000, -1024, 0, 1000, 3071, 5000], np.int16).reshape(1, 2, 3)
    ct = pramo.Volume.from_array(values, window="ct").to_array().ravel()
    clamped = np.clip(values.ravel().astype(np.float64), -1024, 3071)
    np.testing.assert_array_equal(ct, np.rint((clamped + 1024) * 4095 / 4095))
    window = pramo.Volume.from_array(values, window=(0, 1000)).to_array().ravel()
    np.testing.assert_array_equal(window, [0, 0, 0, 4095, 4095, 4095])
    kept = np.array([0, 1, 4095, 17, 2048, 3], np.float32).reshape(1, 2, 3)
    np.testing.assert_array_equal(pramo.Volume.from_array(kept, as_is=True).to_array(), kept.astype(np.uint16))


def test_to_array_round_trips_as_is():
    volume = pramo.Volume.from_array(ramp(np.float32, (6, 7, 8)))
    again = pramo.Volume.from_array(volume.to_array(), as_is=True)
    np.testing.assert_array_equal(again.to_array(), volume.to_array())
    np.testing.assert_array_equal(again.histogram(), volume.histogram())
    assert volume.histogram().sum() == 6 * 7 * 8


def test_an_array_equals_the_same_values_from_a_dat_file_and_a_nifti_file(tmp_path):
    rng = np.random.default_rng(7)
    densities = rng.integers(0, 4096, size=(9, 10, 11), dtype=np.uint16)
    write_dat(tmp_path / "volume.dat", densities)
    nibabel.save(nibabel.Nifti1Image(densities.transpose(2, 1, 0), PRAMO_AFFINE), tmp_path / "volume.nii.gz")
    from_array = pramo.Volume.from_array(densities, as_is=True)
    from_dat = pramo.Volume.from_file(tmp_path / "volume.dat")
    from_nifti = pramo.Volume.from_file(tmp_path / "volume.nii.gz", as_is=True)
    for volume in (from_dat, from_nifti):
        np.testing.assert_array_equal(volume.to_array(), from_array.to_array())
    frames = [pramo.Scene(v, resolution=32).render() for v in (from_array, from_dat, from_nifti)]
    assert frames[0].tobytes() == frames[1].tobytes() == frames[2].tobytes()


def test_a_scan_read_with_nibabel_equals_the_import_of_its_file():
    image = nibabel.as_closest_canonical(nibabel.load(TEMPLATES / "ch2.nii.gz"))
    ras = np.asanyarray(image.dataobj)
    # RAS [i, j, k] to Pramo's [z, y, x]: x towards the left, y inferior, z posterior.
    array = np.transpose(ras[::-1, ::-1, ::-1], (1, 2, 0))
    np.testing.assert_array_equal(pramo.Volume.from_array(array).to_array(),
                                  pramo.Volume.from_file(TEMPLATES / "ch2.nii.gz").to_array())


def blob_volume():
    values = np.zeros((12, 14, 16), np.uint8)
    values[2:10, 3:11, 4:12] = 200
    return values


def test_masks_from_arrays_equal_masks_from_files(tmp_path):
    values = blob_volume()
    first = np.zeros(values.shape, bool)
    first[3:6, 4:9, 5:10] = True
    second = np.zeros(values.shape, bool)
    second[5:9, 6:10, 6:11] = True  # overlaps the first: the later object takes the shared voxels
    write_mask(tmp_path / "first.mask", first)
    write_mask(tmp_path / "second.mask", second)
    from_arrays = pramo.Volume.from_array(values)
    assert from_arrays.add_object(first, name="first", importance=3) == 1
    assert from_arrays.add_object(second[:, :, :]) == 2
    from_files = pramo.Volume.from_array(values)
    from_files.add_object(tmp_path / "first.mask", importance=3)
    from_files.add_object(str(tmp_path / "second.mask"), name="object 2")
    assert from_arrays.object_names == from_files.object_names == ["Allgemein", "first", "object 2"]
    assert from_arrays.importances == [0, 3, 0]
    np.testing.assert_array_equal(from_arrays.object_ids(), from_files.object_ids())
    np.testing.assert_array_equal(from_arrays.mask(2), second)
    np.testing.assert_array_equal(from_arrays.mask(1), first & ~second)
    np.testing.assert_array_equal(from_arrays.histogram(1), from_files.histogram(1))
    scene = pramo.Scene(from_arrays, "two-level")
    assert [o.importance for o in scene.objects] == [0, 3, 0]


def test_label_maps_from_arrays_equal_label_maps_from_files(tmp_path):
    values = blob_volume()
    labels = np.zeros(values.shape, np.int16)
    labels[2:6, 3:8, 4:9] = 5
    labels[6:10, 3:8, 4:9] = 9
    labels[2:10, 8:11, 9:12] = 30
    (tmp_path / "labels.txt").write_text("5 Left thing\n9 Right thing\n30 Middle\n")
    nibabel.save(nibabel.Nifti1Image(values.transpose(2, 1, 0), PRAMO_AFFINE), tmp_path / "volume.nii")
    nibabel.save(nibabel.Nifti1Image(labels.transpose(2, 1, 0), PRAMO_AFFINE), tmp_path / "labels.nii")

    from_array = pramo.Volume.from_array(values)
    assert from_array.add_label_map(labels, names=tmp_path / "labels.txt", pick=[30, 5]) == [1, 2]
    from_file = pramo.Volume.from_file(tmp_path / "volume.nii")
    assert from_file.add_label_map(tmp_path / "labels.nii", pick=[30, 5]) == [1, 2]
    imported = pramo.Volume.from_file(tmp_path / "volume.nii", label_map=tmp_path / "labels.nii", pick=[30, 5])
    for volume in (from_array, from_file, imported):
        assert volume.object_names == ["Allgemein", "Middle", "Left thing"]
        np.testing.assert_array_equal(volume.object_ids(), from_array.object_ids())
    np.testing.assert_array_equal(from_array.mask(1), labels == 30)
    assert from_file.label_map == str(tmp_path / "labels.nii")
    assert pramo.Scene(from_file).objects[1].kind == "label"
    assert pramo.Scene(from_array).objects[1].kind == "mask"

    named = pramo.Volume.from_array(values)
    assert named.add_label_map(labels.astype(np.float32), names={9: "nine"}) == [1, 2, 3]
    assert named.object_names == ["Allgemein", "label 5", "nine", "label 30"]
    # A label map on a file's grid from an array, checked by its dimensions.
    on_file = pramo.Volume.from_file(tmp_path / "volume.nii")
    on_file.add_label_map(labels, pick=[9])
    np.testing.assert_array_equal(on_file.mask(1), labels == 9)
