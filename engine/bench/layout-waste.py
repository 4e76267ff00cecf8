#!/usr/bin/python3
"""Where a nested layout wastes its sheet, read with outside tools only.

Reads a nested project file as the outside check does (ezdxf, shapely) and
prints: the density of each band of the used length and the length each
band loses; the holes of parts, what lies in each and the room left; the
enclosed free gaps below the top, each with the widest circle that fits in
it once the gap is kept; and the parts reaching highest with the widest
circle each needs, so one sees at once whether any gap could take a part
from the top. With --svg FILE it also draws the layout (parts, their
numbers, the waste showing through).

usage: /usr/bin/python3 engine/bench/layout-waste.py <nested project.json>
       [--band MM] [--top N] [--svg FILE] [--crop Y0,Y1]
Prints only; never asserts.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "outside"))
from check_layout import part_material, placed  # noqa: E402
from shapely.geometry import Polygon, box  # noqa: E402
from shapely.ops import unary_union  # noqa: E402

SMALLEST_GAP = 1000  # mm²: free room below this is left out of the list


def polygons(shape):
    return list(getattr(shape, "geoms", [shape]))


def widest_circle(shape, most):
    """Radius (to 0.1 mm) of the widest circle inside the shape, up to `most`."""
    lo, hi = 0.0, most
    while hi - lo > 0.1:
        mid = (lo + hi) / 2
        if shape.buffer(-mid).is_empty:
            hi = mid
        else:
            lo = mid
    return lo


def band_report(union, width, length, step):
    print("band (mm)        density  length lost so far (mm)")
    lost, y = 0.0, 0.0
    while y < length:
        b = box(0, y, width, min(length, y + step))
        density = union.intersection(b).area / b.area
        lost += (1 - density) * b.area / width
        print(f"{y:6.0f}-{min(length, y + step):6.0f}    {density:.3f}    {lost:7.1f}")
        y += step


def hole_report(parts):
    print("\nholes: part, hole area, parts inside, room left (mm²)")
    for pid, shape in parts:
        for poly in polygons(shape):
            for ring in poly.interiors:
                hole = Polygon(ring)
                inside = [o for o, s in parts if o != pid and hole.contains(s.representative_point())]
                taken = sum(s.area for o, s in parts if o in inside)
                print(f"  {pid:10s} {hole.area:9.0f}  {','.join(inside) or '-':20s} {hole.area - taken:9.0f}")


def gap_report(parts, union, width, length, gap, top):
    # Room a part could take: the sheet less every part grown by the gap.
    free = box(0, 0, width, length).difference(union.buffer(gap, 8))
    rooms = sorted((r for r in polygons(free) if r.area >= SMALLEST_GAP), key=lambda r: -r.area)
    print("\nfree gaps (widest circle that fits, gap kept); the room open to the sheet's edges is among them")
    for r in rooms[:40]:
        x0, y0, x1, y1 = r.bounds
        print(f"  area {r.area:8.0f}  circle r {widest_circle(r, 200):5.1f}  box {x1 - x0:5.0f} x {y1 - y0:4.0f}"
              f"  at height {y0:6.0f}-{y1:6.0f}")
    # A part inside a gap brings its own widest circle along: a gap whose
    # circle is narrower takes it nowhere.
    print("\nparts reaching highest: top, area, widest circle inside the part")
    for pid, shape in sorted(parts, key=lambda p: -p[1].bounds[3])[:top]:
        print(f"  {pid:10s} top {shape.bounds[3]:8.1f}  area {shape.area:8.0f}  r {widest_circle(shape, 2000):5.1f}")


def draw(parts, width, length, out, crop):
    y0, y1 = crop if crop else (0.0, length)
    scale = 1000 / width

    def path(shape):
        d = ""
        for poly in polygons(shape):
            for ring in [poly.exterior, *poly.interiors]:
                d += "M" + " L".join(f"{x:.1f},{-y:.1f}" for x, y in ring.coords) + " Z "
        return d

    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="-5 {-y1 - 5} {width + 10} {y1 - y0 + 10}" '
           f'width="{(width + 10) * scale:.0f}" height="{(y1 - y0 + 10) * scale:.0f}">',
           f'<rect x="0" y="{-y1}" width="{width}" height="{y1 - y0}" fill="#fdd"/>']
    for _, shape in parts:
        svg.append(f'<path d="{path(shape)}" fill="#8ab" fill-rule="evenodd" stroke="#024" stroke-width="1"/>')
    for pid, shape in parts:
        x, y = shape.representative_point().coords[0]
        svg.append(f'<text x="{x:.0f}" y="{-y:.0f}" font-size="14">{pid.replace("part-", "")}</text>')
    svg.append("</svg>")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(svg))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("project")
    ap.add_argument("--band", type=float, default=100)
    ap.add_argument("--top", type=int, default=15)
    ap.add_argument("--svg")
    ap.add_argument("--crop")
    a = ap.parse_args()
    project = json.load(open(a.project, encoding="utf-8"))
    width, gap = project["stock"]["width"], project["gap"]
    parts = [(p["id"], placed(part_material(p["dxf"]), p["transform"])) for p in project["parts"]]
    # Parked parts lie beside the sheet.
    parts = [(pid, s) for pid, s in parts if s.bounds[0] < width]
    union = unary_union([s for _, s in parts])
    length = union.bounds[3]
    area = sum(s.area for _, s in parts)
    print(f"{len(parts)} parts on the sheet, used length {length:.1f} mm, density {area / (width * length):.4f}\n")
    band_report(union, width, length, a.band)
    hole_report(parts)
    gap_report(parts, union, width, length, gap, a.top)
    if a.svg:
        draw(parts, width, length, a.svg, tuple(map(float, a.crop.split(","))) if a.crop else None)


if __name__ == "__main__":
    main()
