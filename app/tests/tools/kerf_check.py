"""Outside check of kerf compensation: the part's region grown by half the
kerf with round joins (shapely), against the compensated cut paths.
Reads {part: {outer, holes}, compensated: {outer, holes}, kerf} as JSON on
stdin and prints the Hausdorff distance of the two boundaries in mm."""
import json
import sys

from shapely.geometry import Polygon

data = json.load(sys.stdin)


def region(d):
    return Polygon(d["outer"], d["holes"])


expected = region(data["part"]).buffer(data["kerf"] / 2, resolution=256, join_style=1)
actual = region(data["compensated"])
print(json.dumps({
    "hausdorff": expected.boundary.hausdorff_distance(actual.boundary, densify=0.01),
    "areaExpected": expected.area,
    "areaActual": actual.area,
}))
