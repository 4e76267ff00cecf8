#!/usr/bin/env python3
"""Writes drawings with ezdxf and prints, as JSON, what ezdxf reads back.

usage: /usr/bin/python3 ezdxf_drawings.py <folder>
Writes r12.dxf (LINE, ARC, CIRCLE, bulged POLYLINE) and r2000.dxf
(LWPOLYLINE with flags 129 and its count, aligned TEXT) into the folder; the
reader under test must give the same numbers.
"""
import json
import random
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment

rng = random.Random(20261213)


def value(scale=1000.0):
    # awkward decimals: many digits, thirds, tiny and negative values
    return rng.choice([rng.uniform(-scale, scale), rng.randint(-9, 9) / 3, rng.uniform(-1e-6, 1e-6), 0.1 + 0.2])


def r12(path):
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    for _ in range(5):
        msp.add_line((value(), value()), (value(), value()), dxfattribs={"layer": "CUT"})
        msp.add_circle((value(), value()), abs(value()) + 0.5, dxfattribs={"layer": "HOLES"})
        msp.add_arc((value(), value()), abs(value()) + 0.5, value(360), value(360), dxfattribs={"layer": "CUT"})
    points = [(value(), value(), rng.uniform(-1, 1)) for _ in range(7)]
    msp.add_polyline2d(points, format="xyb", close=True, dxfattribs={"layer": "CUT"})
    msp.add_polyline2d(points[:3], format="xyb", close=False, dxfattribs={"layer": "BEND"})
    doc.saveas(path)


def r2000(path):
    doc = ezdxf.new("R2000")
    doc.units = ezdxf.units.MM
    msp = doc.modelspace()
    lw = msp.add_lwpolyline([(value(), value(), rng.uniform(-1, 1)) for _ in range(9)], format="xyb",
                            dxfattribs={"layer": "CUT"})
    lw.dxf.flags = 129
    for align in (TextEntityAlignment.MIDDLE_CENTER, TextEntityAlignment.BOTTOM_RIGHT, TextEntityAlignment.LEFT):
        t = msp.add_text("标注 " + align.name, dxfattribs={"layer": "MARK", "height": 2.5 + abs(value(5)),
                                                            "rotation": value(90)})
        t.set_placement((value(), value()), align=align)
    doc.saveas(path, encoding="utf-8")


def point(v):
    return {"x": v[0], "y": v[1]}


def read_back(path):
    out = {"entities": [], "texts": [], "insunits": None}
    doc = ezdxf.readfile(path, encoding="utf-8")
    out["insunits"] = doc.header.get("$INSUNITS") if doc.dxfversion > "AC1009" else None
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "LINE":
            out["entities"].append({"type": "LINE", "layer": e.dxf.layer, "points": [point(e.dxf.start), point(e.dxf.end)]})
        elif kind in ("CIRCLE", "ARC"):
            c = {"type": kind, "layer": e.dxf.layer, "x": e.dxf.center[0], "y": e.dxf.center[1], "r": e.dxf.radius}
            if kind == "ARC":
                c.update(a0=e.dxf.start_angle, a1=e.dxf.end_angle)
            out["entities"].append(c)
        elif kind == "POLYLINE":
            out["entities"].append({"type": "POLYLINE", "layer": e.dxf.layer, "closed": e.is_closed,
                                    "points": [point(v.dxf.location) for v in e.vertices],
                                    "bulges": [v.dxf.bulge for v in e.vertices]})
        elif kind == "LWPOLYLINE":
            pts = list(e.get_points("xyb"))
            out["entities"].append({"type": "POLYLINE", "layer": e.dxf.layer, "closed": e.closed,
                                    "flags": e.dxf.flags, "count": len(e),
                                    "points": [point(p) for p in pts], "bulges": [p[2] for p in pts]})
        elif kind == "TEXT":
            aligned = e.dxf.halign != 0 or e.dxf.valign != 0
            at = e.dxf.align_point if aligned else e.dxf.insert
            out["texts"].append({"text": e.dxf.text, "height": e.dxf.height, "angle": e.dxf.rotation,
                                 "halign": e.dxf.halign, "valign": e.dxf.valign, "x": at[0], "y": at[1]})
    return out


if __name__ == "__main__":
    folder = sys.argv[1]
    r12(folder + "/r12.dxf")
    r2000(folder + "/r2000.dxf")
    json.dump({"r12": read_back(folder + "/r12.dxf"), "r2000": read_back(folder + "/r2000.dxf")}, sys.stdout)
