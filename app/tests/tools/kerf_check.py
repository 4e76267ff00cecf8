"""Outside check of kerf compensation: the part's region grown by half the
kerf with round joins (shapely), against the compensated cut paths.
Reads {part: {outer, holes}, compensated: {outer, holes}, kerf} as JSON on
stdin and prints the Hausdorff distance of the two boundaries in mm."""
import json
import sys

from shapely.geometry import Point, Polygon

data = json.load(sys.stdin)


def region(d):
    return Polygon(d["outer"], d["holes"])


def lines(boundary):
    return list(getattr(boundary, "geoms", [boundary]))


def one_way(a, b):
    """Largest distance from a to b. Both are polylines, so it is reached at
    a vertex of a or at the middle of one of its edges (where a chord of a
    round join lies furthest inside its arc): quarter points cover both."""
    worst = 0.0
    for line in lines(a):
        pts = list(line.coords)
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            for t in (0, 0.25, 0.5, 0.75):
                worst = max(worst, Point(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t).distance(b))
    return worst


expected = region(data["part"]).buffer(data["kerf"] / 2, resolution=256, join_style=1)
actual = region(data["compensated"])
print(json.dumps({
    "hausdorff": max(one_way(expected.boundary, actual.boundary), one_way(actual.boundary, expected.boundary)),
    "areaExpected": expected.area,
    "areaActual": actual.area,
}))
