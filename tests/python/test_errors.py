"""Bad input gives a Python exception with the command line's message and changes nothing."""

import math

import nibabel
import numpy as np
import pytest
from conftest import EXAMPLES, write_mask

import pramo


@pytest.fixture
def files(tmp_path):
    values = np.zeros((10, 11, 12), np.uint8)
    values[2:8, 2:9, 2:10] = 100
    nibabel.save(nibabel.Nifti1Image(values.transpose(2, 1, 0), np.eye(4)), tmp_path / "volume.nii")
    (tmp_path / "notes.txt").write_text("no volume")
    (tmp_path / "broken.nii").write_bytes(b"\x5c\x01\x00\x00" + b"\x00" * 200)
    (tmp_path / "short.mask").write_bytes(b"\xff")
    (tmp_path / "bad.pramo").write_text("<pramoScene version='1'><nonsense/></pramoScene>")
    (tmp_path / "other.nii").write_bytes((tmp_path / "volume.nii").read_bytes())
    return tmp_path


@pytest.fixture
def volume():
    values = np.zeros((10, 11, 12), np.uint8)
    values[2:8, 2:9, 2:10] = 100
    return pramo.Volume.from_array(values)


def mask_of(volume, *box):
    mask = np.zeros(volume.shape, bool)
    mask[box] = True
    return mask


LOADS = [
    ("missing.dat", {}, FileNotFoundError, "does not exist"),
    ("notes.txt", {}, OSError, "apparently not a .dat file"),
    ("broken.nii", {}, OSError, "broken.nii"),
    ("volume.nii", {"window": (5, 5)}, ValueError, "is empty"),
    ("volume.nii", {"window": "mr"}, ValueError, "'mr' is not \\(low, high\\) or \"ct\""),
    ("volume.nii", {"window": "ct", "as_is": True}, ValueError, "one density rule"),
    ("volume.nii", {"label_names": "notes.txt"}, ValueError, "need a label_map"),
    ("volume.nii", {"label_map": "missing.nii"}, FileNotFoundError, "missing.nii"),
    ("volume.nii", {"series": "1.2.3"}, OSError, "--series picks a series of a DICOM folder"),
    ("volume.nii", {"gradient_method": "sobel"}, ValueError, "must be \"cd\""),
    ("notes.dat", {"window": "ct"}, ValueError, "apply to imported volumes"),
]


@pytest.mark.parametrize("name, options, error, message", LOADS)
def test_files_that_cannot_be_loaded(files, name, options, error, message):
    options = {k: (files / v if k in ("label_map", "label_names") else v) for k, v in options.items()}
    with pytest.raises(error, match=message):
        pramo.Volume.from_file(files / name, **options)


ARRAYS = [
    (np.zeros((4, 4)), {}, "3-D array indexed \\[z, y, x\\]"),
    (np.zeros((2, 2, 2), complex), {}, "complex128 values"),
    (np.zeros((2, 2, 2), bool), {}, "a boolean array is a mask"),
    (np.zeros((0, 2, 2)), {}, "1 to 4095 voxels"),
    (np.zeros((2, 2, 4096), np.uint8), {}, "1 to 4095 voxels"),
    (np.full((2, 2, 2), 5000.0), {"as_is": True}, "5000, which is no whole number within 0..4095"),
    (np.zeros((2, 2, 2)), {"spacing": (1, 0, 1)}, "not positive"),
    (np.zeros((2, 2, 2)), {"spacing": (1, 1)}, "three lengths"),
]


@pytest.mark.parametrize("array, options, message", ARRAYS)
def test_arrays_that_are_no_volume(array, options, message):
    with pytest.raises(ValueError, match=message):
        pramo.Volume.from_array(array, **options)


def test_objects_that_are_refused_leave_the_volume_as_it_was(volume, files):
    volume.add_object(mask_of(volume, slice(2, 4)), name="first")
    cases = [
        (lambda: volume.add_object(np.zeros((3, 3, 3), bool)), ValueError, "has the shape \\(3, 3, 3\\)"),
        (lambda: volume.add_object(np.zeros(volume.shape, np.uint8)), ValueError, "not booleans"),
        (lambda: volume.add_object(mask_of(volume, 1), name="first"), ValueError, "already used"),
        (lambda: volume.add_object(mask_of(volume, 1), name=""), ValueError, "name is empty"),
        (lambda: volume.add_object(mask_of(volume, 1), importance=21), ValueError, "not 0 to 20"),
        (lambda: volume.add_object(files / "none.mask"), FileNotFoundError, "does not exist"),
        (lambda: volume.add_object(files / "short.mask"), OSError, "size is appearenty not equal"),
        (lambda: volume.add_label_map(np.full(volume.shape, 1.5)), ValueError, "holds the value 1.5"),
        (lambda: volume.add_label_map(np.ones((2, 2, 2), int)), ValueError, "has 2 x 2 x 2 voxels"),
        (lambda: volume.add_label_map(np.ones(volume.shape, int), pick=[7]), ValueError, "picked label 7 does not occur"),
        (lambda: volume.add_label_map(np.ones(volume.shape, int), names={1: "first"}), ValueError, "already used"),
        (lambda: volume.add_label_map(np.ones(volume.shape, int), names=[1]), ValueError, "names= is a label table"),
        (lambda: volume.add_label_map(np.ones(volume.shape, int), pick=["a"]), ValueError, "whole label values"),
        (lambda: volume.mask(5), IndexError, "no object 5"),
    ]
    for call, error, message in cases:
        with pytest.raises(error, match=message):
            call()
    assert volume.object_names == ["Allgemein", "first"]
    np.testing.assert_array_equal(volume.mask(1), mask_of(volume, slice(2, 4)))
    for key in range(2, 16):
        mask = np.zeros(volume.shape, bool)
        mask.flat[key] = True
        volume.add_object(mask, name=f"m{key}")
    with pytest.raises(ValueError, match="15 mask objects, the most it can tell apart"):
        volume.add_object(mask_of(volume, 1))
    with pytest.raises(ValueError, match="tells at most 15 mask objects apart"):
        volume.add_label_map(np.ones(volume.shape, int))


def test_one_label_map_per_volume(files):
    volume = pramo.Volume.from_file(files / "volume.nii")
    labels = np.asarray(nibabel.load(files / "volume.nii").dataobj)
    nibabel.save(nibabel.Nifti1Image((labels > 0).astype(np.uint8), np.eye(4)), files / "labels.nii")
    nibabel.save(nibabel.Nifti1Image((labels > 0).astype(np.uint8), np.eye(4)), files / "more.nii")
    volume.add_label_map(files / "labels.nii", names={1: "inside"})
    with pytest.raises(OSError, match="one label map"):
        volume.add_label_map(files / "more.nii")
    assert volume.object_names == ["Allgemein", "inside"]


def test_scene_values_out_of_range_are_refused_and_change_nothing(volume):
    volume.add_object(mask_of(volume, slice(3, 6)), name="inner")
    scene = pramo.Scene(volume, "two-level", resolution=32)
    before = scene.copy()
    pipeline = scene.objects[1].pipeline
    cases = [
        (lambda: setattr(pipeline, "ambient", 2), ValueError, "object 1's ambient 2 is not between 0 and 1"),
        (lambda: setattr(pipeline, "contour_exponent", 2.5), ValueError, "not a whole number"),
        (lambda: setattr(pipeline, "code", "TF_GLOW"), ValueError, "not 0 to 6 nor one of TF_PHONG_DVR"),
        (lambda: setattr(pipeline, "code", 9), ValueError, "not 0 to 6"),
        (lambda: setattr(scene.objects[0], "importance", 30), ValueError, "not 0 to 20"),
        (lambda: setattr(scene, "sampling", 0), ValueError, "sampling distance is not a positive number"),
        (lambda: setattr(scene, "opacity_threshold", 1.5), ValueError, "opacity threshold 1.5 is not between 0 and 1"),
        (lambda: setattr(scene, "density_interpolation", "cubic"), ValueError, "\"nn\" \\(nearest neighbour\\) or \"tl\""),
        (lambda: setattr(scene, "background", (300, 0, 0)), ValueError, "background \\(300, 0, 0\\) is not"),
        (lambda: setattr(scene, "mode", "fast"), ValueError, "mode must be"),
        (lambda: setattr(scene, "canvas", 0), ValueError, "canvas 0 is not between 1 and 4096"),
        (lambda: setattr(scene, "countersink_slope", 0), ValueError, "countersink slope 0 is not between 0.1 and 100"),
        (lambda: setattr(scene, "machine", "quantum"), ValueError, "\"software\" or \"hardware\""),
        (lambda: setattr(scene, "resolution", 5000), ValueError, "not 1 to 4096 rays per side"),
        (lambda: setattr(scene.light, "color", "red"), ValueError, "light colour 'red' is not"),
        (lambda: scene.camera.rotate("w", 3), ValueError, "axis \"w\" is not"),
        (lambda: scene.camera.rotate("x", math.inf), ValueError, "not a finite number"),
        (lambda: scene.camera.zoom(-400), ValueError, "zoom is refused: after 75 of its 400 steps"),
        (lambda: scene.camera.view("sideways"), ValueError, "none of x, y, z, -x, -y, -z, front, back, left"),
        (lambda: scene.save_view("front"), ValueError, "a standard view's"),
        (lambda: scene.render(threads=0), ValueError, "1 to 1024"),
        (lambda: scene.render(resolution=0), ValueError, "not 1 to 4096"),
        (lambda: scene.animate(fps=0), ValueError, "has no frames: 360 seconds at 0 frames per second"),
        (lambda: scene.animate(angle=1.005), ValueError, "more than 2 decimals"),
        (lambda: scene.animate(angle=400), ValueError, "outside 1 to 360"),
        (lambda: scene.animate(angle=90, scope=180, fps=2, frames=(3, 9)), ValueError, "within the 4 frames"),
        (lambda: scene.save_picture("frame.webp"), ValueError, "webp"),
        (lambda: pramo.Pipeline(glow=1), TypeError, "unexpected keyword argument 'glow'"),
        (lambda: pramo.Pipeline("LIN_MIP_LMIP", tf=pramo.TransferFunction.general()), ValueError, "classifies by no"),
        (lambda: setattr(scene.objects[1], "pipeline", 3), TypeError, ""),
        (lambda: scene.objects[5], IndexError, "no object 5"),
    ]
    for call, error, message in cases:
        with pytest.raises(error, match=message):
            call()
    assert scene == before
    with pytest.raises(ValueError, match="importance mode needs at least one mask object"):
        pramo.Scene(pramo.Volume.from_array(np.ones((2, 2, 2))), "importance")


def test_files_of_scenes_pictures_and_transfer_functions(volume, files):
    scene = pramo.Scene(volume, resolution=16)
    cases = [
        (lambda: pramo.Scene.load(files / "none.pramo"), FileNotFoundError, "none.pramo"),
        (lambda: pramo.Scene.load(files / "bad.pramo"), OSError, "nonsense"),
        (lambda: scene.save_picture(files / "missing" / "frame.png"), OSError, "frame.png"),
        (lambda: pramo.TransferFunction.load(files / "notes.txt"), OSError, "apparently not a .xml file"),
        (lambda: pramo.TransferFunction.load(files / "none.xml"), FileNotFoundError, "none.xml"),
        (lambda: pramo.TransferFunction(opacity=[(2, 0)]), ValueError, "position 2 is not within 0..1"),
        (lambda: pramo.TransferFunction(opacity=[(0.5, 2)]), ValueError, "opacity 2 is not between 0 and 1"),
        (lambda: pramo.TransferFunction(colors=[(0.5, (1, 2))]), ValueError, "colour point"),
        (lambda: pramo.preset("ct-glow"), ValueError, "Unknown transfer-function preset \"ct-glow\"; the presets are ct-bone"),
        (lambda: pramo.save_picture(np.zeros((4, 5, 3), np.uint8), files / "x.png"), ValueError, "\\(R, R, 3\\) uint8"),
        (lambda: pramo.Scene(pramo.Volume.from_file(files / "volume.nii")).save(files), OSError, str(files)),
    ]
    for call, error, message in cases:
        with pytest.raises(error, match=message):
            call()
    with pytest.raises(ValueError, match="made from an array and has no file"):
        scene.save(files / "scene.pramo")
    assert not (files / "scene.pramo").exists()
    tf = pramo.TransferFunction.load(EXAMPLES / "head.xml")
    assert tf.file == str(EXAMPLES / "head.xml") and tf.length == 4096


def test_a_mask_file_of_the_right_size(volume, tmp_path):
    write_mask(tmp_path / "all.mask", np.ones(volume.shape, bool))
    assert volume.add_object(tmp_path / "all.mask") == 1
    assert volume.object_names[1] == "all"
