"""Regions enclosed by cut lines, as shapely sees them.

Input (JSON file): {"cases": {name: [[[x, y], ...], ...]}}, each case a list
of polylines. Output: per case the faces its lines enclose (count, areas,
bounds) and the area and bounds of their union; per requested pair the area
of the symmetric difference of the two unions.
"""
import json
import sys

from shapely.geometry import LineString
from shapely.ops import polygonize, unary_union


def faces(paths):
    lines = unary_union([LineString(p) for p in paths if len(p) >= 2])
    return list(polygonize(lines))


def main():
    data = json.load(open(sys.argv[1]))
    out = {"cases": {}, "pairs": []}
    unions = {}
    for name, paths in data["cases"].items():
        fs = faces(paths)
        union = unary_union(fs) if fs else None
        unions[name] = union
        out["cases"][name] = {
            "faces": len(fs),
            "areas": [f.area for f in fs],
            "unionArea": union.area if union else 0,
            "unionBounds": list(union.bounds) if union else [],
        }
    for a, b in data.get("pairs", []):
        out["pairs"].append(unions[a].symmetric_difference(unions[b]).area)
    print(json.dumps(out))


main()
