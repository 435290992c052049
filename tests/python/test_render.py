"""Pictures from Python are pramo-cli's bytes: the three modes, turned cameras and lights, scene
files both ways, pictures and animation frames."""

import nibabel
import numpy as np
import pytest
from conftest import EXAMPLES, raw_render

import pramo


def tf(name):
    return pramo.TransferFunction.load(EXAMPLES / f"{name}.xml")


def build(phantom, mode):
    """A scene of the phantom in Python and the same scene as pramo-cli's options."""
    volume = pramo.Volume.from_file(phantom / "head.dat")
    options = [phantom / "head.dat", "--resolution", 64]
    if mode != "normal":
        for name in ("skull", "brain", "lesion"):
            volume.add_object(phantom / f"{name}.mask")
            options += ["--mask", phantom / f"{name}.mask"]
    scene = pramo.Scene(volume, mode, resolution=64, light_color="FFE0C0")
    options += ["--mode", mode, "--light-color", "FFE0C0"]
    if mode == "importance":
        # pramo-cli starts from the --view and takes the steps after it.
        scene.camera.view("-x")
        options += ["--view", "-x"]
    scene.camera.rotate("y", -35).rotate("x", 20)
    scene.light.rotate("y", -30)
    scene.camera.zoom(2)
    scene.light.rotate("x", -25)
    options += ["--rotate", "y:-35", "--rotate", "x:20", "--light-rotate", "y:-30", "--zoom", 2, "--light-rotate", "x:-25"]
    scene.sampling = 0.5
    scene.background = (16, 32, 48)
    options += ["--sampling", 0.5, "--background", "102030"]
    if mode == "normal":
        scene.objects[0].pipeline = pramo.Pipeline("TF_PHONG_DVR", tf("head"), ambient=0.9, diffuse=0.4, specular=0.2)
        options += ["--pipeline", f"0=TF_PHONG_DVR,tf={EXAMPLES / 'head.xml'},ambient=0.9,diffuse=0.4,specular=0.2"]
    elif mode == "two-level":
        objects = scene.objects
        objects[0].pipeline.tf = tf("skin")
        objects[1].pipeline = pramo.Pipeline("TF_CONTOUR_DVR", tf("glass"), contour_ktf=0.3)
        objects[2].pipeline.code = "TF_TONE_DVR"
        objects[2].pipeline.tf = tf("brain")
        objects[3].pipeline = pramo.Pipeline("LIN_MIP_LMIP", mip_threshold=1000, mip_color=(255, 128, 0))
        options += ["--pipeline", f"0=TF_PHONG_DVR,tf={EXAMPLES / 'skin.xml'}",
                    "--pipeline", f"1=TF_CONTOUR_DVR,tf={EXAMPLES / 'glass.xml'},contour-ktf=0.3",
                    "--pipeline", f"2=TF_TONE_DVR,tf={EXAMPLES / 'brain.xml'}",
                    "--pipeline", "3=LIN_MIP_LMIP,mip-threshold=1000,mip-color=FF8000"]
    else:
        for key, importance in ((3, 10), (1, 2), (2, 1)):
            scene.objects[key].importance = importance
            options += ["--importance", f"{key}={importance}"]
        scene.countersink_slope = 2
        options += ["--slope", 2]
        for key, name in ((0, "head"), (1, "bone"), (2, "brain"), (3, "lesion")):
            scene.objects[key].pipeline.tf = tf(name)
            options += ["--pipeline", f"{key}=TF_PHONG_DVR,tf={EXAMPLES / (name + '.xml')}"]
        scene.camera.rotate("z", 12.5)
        options += ["--rotate", "z:12.5"]
    return scene, options


MODES = ["normal", "two-level", "importance"]


@pytest.mark.parametrize("mode", MODES)
def test_render_equals_the_command_line(phantom, cli, empty, mode):
    scene, options = build(phantom, mode)
    frame = scene.render()
    assert frame.shape == (64, 64, 3) and frame.dtype == np.uint8 and frame.flags.c_contiguous
    assert frame.tobytes() == raw_render(cli, empty, *options).tobytes()
    assert scene.render(threads=1).tobytes() == frame.tobytes()


def test_clipping_equals_the_command_line(phantom, cli, empty):
    scene, options = build(phantom, "two-level")
    scene.crop_box = ((4, 40), (0, 47), (10, 30.5))
    scene.clip_planes = [((1, 0.5, 0), 20), ((0, 0, -1), -28, False)]
    scene.objects[2].keep_whole = True
    options += ["--crop", "4:40,0:47,10:30.5", "--clip", "1,0.5,0,20", "--clip-keep", 2]
    assert scene.clip_planes == [((1.0, 0.5, 0.0), 20.0, True), ((0.0, 0.0, -1.0), -28.0, False)]
    frame = scene.render()
    assert frame.tobytes() != build(phantom, "two-level")[0].render().tobytes()
    # The plane switched off clips nothing: the command line's picture without it.
    assert frame.tobytes() == raw_render(cli, empty, *options).tobytes()
    scene.save(empty / "clipped.pramo")
    assert pramo.Scene.load(empty / "clipped.pramo") == scene
    with pytest.raises(ValueError, match="lower bound above the upper one"):
        scene.crop_box = ((5, 4), (0, 1), (0, 1))
    with pytest.raises(ValueError, match="normal is zero"):
        scene.clip_planes = [((0, 0, 0), 1)]
    scene.crop_box, scene.clip_planes = None, []
    scene.objects[2].keep_whole = False
    assert scene.render().tobytes() == build(phantom, "two-level")[0].render().tobytes()


def test_the_modes_give_different_pictures(phantom):
    frames = {mode: build(phantom, mode)[0].render().tobytes() for mode in MODES}
    assert len(set(frames.values())) == 3


def test_scene_files_written_by_python_are_read_by_the_command_line_and_back(phantom, cli, empty):
    scene, options = build(phantom, "two-level")
    scene.save_view("side")
    scene.save(empty / "python.pramo")
    assert raw_render(cli, empty, "--scene", empty / "python.pramo").tobytes() == scene.render().tobytes()
    again = pramo.Scene.load(empty / "python.pramo")
    assert again == scene
    assert again.views == ["side"]
    # The command line's scene, read by Python.
    raw_render(cli, empty, *options, "--save-scene", empty / "cli.pramo")
    from_cli = pramo.Scene.load(empty / "cli.pramo")
    assert from_cli.render().tobytes() == scene.render().tobytes()
    # A field changed in Python and the same option given to a scene in the command line.
    from_cli.camera.rotate("x", 90)
    from_cli.resolution = 48
    expected = raw_render(cli, empty, "--scene", empty / "cli.pramo", "--rotate", "x:90", "--resolution", 48)
    assert from_cli.render().tobytes() == expected.tobytes()
    assert scene.render(resolution=48).shape == (48, 48, 3)


def test_a_volume_from_an_array_renders_as_its_file(phantom):
    scene, _ = build(phantom, "two-level")
    volume = pramo.Volume.from_array(scene.volume.to_array(), as_is=True)
    for key in range(1, 4):
        volume.add_object(scene.volume.mask(key), name=scene.volume.object_names[key])
    copy = pramo.Scene(volume, "two-level", resolution=64)
    for key, theirs in enumerate(scene.objects):
        copy.objects[key].pipeline = theirs.pipeline
    copy.camera.rotate("y", -35).rotate("x", 20)
    copy.light.rotate("y", -30)
    copy.camera.zoom(2)
    copy.light.rotate("x", -25)
    copy.sampling, copy.background = 0.5, (16, 32, 48)
    copy.light.color = "FFE0C0"
    assert copy.render().tobytes() == scene.render().tobytes()
    with pytest.raises(ValueError, match="made from an array"):
        copy.save(phantom.parent / "array.pramo")


def test_pictures_and_animation_frames_equal_the_command_lines(phantom, cli, empty):
    scene, options = build(phantom, "normal")
    scene.canvas = 96
    scene.save_picture(empty / "python.png")
    cli("render", *options, "--canvas", 96, "-o", empty / "cli.png", "--quiet", cwd=empty)
    assert (empty / "python.png").read_bytes() == (empty / "cli.png").read_bytes()

    scene.save(empty / "turn.pramo")
    (empty / "frames").mkdir()
    cli("animate", "--scene", empty / "turn.pramo", "--output-dir", empty / "frames", "--axis", "y", "--angle", 30,
        "--scope", 150, "--fps", 1, "--frames", "2-4", "--pre-steps", 1, "--light-fixed", "--quiet", cwd=empty)
    animation = scene.animate("y", 30, 150, 1, frames=(2, 4), pre_steps=1, light_fixed=True)
    assert (len(animation), animation.frame_count, animation.length_seconds) == (3, 5, 5)
    written = []
    for frame in animation:
        number = animation.next_frame - 1
        pramo.save_picture(frame, empty / f"{number}.tiff", canvas=96)
        written.append(number)
    assert written == [2, 3, 4]
    for number in written:
        assert (empty / f"{number}.tiff").read_bytes() == (empty / "frames" / f"{number}.tiff").read_bytes()
    # The scene itself stays where it was.
    assert scene.render().tobytes() == raw_render(cli, empty, *options).tobytes()


def test_an_animation_leaves_the_volume_to_other_renderings_between_frames(phantom):
    scene, _ = build(phantom, "two-level")
    other = scene.copy()
    other.objects[1].pipeline = pramo.Pipeline("LIN_TONE_LMIP")
    alone = [frame.tobytes() for frame in scene.animate("x", 45, 135, 1)]
    between = []
    with scene.animate("x", 45, 135, 1) as frames:
        for frame in frames:
            between.append(frame.tobytes())
            other.render(resolution=16)
    assert between == alone and len(alone) == 3


@pytest.mark.parametrize("voxel_units", [False, True])
def test_an_uneven_spacing_renders_as_the_command_line_does(cli, empty, voxel_units):
    # A ball of thick slices: 1 x 1 x 2.5 mm voxels.
    z, y, x = np.mgrid[0:12, 0:24, 0:24]
    ball = (x - 11.5) ** 2 + (y - 11.5) ** 2 + ((z - 5.5) * 2.5) ** 2 < 100
    values = np.where(ball, 3000, 0).astype(np.int16)
    nibabel.save(nibabel.Nifti1Image(values.transpose(2, 1, 0), np.diag([1.0, 1.0, 2.5, 1.0])), empty / "thick.nii")
    volume = pramo.Volume.from_file(empty / "thick.nii", as_is=True)
    # The importer turns the file's slices into the grid's y axis.
    assert volume.spacing == (1.0, 2.5, 1.0) and volume.dimensions == (24, 12, 24)
    scene = pramo.Scene(volume, resolution=48, voxel_units=voxel_units)
    assert scene.voxel_units == voxel_units
    options = [empty / "thick.nii", "--as-is", "--resolution", 48]
    expected = raw_render(cli, empty, *options, *(["--voxel-units"] if voxel_units else []))
    picture = scene.render()
    assert np.array_equal(picture, expected)
    # Seen from the side, the ball is round in proportion and a third as tall in voxel units.
    rows = np.flatnonzero((picture.astype(int).sum(axis=2) > 0).any(axis=1))
    columns = np.flatnonzero((picture.astype(int).sum(axis=2) > 0).any(axis=0))
    height, width = rows[-1] - rows[0] + 1, columns[-1] - columns[0] + 1
    if voxel_units:
        assert height < 0.6 * width
    else:
        assert abs(height - width) <= 2


def test_an_imported_scan_starts_with_the_command_lines_first_look(cli, empty):
    # An MR-like head (mapped by its range): the first look's preset, and label objects in the
    # palette's colours rendered two-level, as pramo-cli render gives them without options.
    z, y, x = np.mgrid[0:20, 0:24, 0:24]
    r2 = (x - 11.5) ** 2 + (y - 11.5) ** 2 + (z - 9.5) ** 2
    values = np.where(r2 < 100, 400 + (r2 < 49) * 300 + (x * 7) % 50, 0).astype(np.int16)
    labels = np.where(r2 < 16, 1 + (x > 11), 0).astype(np.int16)
    for name, array in (("head.nii", values), ("labels.nii", labels)):
        nibabel.save(nibabel.Nifti1Image(array.transpose(2, 1, 0), np.eye(4)), empty / name)
    plain = pramo.Scene(pramo.Volume.from_file(empty / "head.nii"), resolution=40)
    assert np.array_equal(plain.render(), raw_render(cli, empty, empty / "head.nii", "--resolution", 40))
    assert not np.array_equal(
        plain.render(), pramo.Scene(pramo.Volume.from_file(empty / "head.nii", as_is=True), resolution=40).render()
    )
    volume = pramo.Volume.from_file(empty / "head.nii", label_map=empty / "labels.nii", pick=[1, 2])
    expected = raw_render(cli, empty, empty / "head.nii", "--label-map", empty / "labels.nii", "--pick", "1,2",
                          "--resolution", 40)
    assert np.array_equal(pramo.Scene(volume, resolution=40).render(), expected)
    assert not np.array_equal(pramo.Scene(volume, "normal", resolution=40).render(), expected)
