"""Checks our DXF files with ezdxf, independently of the engine's own code.

Reads a JSON list of cases {file, points, circles} from stdin and prints one
JSON report per case: audit errors, $INSUNITS, layers, the largest distance
of a kernel outline point from the nearest LINE/ARC, and the largest distance
of an ARC's midpoint from the nearest kernel circle.
"""
import io
import json
import math
import sys

import ezdxf


def arc_contains(e, ang):
    a0, a1 = e.dxf.start_angle % 360, e.dxf.end_angle % 360
    ang %= 360
    return (a0 <= ang <= a1) if a0 <= a1 else (ang >= a0 or ang <= a1)


def distance(p, e):
    if e.dxftype() == 'LINE':
        ax, ay = e.dxf.start.x, e.dxf.start.y
        bx, by = e.dxf.end.x, e.dxf.end.y
        dx, dy = bx - ax, by - ay
        l2 = dx * dx + dy * dy
        t = 0 if l2 == 0 else max(0, min(1, ((p[0] - ax) * dx + (p[1] - ay) * dy) / l2))
        return math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy)
    c, r = e.dxf.center, e.dxf.radius
    ang = math.degrees(math.atan2(p[1] - c.y, p[0] - c.x))
    if arc_contains(e, ang):
        return abs(math.hypot(p[0] - c.x, p[1] - c.y) - r)
    ends = [(c.x + r * math.cos(math.radians(a)), c.y + r * math.sin(math.radians(a)))
            for a in (e.dxf.start_angle, e.dxf.end_angle)]
    return min(math.hypot(p[0] - q[0], p[1] - q[1]) for q in ends)


def check(case):
    with open(case['file'], 'rb') as f:
        text = f.read().decode('utf-8')
    doc = ezdxf.read(io.StringIO(text, newline=None))
    auditor = doc.audit()
    msp = doc.modelspace()
    ents = [e for e in msp if e.dxftype() in ('LINE', 'ARC')]
    worst_point = 0.0
    for p in case['points']:
        worst_point = max(worst_point, min((distance(p, e) for e in ents), default=math.inf))
    worst_arc = 0.0
    if case['circles']:
        for e in msp.query('ARC'):
            c, r = e.dxf.center, e.dxf.radius
            a0, a1 = e.dxf.start_angle, e.dxf.end_angle
            sweep = (a1 - a0) % 360
            mid = math.radians(a0 + sweep / 2)
            m = (c.x + r * math.cos(mid), c.y + r * math.sin(mid))
            worst_arc = max(worst_arc, min(abs(math.hypot(m[0] - k[0], m[1] - k[1]) - k[2]) for k in case['circles']))
    return {
        'file': case['file'],
        'auditErrors': len(auditor.errors),
        'insunits': doc.header.get('$INSUNITS'),
        'layers': sorted({e.dxf.layer for e in msp}),
        'types': sorted({e.dxftype() for e in msp}),
        'count': len(ents),
        'worstPoint': worst_point,
        'worstArc': worst_arc,
    }


print(json.dumps([check(c) for c in json.load(sys.stdin)]))
