"""Reads DXF files with ezdxf, independently of the engine's reader.

Arguments: DXF files. Prints one JSON object per file: the audit's error
count, the entity count per layer and the width and height of the CUT
layer's bounding box.
"""
import io
import json
import sys

import ezdxf
from ezdxf import bbox


def report(name):
    with open(name, 'rb') as f:
        doc = ezdxf.read(io.StringIO(f.read().decode('utf-8'), newline=None))
    auditor = doc.audit()
    msp = doc.modelspace()
    layers = {}
    for e in msp:
        layers[e.dxf.layer] = layers.get(e.dxf.layer, 0) + 1
    box = bbox.extents(msp.query('*[layer=="CUT"]'))
    size = [box.size.x, box.size.y] if box.has_data else None
    return {'file': name, 'auditErrors': len(auditor.errors), 'layers': layers, 'cutSize': size}


print(json.dumps([report(n) for n in sys.argv[1:]]))
