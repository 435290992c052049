"""Ctrl-C, an exception of the progress callable and other threads: work stops within a row, the
exception reaches the caller, and what was there stays usable."""

import signal
import threading

import numpy as np
import pytest

import pramo


@pytest.fixture
def long_scene(phantom):
    """A rendering of seconds: fine sampling at many rays."""
    scene = pramo.Scene(pramo.Volume.from_file(phantom / "head.dat"), resolution=1024)
    scene.sampling = 0.02
    return scene


class Interrupter:
    """Sends SIGINT, as Ctrl-C does, from a thread of its own once the work reported progress."""

    def __init__(self):
        self.started = threading.Event()
        self.fractions = []
        self.thread = threading.Thread(target=self._send)
        self.thread.start()

    def _send(self):
        if self.started.wait(60):
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    def progress(self, fraction, step):
        self.fractions.append(fraction)
        if fraction > 0:
            self.started.set()

    def join(self):
        self.started.set()
        self.thread.join()


def test_ctrl_c_from_another_thread_stops_a_rendering_within_a_row(long_scene):
    before = long_scene.render(resolution=32)
    interrupter = Interrupter()
    with pytest.raises(KeyboardInterrupt):
        long_scene.render(progress=interrupter.progress)
    interrupter.join()
    assert 0 < max(interrupter.fractions) < 1
    # The scene and its volume render again, as before.
    assert long_scene.render(resolution=32).tobytes() == before.tobytes()


def test_an_exception_of_the_progress_callable_cancels_and_comes_through(long_scene):
    seen = []

    def progress(fraction, step):
        seen.append((fraction, step))
        if fraction >= 0.05:
            raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        long_scene.render(progress=progress)
    assert seen[0][1] == "The data is being rendered now" and max(f for f, _ in seen) < 1


def test_ctrl_c_stops_an_animation_and_a_load(long_scene, phantom):
    interrupter = Interrupter()
    animation = long_scene.animate("y", 90, 360, 1, progress=interrupter.progress)
    with pytest.raises(KeyboardInterrupt):
        next(animation)
    interrupter.join()
    with pytest.raises(StopIteration):
        next(animation)

    interrupter = Interrupter()
    large = np.random.default_rng(1).random((400, 400, 400), np.float32)
    with pytest.raises(KeyboardInterrupt):
        pramo.Volume.from_array(large, progress=interrupter.progress)
    interrupter.join()
    assert 0 < max(interrupter.fractions) < 1


def test_renderings_in_threads_of_one_volume_take_turns(phantom):
    volume = pramo.Volume.from_file(phantom / "head.dat")
    for name in ("skull", "brain"):
        volume.add_object(phantom / f"{name}.mask")
    scenes = [pramo.Scene(volume, "two-level", resolution=48) for _ in range(4)]
    for number, scene in enumerate(scenes):
        scene.objects[1].pipeline.code = number
        scene.camera.rotate("y", 20 * number)
    alone = [scene.render().tobytes() for scene in scenes]
    together = [None] * len(scenes)

    def render(index):
        for _ in range(3):
            together[index] = scenes[index].render().tobytes()

    threads = [threading.Thread(target=render, args=(i,)) for i in range(len(scenes))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert together == alone and len(set(alone)) == len(alone)


def test_a_rendering_in_another_thread_is_cancelled_by_its_callable(long_scene):
    outcome = {}

    def render():
        def progress(fraction, step):
            if fraction > 0:
                raise KeyboardInterrupt

        try:
            long_scene.render(progress=progress)
        except KeyboardInterrupt:
            outcome["stopped"] = True

    thread = threading.Thread(target=render)
    thread.start()
    thread.join()
    assert outcome == {"stopped": True}


def test_python_runs_on_while_another_thread_renders(long_scene):
    """The GIL is released while the rays are cast: this thread counts meanwhile."""
    done = threading.Event()

    def render():
        def progress(fraction, step):
            if fraction >= 0.2:
                raise KeyboardInterrupt

        try:
            long_scene.render(progress=progress)
        except KeyboardInterrupt:
            pass
        done.set()

    thread = threading.Thread(target=render)
    thread.start()
    count = 0
    while not done.is_set():
        count += 1
    thread.join()
    assert count > 10000
