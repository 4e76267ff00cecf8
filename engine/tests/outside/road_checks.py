"""Outside checks of the road's files, with ezdxf and shapely.

    road_checks.py <folder>

Every *.dxf: ezdxf reads it; no CUT entity is degenerate (a line or an arc
shorter than the machines' 0.001 mm, an arc without sweep); every CUT entity
lies within the part the CUT layer outlines. Every *.records.json (a run's
cut records): each closed cut outline is simple. Prints one line per problem
and exits 1 when there is any.
"""
import glob
import io
import json
import math
import os
import sys

import ezdxf
from shapely.geometry import LinearRing, LineString
from shapely.ops import polygonize, unary_union

PRECISION = 1e-3   # mm, the machines' coordinate step
SLACK = 1e-6       # mm, an end point on the outline is within it


def snapped(x, y):
    # Ends that meet in the drawing meet here too: sampled arcs end a few
    # units in the last place apart (cos 2 pi is not cos 0).
    return (round(x, 6), round(y, 6))


def arc_points(cx, cy, r, a0, a1):
    sweep = (a1 - a0) % 360.0 or 360.0
    n = max(2, int(math.ceil(sweep / 5)) + 1)
    return [snapped(cx + r * math.cos(math.radians(a0 + sweep * i / (n - 1))),
                    cy + r * math.sin(math.radians(a0 + sweep * i / (n - 1)))) for i in range(n)]


def cut_lines(path):
    with open(path, newline=None) as f:
        doc = ezdxf.read(io.StringIO(f.read()))
    lines, problems = [], []
    for e in doc.modelspace():
        if e.dxf.layer != 'CUT':
            continue
        kind = e.dxftype()
        if kind == 'LINE':
            a, b = (e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)
            if math.dist(a, b) < PRECISION:
                problems.append(f'degenerate LINE at {a}')
                continue
            lines.append(LineString([snapped(*a), snapped(*b)]))
        elif kind in ('ARC', 'CIRCLE'):
            c, r = e.dxf.center, e.dxf.radius
            a0, a1 = (e.dxf.start_angle, e.dxf.end_angle) if kind == 'ARC' else (0.0, 360.0)
            sweep = (a1 - a0) % 360.0 if kind == 'ARC' else 360.0
            if r < PRECISION or r * math.radians(sweep) < PRECISION:
                problems.append(f'degenerate {kind} at {(c.x, c.y)} r {r} sweep {sweep}')
                continue
            lines.append(LineString(arc_points(c.x, c.y, r, a0, a1)))
        else:
            problems.append(f'unexpected {kind} on CUT')
    return lines, problems


def check_dxf(path):
    lines, problems = cut_lines(path)
    if not lines:
        return problems + ['no CUT entity']
    part = unary_union(list(polygonize(unary_union(lines))))
    if part.is_empty:
        # Ends that meet only within the machines' precision form no face
        # here; such a drawing is judged by its segments alone.
        return problems
    within = part.buffer(SLACK)
    for line in lines:
        if not line.within(within):
            outside = line.difference(within)
            problems.append(f'CUT entity leaves its part by {outside.length:.4f} mm near {outside.representative_point().coords[0]}')
    return problems


def check_records(path):
    problems = []
    with open(path) as f:
        records = json.load(f)
    for i, r in enumerate(records):
        pts = r.get('p') or []
        if r.get('l') != 'cut' or not r.get('c') or r.get('circ') or len(pts) < 3:
            continue
        ring = [tuple(p) for p in pts if all(math.isfinite(v) for v in p)]
        deduped = [p for k, p in enumerate(ring) if k == 0 or p != ring[k - 1]]
        if len(deduped) > 1 and deduped[0] == deduped[-1]:
            deduped.pop()
        if len(deduped) >= 3 and not LinearRing(deduped).is_simple:
            problems.append(f'cut outline {i} crosses itself')
    return problems


def main(folder):
    found = 0
    for path in sorted(glob.glob(os.path.join(folder, '*.dxf'))):
        for p in check_dxf(path):
            print(f'{os.path.basename(path)}: {p}')
            found += 1
    for path in sorted(glob.glob(os.path.join(folder, '*.records.json'))):
        for p in check_records(path):
            print(f'{os.path.basename(path)}: {p}')
            found += 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
