// Seeded generator of large R12 drawings for the reader benchmarks: LINE,
// ARC, CIRCLE, LWPOLYLINE, POLYLINE/VERTEX and TEXT, numbers written the way
// CAD programs write them (shortest round-trip digits).
'use strict';
const fs = require('node:fs');

function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function generateDxf(targetBytes, seed = 15) {
  const rnd = mulberry32(seed);
  const num = () => String(Math.round((rnd() * 3000 - 1500) * 1e6) / 1e6);
  const layer = () => (rnd() < 0.8 ? 'CUT' : 'BEND');
  const parts = ['  0\nSECTION\n  2\nHEADER\n  9\n$INSUNITS\n 70\n4\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n'];
  let size = parts[0].length;
  while (size < targetBytes) {
    const k = rnd();
    let s;
    if (k < 0.35) {
      s = `  0\nLINE\n  8\n${layer()}\n 10\n${num()}\n 20\n${num()}\n 11\n${num()}\n 21\n${num()}\n`;
    } else if (k < 0.5) {
      s = `  0\nARC\n  8\nCUT\n 10\n${num()}\n 20\n${num()}\n 40\n${(rnd() * 100 + 1).toFixed(4)}\n 50\n${(rnd() * 360).toFixed(3)}\n 51\n${(rnd() * 360).toFixed(3)}\n`;
    } else if (k < 0.6) {
      s = `  0\nCIRCLE\n  8\nCUT\n 10\n${num()}\n 20\n${num()}\n 40\n${(rnd() * 50 + 0.5).toFixed(4)}\n`;
    } else if (k < 0.8) {
      const n = 4 + Math.floor(rnd() * 16);
      s = `  0\nLWPOLYLINE\n100\nAcDbEntity\n  8\nCUT\n100\nAcDbPolyline\n 90\n${n}\n 70\n1\n`;
      for (let i = 0; i < n; i += 1) s += ` 10\n${num()}\n 20\n${num()}\n` + (rnd() < 0.3 ? ` 42\n${(rnd() - 0.5).toFixed(6)}\n` : '');
    } else if (k < 0.95) {
      const n = 3 + Math.floor(rnd() * 10);
      s = `  0\nPOLYLINE\n  8\nCUT\n 66\n1\n 70\n1\n`;
      for (let i = 0; i < n; i += 1) {
        s += `  0\nVERTEX\n  8\nCUT\n 10\n${num()}\n 20\n${num()}\n` + (rnd() < 0.3 ? ` 42\n${(rnd() - 0.5).toFixed(6)}\n` : '');
      }
      s += '  0\nSEQEND\n';
    } else {
      s = `  0\nTEXT\n  8\nMARK\n 10\n${num()}\n 20\n${num()}\n 40\n3.5\n  1\n件号 ${Math.floor(rnd() * 1000)}\n`;
    }
    parts.push(s);
    size += s.length;
  }
  parts.push('  0\nENDSEC\n  0\nEOF\n');
  return parts.join('');
}

// A drawing as a cutting shop gets it from outside, in R12: parts on a grid,
// each a closed outline with holes inside, every loop closed and every
// coordinate well inside the range a layout takes. Outlines come as fine
// POLYLINEs (the way exported curves arrive) or as LINE and ARC loops; holes
// as CIRCLEs and bulged slots; some parts carry a BEND line and a part
// number on a layer of its own (plain ASCII, so no code page is in
// question). R12 declares no units, so the size is confirmed in the review.
function generateOutsideDxf(targetBytes, seed = 29) {
  const rnd = mulberry32(seed);
  const n6 = (v) => String(Math.round(v * 1e6) / 1e6);
  const xy = (x, y, g = 10) => ` ${g}\n${n6(x)}\n ${g + 10}\n${n6(y)}\n`;
  // a closed POLYLINE; bulges[i] (if any) bends the span from point i
  const polyline = (points, bulges) => '  0\nPOLYLINE\n  8\nCUT\n 66\n1\n 70\n1\n'
    + points.map(([x, y], i) => '  0\nVERTEX\n  8\nCUT\n' + xy(x, y) + (bulges && bulges[i] ? ` 42\n${bulges[i]}\n` : '')).join('')
    + '  0\nSEQEND\n';
  const PITCH = 220;
  const COLUMNS = 20;
  const parts = ['  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n'];
  let size = parts[0].length;
  for (let index = 0; ; index++) {
    const cx = 110 + (index % COLUMNS) * PITCH;
    const cy = 110 + Math.floor(index / COLUMNS) * PITCH;
    const R = 60 + rnd() * 35;
    let s = '';
    if (index % 3 < 2) {
      // a wavy round outline of many short segments
      const n = 600 + Math.floor(rnd() * 1400);
      const lobes = 5 + Math.floor(rnd() * 7);
      s += polyline(Array.from({ length: n }, (_, i) => {
        const a = 2 * Math.PI * i / n;
        const r = R * (1 + 0.06 * Math.sin(lobes * a));
        return [cx + r * Math.cos(a), cy + r * Math.sin(a)];
      }));
    } else {
      // a rounded rectangle of LINEs and ARCs
      const w = R;
      const h = R * 0.7;
      const c = R * 0.2;
      const line = (x0, y0, x1, y1) => '  0\nLINE\n  8\nCUT\n' + xy(cx + x0, cy + y0) + xy(cx + x1, cy + y1, 11);
      const arc = (x, y, a0, a1) => '  0\nARC\n  8\nCUT\n' + xy(cx + x, cy + y) + ` 40\n${n6(c)}\n 50\n${a0}\n 51\n${a1}\n`;
      s += line(-w + c, -h, w - c, -h) + arc(w - c, -h + c, 270, 360) + line(w, -h + c, w, h - c) + arc(w - c, h - c, 0, 90)
        + line(w - c, h, -w + c, h) + arc(-w + c, h - c, 90, 180) + line(-w, h - c, -w, -h + c) + arc(-w + c, -h + c, 180, 270);
    }
    // holes: two circles and a slot with round ends
    for (const side of [-1, 1]) s += '  0\nCIRCLE\n  8\nCUT\n' + xy(cx + side * R * 0.45, cy + R * 0.3) + ` 40\n${n6(R * 0.12)}\n`;
    const a = R * 0.25;
    const b = R * 0.08;
    const y = cy - R * 0.3;
    s += polyline([[cx - a, y - b], [cx + a, y - b], [cx + a, y + b], [cx - a, y + b]], [0, 1, 0, 1]);
    if (index % 4 === 0) s += '  0\nLINE\n  8\nBEND\n' + xy(cx - R * 0.5, cy) + xy(cx + R * 0.5, cy, 11);
    if (index % 5 === 0) s += '  0\nTEXT\n  8\nMARK\n' + xy(cx, cy - R * 0.6) + ` 40\n3.5\n  1\nP-${index}\n`;
    // whole parts only, and never past the size asked for
    if (size + s.length > targetBytes - 22) break;
    parts.push(s);
    size += s.length;
  }
  parts.push('  0\nENDSEC\n  0\nEOF\n');
  return parts.join('');
}

// Writes the file once per size; later runs reuse it.
function benchFile(dir, megabytes) {
  const file = `${dir}/dxf-${megabytes}mb.dxf`;
  if (!fs.existsSync(file)) {
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(file, generateDxf(megabytes * 1e6));
  }
  return file;
}

module.exports = { generateDxf, generateOutsideDxf, benchFile };
