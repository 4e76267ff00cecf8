"""Outside DXF files for the page tests, made by ezdxf: the reader's road
(R12 and R2013, GBK names) and its refusals. Usage: outside_dxf_files.py DIR"""
import math
import os
import sys

import ezdxf

MIB = 1024 * 1024


def square(msp, x, y, size, layer):
    points = [(x, y), (x + size, y), (x + size, y + size), (x, y + size)]
    if msp.doc.dxfversion == "AC1009":
        msp.add_polyline2d(points, close=True, dxfattribs={"layer": layer})
    else:
        msp.add_lwpolyline(points, close=True, dxfattribs={"layer": layer})


def r12_road(path):
    # LINE, ARC, CIRCLE and a bulged POLYLINE on CUT; BEND and a TEXT layer of LINEs; a loose layer 0
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    for name in ("CUT", "BEND", "TEXT"):
        doc.layers.add(name)
    # a 100 x 60 slot: two lines joined by two half circles
    msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "CUT"})
    msp.add_arc((100, 30), 30, 270, 90, dxfattribs={"layer": "CUT"})
    msp.add_line((100, 60), (0, 60), dxfattribs={"layer": "CUT"})
    msp.add_arc((0, 30), 30, 90, 270, dxfattribs={"layer": "CUT"})
    msp.add_circle((50, 30), 10, dxfattribs={"layer": "CUT"})
    # a 40 x 20 box with one bulged side, beside the slot
    msp.add_polyline2d([(200, 0, 0), (240, 0, 0.5), (240, 20, 0), (200, 20, 0)], format="xyb", close=True,
                       dxfattribs={"layer": "CUT"})
    msp.add_line((10, 30), (90, 30), dxfattribs={"layer": "BEND"})
    msp.add_line((0, -20), (30, -20), dxfattribs={"layer": "TEXT"})
    msp.add_line((0, -25), (30, -25), dxfattribs={"layer": "TEXT"})
    msp.add_line((150, 100), (160, 100), dxfattribs={"layer": "0"})
    doc.saveas(path)


def r2013(path, layers):
    doc = ezdxf.new("R2013", units=4)
    msp = doc.modelspace()
    for i, name in enumerate(layers):
        if name != "0":
            doc.layers.add(name)
        if name == "CUT" or name == "0":
            square(msp, 0, 0, 100, name)
            msp.add_circle((50, 50), 20, dxfattribs={"layer": name})
        else:
            msp.add_line((10, 10 + i), (90, 10 + i), dxfattribs={"layer": name})
    doc.saveas(path)


def huge(path):
    # one plate of 400 round holes: more corners than the page makes an outline of in a task
    doc = ezdxf.new("R2013", units=4)
    msp = doc.modelspace()
    square(msp, 0, 0, 600, "0")
    for row in range(20):
        for col in range(20):
            cx, cy = 15 + 30 * col, 15 + 30 * row
            ring = [(cx + 10 * math.cos(2 * math.pi * i / 60), cy + 10 * math.sin(2 * math.pi * i / 60)) for i in range(60)]
            msp.add_lwpolyline(ring, close=True, dxfattribs={"layer": "0"})
    doc.saveas(path)


def gbk(path):
    doc = ezdxf.new("R12")
    doc.encoding = "gbk"  # written as $DWGCODEPAGE ANSI_936
    msp = doc.modelspace()
    doc.layers.add("切割线")
    doc.layers.add("折弯")
    square(msp, 0, 0, 80, "切割线")
    msp.add_line((0, 40), (80, 40), dxfattribs={"layer": "折弯"})
    doc.saveas(path, encoding="gbk")


def inches(path):
    doc = ezdxf.new("R2013", units=1)
    square(doc.modelspace(), 0, 0, 4, "CUT")
    doc.saveas(path)


def with_entity(path, kind):
    doc = ezdxf.new("R2013", units=4)
    msp = doc.modelspace()
    square(msp, 0, 0, 100, "CUT")
    if kind == "SPLINE":
        msp.add_spline([(0, 0), (10, 20), (30, 10), (50, 40)], dxfattribs={"layer": "CUT"})
    elif kind == "ELLIPSE":
        msp.add_ellipse((50, 50), major_axis=(30, 0), ratio=0.5, dxfattribs={"layer": "CUT"})
    else:
        block = doc.blocks.new("B1")
        block.add_line((0, 0), (10, 0))
        msp.add_blockref("B1", (20, 20), dxfattribs={"layer": "CUT"})
    doc.saveas(path)


def binary(path):
    doc = ezdxf.new("R2013", units=4)
    square(doc.modelspace(), 0, 0, 100, "CUT")
    doc.saveas(path, fmt="bin")


def padded(source, path, size):
    """The source file with comment lines before its EOF, to exactly `size` bytes."""
    with open(source, "rb") as f:
        text = f.read()
    end = text.rindex(b"0\r\nEOF") if b"0\r\nEOF" in text else text.rindex(b"0\nEOF")
    nl = b"\r\n" if b"\r\n" in text[:200] else b"\n"
    head, tail = text[:end], text[end:]
    room = size - len(head) - len(tail)
    line = b"999" + nl + b"x" * 200 + nl
    body = line * (room // len(line))
    rest = room - len(body)
    if rest:
        # one last comment that fills the gap exactly (at least "999" + nl + nl)
        assert rest >= 3 + 2 * len(nl), rest
        body += b"999" + nl + b"y" * (rest - 3 - 2 * len(nl)) + nl
    data = head + body + tail
    assert len(data) == size, (len(data), size)
    with open(path, "wb") as f:
        f.write(data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    r12_road(p("road-r12.dxf"))
    r2013(p("zero.dxf"), ["0"])
    r2013(p("cut-bend.dxf"), ["CUT", "BEND"])
    r2013(p("cut-text.dxf"), ["CUT", "TEXT"])
    huge(p("huge.dxf"))
    gbk(p("gbk.dxf"))
    inches(p("inches.dxf"))
    for kind in ("SPLINE", "ELLIPSE", "INSERT"):
        with_entity(p(kind.lower() + ".dxf"), kind)
    binary(p("binary.dxf"))
    padded(p("zero.dxf"), p("exactly-20mib.dxf"), 20 * MIB)
    padded(p("zero.dxf"), p("over-20mib.dxf"), 20 * MIB + 1)
    with open(p("drawing.dwg"), "wb") as f:
        f.write(b"AC1027")


if __name__ == "__main__":
    main(sys.argv[1])
