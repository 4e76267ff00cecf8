"""Closed loops of one layer of a DXF, read with ezdxf, independently of the
engine: lines, arcs, circles and (bulged) polylines chained end to end.
Usage: dxf_loops.py FILE LAYER. Prints JSON [{length, area}] with the exact
length and enclosed area of each loop (arcs counted exactly, not sampled)."""
import io
import json
import math
import sys

import ezdxf

TOL = 1e-6


def arc(p, q, c, sweep):
    return ("arc", p, q, c, sweep)


def bulged(p, q, b):
    if abs(b) < 1e-15:
        return ("line", p, q)
    dx, dy = q[0] - p[0], q[1] - p[1]
    k = (1 - b * b) / (4 * b)
    c = ((p[0] + q[0]) / 2 - k * dy, (p[1] + q[1]) / 2 + k * dx)
    return arc(p, q, c, 4 * math.atan(b))


def polyline_segments(points, closed):
    n = len(points)
    out = []
    for i in range(n if closed else n - 1):
        x0, y0, b = points[i]
        x1, y1, _ = points[(i + 1) % n]
        out.append(bulged((x0, y0), (x1, y1), b))
    return out


def segments(e):
    t = e.dxftype()
    if t == "LINE":
        return [("line", (e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y))]
    if t == "ARC":
        c, r = (e.dxf.center.x, e.dxf.center.y), e.dxf.radius
        a0, a1 = math.radians(e.dxf.start_angle), math.radians(e.dxf.end_angle)
        sweep = (a1 - a0) % (2 * math.pi) or 2 * math.pi
        at = lambda a: (c[0] + r * math.cos(a), c[1] + r * math.sin(a))
        return [arc(at(a0), at(a0 + sweep), c, sweep)]
    if t == "CIRCLE":
        return [("circle", e.dxf.radius)]
    if t == "LWPOLYLINE":
        return polyline_segments([(x, y, b) for x, y, b in e.get_points("xyb")], e.closed)
    if t == "POLYLINE":
        pts = [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in e.vertices]
        return polyline_segments(pts, e.is_closed)
    raise SystemExit("unexpected entity " + t)


def reverse(s):
    if s[0] == "line":
        return ("line", s[2], s[1])
    return arc(s[2], s[1], s[3], -s[4])


def close(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1]) <= TOL


def measure(loop):
    length = area = 0.0
    for s in loop:
        p, q = s[1], s[2]
        area += (p[0] * q[1] - q[0] * p[1]) / 2
        if s[0] == "line":
            length += math.hypot(q[0] - p[0], q[1] - p[1])
        else:
            c, sweep = s[3], s[4]
            r = math.hypot(p[0] - c[0], p[1] - c[1])
            length += r * abs(sweep)
            area += r * r / 2 * (sweep - math.sin(sweep))
    return {"length": length, "area": abs(area)}


def main(name, layer):
    with open(name, "rb") as f:
        data = f.read()
    try:
        doc = ezdxf.read(io.StringIO(data.decode("utf-8"), newline=None))
    except UnicodeDecodeError:
        doc = ezdxf.readfile(name)
    loops, pieces = [], []
    for e in doc.modelspace().query('*[layer=="%s"]' % layer):
        for s in segments(e):
            if s[0] == "circle":
                loops.append({"length": 2 * math.pi * s[1], "area": math.pi * s[1] ** 2})
            else:
                pieces.append(s)
    while pieces:
        loop = [pieces.pop(0)]
        while not close(loop[-1][2], loop[0][1]):
            end = loop[-1][2]
            i = next(i for i, s in enumerate(pieces) if close(s[1], end) or close(s[2], end))
            s = pieces.pop(i)
            loop.append(s if close(s[1], end) else reverse(s))
        loops.append(measure(loop))
    print(json.dumps(loops))


main(sys.argv[1], sys.argv[2])
