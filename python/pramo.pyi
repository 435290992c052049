"""Pramo: a volume renderer for segmented scalar volumes, as a Python module.

Arrays of volumes are indexed [z, y, x]; lengths are in voxels, angles in degrees, colours
(r, g, b) with 0..255. Pictures are byte for byte pramo-cli's for the same scene.
"""

import os
from typing import Callable, Iterator, Mapping, Optional, Sequence, Tuple, Union

import numpy
import numpy.typing

__version__: str

Path = Union[str, bytes, os.PathLike]
Color = Union[Tuple[int, int, int], str]
Progress = Optional[Callable[[float, str], object]]

class TransferFunction:
    """Opacity and colour for every density, from a few points (positions 0..1, density / 4095)."""

    def __init__(
        self,
        opacity: Optional[Sequence[Tuple[float, float]]] = None,
        colors: Optional[Sequence[Tuple[float, Color]]] = None,
        back_color: Color = (0, 0, 255),
        interpolation: float = 0.5,
    ) -> None: ...
    @staticmethod
    def load(path: Path) -> TransferFunction:
        """Reads a transfer-function file (.xml); a scene names it by reference."""
    @staticmethod
    def general() -> TransferFunction:
        """The opacity ramp 0..1 in blue that every new object gets."""
    def save(self, path: Path) -> None: ...
    @property
    def opacity_points(self) -> list[Tuple[float, float]]: ...
    @property
    def color_points(self) -> list[Tuple[float, Tuple[int, int, int]]]: ...
    @property
    def back_color(self) -> Tuple[int, int, int]: ...
    @property
    def interpolation(self) -> float: ...
    @property
    def length(self) -> int:
        """The densities it covers (4096)."""
    @property
    def file(self) -> Optional[str]: ...
    def opacities(self) -> numpy.typing.NDArray[numpy.float32]:
        """The opacity 0..1 of every density, shape (length,)."""
    def colors(self) -> numpy.typing.NDArray[numpy.float32]:
        """The colour of every density, shape (length, 3), channels 0..1."""
    def __eq__(self, other: object) -> bool: ...

def preset(id: str) -> TransferFunction:
    """A preset: "ct-bone", "ct-soft-tissue", "ct-lung", "mr-t1-brain", "mr-t1-skin", "greyscale"."""

def presets() -> list[Tuple[str, str, str]]:
    """(id, title, what it shows) of every preset."""

def save_picture(frame: numpy.typing.ArrayLike, path: Path, canvas: Optional[int] = None) -> None:
    """Writes a (R, R, 3) uint8 frame as a picture of canvas x canvas pixels, as pramo-cli does."""

class Volume:
    """A loaded volume: 12-bit densities with the general object 0 and up to 15 mask objects."""

    @staticmethod
    def from_file(
        path: Path,
        *,
        window: Union[None, str, Tuple[float, float]] = None,
        as_is: bool = False,
        series: Optional[str] = None,
        allow_gaps: bool = False,
        label_map: Optional[Path] = None,
        label_names: Optional[Path] = None,
        pick: Optional[Sequence[int]] = None,
        gradient_method: str = "4d",
        progress: Progress = None,
    ) -> Volume:
        """A .dat file, or a NIfTI, NRRD or MetaImage file or a DICOM folder, imported as pramo-cli does."""
    @staticmethod
    def from_array(
        array: numpy.typing.ArrayLike,
        spacing: Tuple[float, float, float] = (1.0, 1.0, 1.0),
        *,
        window: Union[None, str, Tuple[float, float]] = None,
        as_is: bool = False,
        gradient_method: str = "4d",
        progress: Progress = None,
    ) -> Volume:
        """A 3-D array [z, y, x] of any integer or float type, mapped by the import's rules."""
    def to_array(self) -> numpy.typing.NDArray[numpy.uint16]:
        """The densities 0..4095, [z, y, x]."""
    def object_ids(self) -> numpy.typing.NDArray[numpy.uint8]:
        """The object key of every voxel, [z, y, x]."""
    def mask(self, key: int) -> numpy.typing.NDArray[numpy.bool_]: ...
    def histogram(self, key: int = 0) -> numpy.typing.NDArray[numpy.int32]:
        """The counts of the densities 0..4095 of an object (read-only, no copy)."""
    def add_object(
        self,
        mask: Union[Path, numpy.typing.ArrayLike],
        name: Optional[str] = None,
        importance: int = 0,
        progress: Progress = None,
    ) -> int:
        """Adds a mask object (a boolean array [z, y, x] or a .mask file); returns its key."""
    def add_label_map(
        self,
        label_map: Union[Path, numpy.typing.ArrayLike],
        names: Union[None, Path, Mapping[int, str]] = None,
        pick: Optional[Sequence[int]] = None,
        progress: Progress = None,
    ) -> list[int]:
        """Adds the labels of a label map (an integer array [z, y, x] or a file) as objects."""
    @property
    def shape(self) -> Tuple[int, int, int]:
        """(z, y, x) in voxels."""
    @property
    def dimensions(self) -> Tuple[int, int, int]:
        """(x, y, z) in voxels."""
    @property
    def spacing(self) -> Tuple[float, float, float]:
        """The physical size of a voxel along x, y, z."""
    @property
    def object_names(self) -> list[str]: ...
    @property
    def importances(self) -> list[int]: ...
    @property
    def source(self) -> Optional[str]: ...
    @property
    def label_map(self) -> Optional[str]: ...
    @property
    def report(self) -> list[str]: ...
    @property
    def gradient_method(self) -> str: ...

class Pipeline:
    """An object's render pipeline: a render-mode code, its models' arguments and transfer function."""

    def __init__(
        self,
        code: Union[str, int] = "TF_PHONG_DVR",
        tf: Optional[TransferFunction] = None,
        *,
        ambient: float = ...,
        diffuse: float = ...,
        specular: float = ...,
        exponent: float = ...,
        k1: float = ...,
        k2: float = ...,
        mip_threshold: float = ...,
        mip_color: Color = ...,
        contour_gradient: float = ...,
        contour_exponent: float = ...,
        contour_color: Color = ...,
        contour_ktf: float = ...,
        contour_threshold: float = ...,
        tone_gradient: float = ...,
        tone_kwarm: float = ...,
        tone_kcold: float = ...,
        tone_warm: Color = ...,
        tone_cold: Color = ...,
        tone_ktf: float = ...,
        tone_threshold: float = ...,
    ) -> None: ...
    code: str
    """TF_PHONG_DVR, LIN_MIP_LMIP, TF_CONTOUR_DVR, LIN_CONTOUR_LMIP, TF_TONE_DVR, LIN_TONE_LMIP, TF_MIP_LMIP."""
    tf: Optional[TransferFunction]
    ambient: float
    diffuse: float
    specular: float
    exponent: float
    k1: float
    k2: float
    mip_threshold: float
    """A density, 0..4095."""
    mip_color: Tuple[int, int, int]
    contour_gradient: float
    contour_exponent: float
    contour_color: Tuple[int, int, int]
    contour_ktf: float
    contour_threshold: float
    tone_gradient: float
    tone_kwarm: float
    tone_kcold: float
    tone_warm: Tuple[int, int, int]
    tone_cold: Tuple[int, int, int]
    tone_ktf: float
    tone_threshold: float

class SceneObject:
    @property
    def key(self) -> int: ...
    @property
    def name(self) -> str: ...
    @property
    def kind(self) -> str:
        """"general", "mask" or "label"."""
    @property
    def label(self) -> Optional[int]: ...
    importance: int
    """0..20."""
    keep_whole: bool
    """The object stays whole outside the crop box and the clip planes."""
    pipeline: Pipeline

class SceneObjects(Sequence[SceneObject]):
    def __len__(self) -> int: ...
    def __getitem__(self, index: int) -> SceneObject: ...  # type: ignore[override]
    def __iter__(self) -> Iterator[SceneObject]: ...

class Camera:
    def rotate(self, axis: str, degrees: float) -> Camera:
        """Turns the view point about "x", "y" or "z" (the light turns with it)."""
    def zoom(self, steps: int) -> Camera:
        """Zoom steps: in by 0.9 for steps > 0, out for steps < 0."""
    def view(self, name: str) -> Camera:
        """A standard view ("x", "-x", ..., "front", "left", ...) or a saved view."""
    resolution: int
    """Rays per side, 1..4096."""
    @property
    def view_direction(self) -> Tuple[float, float, float]: ...

class Light:
    def rotate(self, axis: str, degrees: float) -> Light: ...
    color: Tuple[int, int, int]

class Animation(Iterator[numpy.typing.NDArray[numpy.uint8]]):
    def __next__(self) -> numpy.typing.NDArray[numpy.uint8]: ...
    def __iter__(self) -> Animation: ...
    def __len__(self) -> int: ...
    def __enter__(self) -> Animation: ...
    def __exit__(self, *args: object) -> None: ...
    def close(self) -> None: ...
    @property
    def frame_count(self) -> int: ...
    @property
    def length_seconds(self) -> int: ...
    @property
    def next_frame(self) -> int: ...

class Scene:
    """Everything a picture depends on; rendered pictures are pramo-cli's bytes."""

    def __init__(
        self,
        volume: Volume,
        mode: Optional[str] = None,
        *,
        resolution: Optional[int] = None,
        background: Color = (0, 0, 0),
        light_color: Color = (255, 255, 255),
        voxel_units: bool = False,
    ) -> None: ...
    @staticmethod
    def load(path: Path, progress: Progress = None) -> Scene:
        """Reads a scene file (.pramo) and loads its volume."""
    def save(self, path: Path) -> None: ...
    def copy(self) -> Scene: ...
    def render(
        self, resolution: Optional[int] = None, threads: Optional[int] = None, progress: Progress = None
    ) -> numpy.typing.NDArray[numpy.uint8]:
        """The frame buffer (R, R, 3) uint8: pramo-cli render --raw's bytes. Releases the GIL."""
    def save_picture(
        self, path: Path, resolution: Optional[int] = None, threads: Optional[int] = None, progress: Progress = None
    ) -> None: ...
    def animate(
        self,
        axis: str = "x",
        angle: float = 1.0,
        scope: int = 360,
        fps: int = 24,
        *,
        negative: bool = False,
        object_system: bool = False,
        light_fixed: bool = False,
        frames: Optional[Tuple[int, int]] = None,
        pre_steps: int = 0,
        resolution: Optional[int] = None,
        threads: Optional[int] = None,
        progress: Progress = None,
    ) -> Animation:
        """pramo-cli animate's frames, one at a time: angle in degrees per second, scope in degrees."""
    def save_view(self, name: str) -> None: ...
    mode: str
    """"normal", "two-level" or "importance"."""
    @property
    def volume(self) -> Volume: ...
    @property
    def objects(self) -> SceneObjects: ...
    @property
    def camera(self) -> Camera: ...
    @property
    def light(self) -> Light: ...
    resolution: int
    canvas: Optional[int]
    background: Tuple[int, int, int]
    machine: str
    @property
    def voxel_units(self) -> bool: ...
    @property
    def gradient_method(self) -> str: ...
    crop_box: Optional[Tuple[Tuple[float, float], Tuple[float, float], Tuple[float, float]]]
    """((x0, x1), (y0, y1), (z0, z1)) in voxel units, bounds included."""
    @property
    def clip_planes(self) -> list[Tuple[Tuple[float, float, float], float, bool]]:
        """((nx, ny, nz), offset, enabled): keeps nx x + ny y + nz z >= offset."""
    @clip_planes.setter
    def clip_planes(
        self, planes: Sequence[Union[Tuple[Sequence[float], float], Tuple[Sequence[float], float, bool]]]
    ) -> None: ...
    countersink_slope: Optional[float]
    gradient_scale: Optional[float]
    @property
    def views(self) -> list[str]: ...
    sampling: float
    """Distance between the samples along a ray, in render units (one per voxel of the finest axis)."""
    opacity_threshold: float
    gradient_threshold: float
    density_interpolation: str
    """"tl" (trilinear) or "nn" (nearest neighbour)."""
    gradient_interpolation: str
    id_interpolation: str
