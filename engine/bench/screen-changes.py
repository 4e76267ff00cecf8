#!/usr/bin/python3
"""Snaps the X screen every PERIOD seconds until stdin closes and prints one
line a snap: the wall-clock time in ms, a digest of its pixels and the box
(left top right bottom) where it differs from the snap before ("-" for none).
A bench reads when and where the screen changed from it without trusting the
page's own word.

    screen-changes.py PERIOD"""
import hashlib
import select
import sys
import time

import numpy
from Xlib import X, display


def changed_box(before, now):
    """left top right bottom of the pixels that differ, or '-'."""
    if before is None:
        return '-'
    rows = numpy.flatnonzero((before != now).any(axis=(1, 2)))
    if rows.size == 0:
        return '-'
    cols = numpy.flatnonzero((before != now).any(axis=(0, 2)))
    return '%d,%d,%d,%d' % (cols[0], rows[0], cols[-1] + 1, rows[-1] + 1)


def main():
    period = float(sys.argv[1])
    d = display.Display()
    root = d.screen().root
    geometry = root.get_geometry()
    before = None
    while True:
        at = time.time() * 1000
        data = root.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data
        pixels = numpy.frombuffer(data, dtype=numpy.uint8).reshape(geometry.height, geometry.width, -1)
        print('%.1f %s %s' % (at, hashlib.blake2b(data, digest_size=8).hexdigest(), changed_box(before, pixels)),
              flush=True)
        before = pixels
        # stdin closing (or any input) ends the run.
        ready, _, _ = select.select([sys.stdin], [], [], max(0.0, period - (time.time() * 1000 - at) / 1000))
        if ready:
            return


main()
