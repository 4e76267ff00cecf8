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

// Writes the file once per size; later runs reuse it.
function benchFile(dir, megabytes) {
  const file = `${dir}/dxf-${megabytes}mb.dxf`;
  if (!fs.existsSync(file)) {
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(file, generateDxf(megabytes * 1e6));
  }
  return file;
}

module.exports = { generateDxf, benchFile };
