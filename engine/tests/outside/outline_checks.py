"""Outside checks of cut outlines, with shapely.

    outline_checks.py <folder>

Every *.json holds {"name", "mm" (millimetres per unit), "outlines": [{"p":
outline points, "net": the net the allowance surrounds (optional),
"notches": area the marker notches may take from the net}]}. Each outline
must be simple, have no segment shorter than the machines' 0.001 mm, and
hold its net but for the notches' area: an allowance folded back over its
edge leaves part of the net outside. Prints one line per problem and exits 1
when there is any.
"""
import glob
import json
import math
import os
import sys

from shapely.geometry import LinearRing, Polygon

PRECISION = 1e-3  # mm


def ring_of(points):
    ring = [tuple(p) for p in points]
    if len(ring) > 1 and ring[0] == ring[-1]:
        ring.pop()
    return ring


def check_outline(o, mm):
    ring = ring_of(o['p'])
    if len(ring) < 3:
        return ['fewer than three points']
    problems = []
    if not LinearRing(ring).is_simple:
        problems.append('crosses itself')
    shortest = min(math.dist(ring[i], ring[(i + 1) % len(ring)]) for i in range(len(ring)))
    if shortest * mm < PRECISION:
        problems.append(f'segment of {shortest * mm:.3g} mm')
    if 'net' in o and not problems:
        outside = Polygon(ring_of(o['net'])).difference(Polygon(ring)).area
        allowed = o.get('notches', 0) * (1 + 1e-6) + 1e-9
        if outside > allowed:
            problems.append(f'net outside the outline by {outside:.4g} (notches {allowed:.4g})')
    return problems


def main(folder):
    found = 0
    for path in sorted(glob.glob(os.path.join(folder, '*.json'))):
        with open(path) as f:
            case = json.load(f)
        for i, o in enumerate(case['outlines']):
            for p in check_outline(o, case['mm']):
                print(f"{case['name']} outline {i}: {p}")
                found += 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
