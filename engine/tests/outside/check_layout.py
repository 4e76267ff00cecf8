#!/usr/bin/python3
"""Checks a nested project file with outside tools only.

Each part's stored DXF is read by ezdxf, turned into material (even-odd over
its closed CUT contours) by shapely, placed by the part's transform, and the
layout is checked: parts beside the sheet (x >= W) are left out; the others
must lie within [g, W - g] x [g, H - g] (+-0.01 mm) and keep the gap g from
each other (g - 0.01 mm; at gap 0 they may touch but not overlap).

usage: /usr/bin/python3 check_layout.py <nested project.json>
Prints the placed count and density; exits 1 on any fault.
"""
import io
import json
import math
import sys

import ezdxf
from shapely import affinity
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import polygonize, unary_union

CHORD = 0.001  # mm: sampled arcs lie this close to the true arc
TOL = 0.01     # mm


def arc_points(cx, cy, r, a0, a1):
    sweep = (a1 - a0) % 360.0 or 360.0
    step = 2 * math.degrees(math.acos(max(-1.0, 1 - CHORD / r)))
    n = max(1, math.ceil(sweep / step))
    return [snap(cx + r * math.cos(math.radians(a0 + sweep * i / n)),
                 cy + r * math.sin(math.radians(a0 + sweep * i / n))) for i in range(n + 1)]


def snap(x, y):
    # Ends of neighbouring entities meet within a micrometre; polygonize needs them equal.
    return (round(x, 6), round(y, 6))


def part_material(dxf_text):
    doc = ezdxf.read(io.StringIO(dxf_text, newline=None))
    lines = []
    for e in doc.modelspace():
        if e.dxf.layer != "CUT":
            continue
        kind = e.dxftype()
        if kind == "LINE":
            lines.append(LineString([snap(*tuple(e.dxf.start)[:2]), snap(*tuple(e.dxf.end)[:2])]))
        elif kind == "ARC":
            c = e.dxf.center
            lines.append(LineString(arc_points(c.x, c.y, e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle)))
        elif kind == "CIRCLE":
            c = e.dxf.center
            lines.append(LineString(arc_points(c.x, c.y, e.dxf.radius, 0, 360)))
        else:
            raise ValueError("unexpected entity " + kind)
    faces = list(polygonize(unary_union(lines)))
    contours = {Polygon(f.exterior).wkb: Polygon(f.exterior) for f in faces}.values()
    # Even-odd: a face is material when an odd number of contours hold it.
    material = [f for f in faces
                if sum(c.contains(f.representative_point()) for c in contours) % 2 == 1]
    return unary_union(material)


def placed(shape, t):
    shape = affinity.scale(shape, -1 if t["mirrorX"] else 1, -1 if t["mirrorY"] else 1, origin=(0, 0))
    shape = affinity.rotate(shape, t["angle"], origin=(0, 0))
    return affinity.translate(shape, t["dx"], t["dy"])


def main(path):
    project = json.load(open(path, encoding="utf-8"))
    width, height = project["stock"]["width"], project["stock"]["height"]
    gap = project["gap"]
    faults = []
    shapes = []
    for part in project["parts"]:
        material = part_material(part["dxf"])
        if material.is_empty or material.area <= 0:
            faults.append(part["id"] + ": DXF read as empty")
            continue
        shape = placed(material, part["transform"])
        if shape.bounds[0] >= width - TOL:
            continue  # parked beside the sheet
        shapes.append((part["id"], shape))
    for pid, s in shapes:
        minx, miny, maxx, maxy = s.bounds
        if minx < gap - TOL or miny < gap - TOL or maxx > width - gap + TOL or maxy > height - gap + TOL:
            faults.append("%s outside the sheet band: %s" % (pid, s.bounds))
    for i in range(len(shapes)):
        a_id, a = shapes[i]
        ab = a.bounds
        for j in range(i + 1, len(shapes)):
            b_id, b = shapes[j]
            bb = b.bounds
            if ab[0] > bb[2] + gap or bb[0] > ab[2] + gap or ab[1] > bb[3] + gap or bb[1] > ab[3] + gap:
                continue
            if gap > 0:
                d = a.distance(b)
                if d < gap - TOL:
                    faults.append("%s and %s are %.4f mm apart" % (a_id, b_id, d))
            elif a.buffer(-0.005).intersects(b.buffer(-0.005)):
                faults.append("%s and %s overlap" % (a_id, b_id))
    used = max((s.bounds[3] for _, s in shapes), default=0)
    area = sum(s.area for _, s in shapes)
    density = area / (width * used) if used > 0 else 0
    print("placed %d of %d, density %.4f" % (len(shapes), len(project["parts"]), density))
    for f in faults:
        print("FAULT " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
