// Large files for the import tests and bench, written to a folder: an
// outside DXF of closed squares and a nesting project of one part of many
// lines beside thousands of small parts.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

// Coordinates with many digits, as CAD programs write them.
const at = (v) => v.toFixed(6);

// `count` squares of `size` mm on CUT, `across` a row, one line on NOTES;
// returns {file, bytes, first, last: the first and last square's corners as written}.
function writeSquaresDxf(dir, count = 125000, across = 250, size = 10) {
  const lines = ['  0\nSECTION\n  2\nHEADER\n  9\n$INSUNITS\n 70\n4\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n',
    '  0\nLINE\n  8\nNOTES\n 10\n0\n 20\n-50\n 11\n100\n 21\n-50\n'];
  const corners = (i) => {
    const x = (i % across) * (size + 2.123457) + 0.000001 * (i % 7);
    const y = Math.floor(i / across) * (size + 2.123457);
    return [[x, y], [x + size, y], [x + size, y + size], [x, y + size]];
  };
  for (let i = 0; i < count; i++) {
    lines.push('  0\nLWPOLYLINE\n  8\nCUT\n 90\n4\n 70\n1\n' + corners(i).map(([x, y]) => ` 10\n${at(x)}\n 20\n${at(y)}\n`).join(''));
  }
  lines.push('  0\nENDSEC\n  0\nEOF\n');
  const file = path.join(dir, 'squares.dxf');
  fs.writeFileSync(file, lines.join(''));
  // the corners as the file has them, six decimals
  const written = (i) => corners(i).map(([x, y]) => [Number(at(x)), Number(at(y))]);
  return { file, bytes: fs.statSync(file).size, first: written(0), last: written(count - 1) };
}

const dxfOfLines = (segments) => '  0\nSECTION\n  2\nHEADER\n  9\n$INSUNITS\n 70\n4\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n'
  + segments.map(([x0, y0, x1, y1]) => `  0\nLINE\n  8\nCUT\n 10\n${at(x0)}\n 20\n${at(y0)}\n 11\n${at(x1)}\n 21\n${at(y1)}\n`).join('')
  + '  0\nENDSEC\n  0\nEOF\n';

// A zigzag of n lines in a 1000 mm band.
function zigzag(n) {
  const out = [];
  for (let i = 0; i < n; i++) out.push([(i % 1000), (i % 2) * 5 + Math.floor(i / 1000) * 0.01, (i % 1000) + 1, ((i + 1) % 2) * 5]);
  return out;
}

// A closed polygon of `sides` lines around (cx, cy).
function polygon(cx, cy, r, sides) {
  const p = (k) => [cx + r * Math.cos((2 * Math.PI * k) / sides), cy + r * Math.sin((2 * Math.PI * k) / sides)];
  const out = [];
  for (let k = 0; k < sides; k++) out.push([...p(k), ...p(k + 1)]);
  return out;
}

const identity = (dx, dy) => ({ angle: 0, mirrorX: false, mirrorY: false, dx, dy });

// One part "big" of `bigLines` lines and `small` parts of 40 sides ("p1"...),
// the last `inTray` of them in the tray; returns {file, bytes, sample: the
// first small part's lines}.
function writeBigProject(dir, bigLines = 200000, small = 2500, inTray = 100) {
  const parts = [{ id: 'big', transform: identity(0, 0), dxf: dxfOfLines(zigzag(bigLines)) }];
  const tray = [];
  for (let i = 1; i <= small; i++) {
    const entry = { id: 'p' + i, label: '件 ' + i, transform: identity(40 * (i % 70), 20 + 40 * Math.floor(i / 70)), dxf: dxfOfLines(polygon(0, 0, 15, 40)) };
    (i > small - inTray ? tray : parts).push(entry);
  }
  const project = { format: 'zederaveda-nesting', version: 2, unit: 'mm', stock: { width: 3000, height: 1500 }, machine: null,
    commonEdge: false, gap: 0, componentInstances: [], parts, tray };
  const file = path.join(dir, 'big-project.json');
  fs.writeFileSync(file, JSON.stringify(project, null, 2));
  return { file, bytes: fs.statSync(file).size, sample: polygon(0, 0, 15, 40), parts: 1 + small - inTray, tray: inTray };
}

module.exports = { writeSquaresDxf, writeBigProject };
