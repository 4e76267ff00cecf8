"""Reads a layout DXF with ezdxf, independently of the engine.

Arguments: the DXF file. Prints JSON: audit errors, the CUT entity count,
the CUT bounding box, and the number of open CUT ends (an end of a LINE or
ARC that meets no other end within 1e-6 mm; closed polylines and circles
have none).
"""
import io
import json
import math
import sys

import ezdxf
from ezdxf import bbox

TOL = 1e-6


def ends(e):
    t = e.dxftype()
    if t == 'LINE':
        return [(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)]
    if t == 'ARC':
        c, r = e.dxf.center, e.dxf.radius
        a0, a1 = math.radians(e.dxf.start_angle), math.radians(e.dxf.end_angle)
        return [(c.x + r * math.cos(a0), c.y + r * math.sin(a0)), (c.x + r * math.cos(a1), c.y + r * math.sin(a1))]
    if t in ('LWPOLYLINE', 'POLYLINE') and not e.closed:
        pts = list(e.points()) if t == 'POLYLINE' else [(p[0], p[1]) for p in e.get_points()]
        return [(pts[0][0], pts[0][1]), (pts[-1][0], pts[-1][1])]
    return []


def main(name):
    with open(name, 'rb') as f:
        doc = ezdxf.read(io.StringIO(f.read().decode('utf-8'), newline=None))
    auditor = doc.audit()
    cut = list(doc.modelspace().query('*[layer=="CUT"]'))
    points = [p for e in cut for p in ends(e)]
    open_ends = 0
    for i, p in enumerate(points):
        if not any(j != i and math.hypot(p[0] - q[0], p[1] - q[1]) <= TOL for j, q in enumerate(points)):
            open_ends += 1
    box = bbox.extents(cut)
    print(json.dumps({
        'auditErrors': len(auditor.errors), 'cut': len(cut), 'openEnds': open_ends,
        'box': [box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y] if box.has_data else None,
    }))


main(sys.argv[1])
