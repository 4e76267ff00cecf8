"""Outside checks of cut outlines, with shapely.

    outline_checks.py <folder>

Every *.json holds {"name", "mm" (millimetres per unit), "outlines": [{"p":
outline points, "net": the net the allowance surrounds (optional),
"notches": area the marker notches may take from the net, "marks": optional
{"centres" of the V marker notches, the round edge's "divisions" points, the
notch depth "d" and opening angle "ang", the round edge's "allowance"}]}.
Each outline must be simple, have no segment shorter than the machines'
0.001 mm, and hold its net but for the notches' area: an allowance folded
back over its edge leaves part of the net outside. Each marker notch sits on
the outline beside its division point: no farther than four allowances (as
far as a mitre may reach) and its half width (pushed to fit its segment),
and every division point has one within that reach and a notch's width (two
close points share one). Prints one line per problem and exits 1 when there
is any.
"""
import glob
import json
import math
import os
import sys

from shapely.geometry import LinearRing, Point, Polygon

PRECISION = 1e-3  # mm
MITRE_REACH = 4  # allowances


def check_marks(ring, marks):
    problems = []
    half_width = marks['d'] * math.tan(math.radians(marks['ang']) / 2)
    reach = MITRE_REACH * marks['allowance'] + 2 * half_width + 1e-6
    outline = LinearRing(ring)
    divisions = [tuple(p) for p in marks['divisions']]
    centres = [tuple(c) for c in marks['centres']]
    for c in centres:
        # the middle of a V's opening lies within its half width of the flanks
        if outline.distance(Point(c)) > half_width + 1e-6:
            problems.append(f'notch at {c[0]:.3f}, {c[1]:.3f} off the outline')
        nearest = min((math.dist(c, d) for d in divisions), default=math.inf)
        if nearest > reach:
            problems.append(f'notch at {c[0]:.3f}, {c[1]:.3f} is {nearest:.3f} from a division point '
                            f'(reach {reach:.3f})')
    for d in divisions:
        nearest = min((math.dist(c, d) for c in centres), default=math.inf)
        if nearest > reach + 2 * half_width:
            problems.append(f'division point {d[0]:.3f}, {d[1]:.3f} without its notch ({nearest:.3f} away)')
    return problems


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
    if 'marks' in o:
        problems += check_marks(ring, o['marks'])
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
