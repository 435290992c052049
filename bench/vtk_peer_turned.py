#!/usr/bin/python3
"""The peer benchmark (vtk_peer.py, found through $PEER_SCRIPT or ../../shared/bench) at an oblique
view: its camera turned by 30 degrees about two axes before the frames start turning, as
`pramo-cli bench --rotate y:30 --rotate x:30` turns Pramo's. Takes vtk_peer.py's arguments.
"""
import importlib.util
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
script = os.environ.get("PEER_SCRIPT") or os.path.join(here, "..", "..", "shared", "bench", "vtk_peer.py")
spec = importlib.util.spec_from_file_location("vtk_peer", script)
peer = importlib.util.module_from_spec(spec)
spec.loader.exec_module(peer)

original = peer.pipeline


def turned(*args, **kwargs):
    m, ren, win, cam = original(*args, **kwargs)
    cam.Azimuth(30.0)
    cam.Elevation(30.0)
    cam.OrthogonalizeViewUp()
    ren.ResetCameraClippingRange()
    return m, ren, win, cam


peer.pipeline = turned
sys.argv[0] = script
peer.main()
