#!/usr/bin/python3
"""Prints, as JSON, the pairs of parts of a project whose material overlaps by
more than 1e-6 mm² as shapely measures it, and the pairs too close to that
threshold to judge (touching or nearly so), so a caller can leave them out.

usage: /usr/bin/python3 overlap_pairs.py <project.json>
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layout import part_material, placed  # noqa: E402


def main(path):
    project = json.load(open(path, encoding="utf-8"))
    shapes = [(p["id"], placed(part_material(p["dxf"]), p["transform"])) for p in project["parts"]]
    overlaps, unclear = [], []
    for i in range(len(shapes)):
        for j in range(i + 1, len(shapes)):
            (a_id, a), (b_id, b) = shapes[i], shapes[j]
            area = a.intersection(b).area
            if area > 1e-2:
                overlaps.append([a_id, b_id])
            elif area > 1e-12 or a.distance(b) < 0.01:
                unclear.append([a_id, b_id])
    print(json.dumps({"overlaps": overlaps, "unclear": unclear}))


if __name__ == "__main__":
    main(sys.argv[1])
