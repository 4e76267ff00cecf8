// Every component with automatic geometry, at its defaults in both units:
// the exported DXF read back by ezdxf (audit, units, layers, the kernel's own
// outline points and circles) and the SVG through xmllint and librsvg.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { tempFolder } = require('./helpers/temp-folder.js');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const { loadEngine, CLI } = require('./helpers/engine-loader.js');

const PYTHON = '/usr/bin/python3';
const CHECKER = path.join(__dirname, 'tools', 'dxf_check.py');

// The records the automatic export starts from, as the adapter selects them.
function autoSource(engine, page, output) {
  if (output.profile) {
    const flat = engine.call('kernel.profileFlatGeometry', { ...output.profile, endLap: output.profile.endLap || 0 });
    return flat.cuts.map((p) => ({ l: 'cut', c: true, p }));
  }
  if (output.nestingGeo && output.nestingGeo.length) return output.nestingGeo;
  if (page.nestCutOnly && output.cutGeo && output.cutGeo.length) return output.cutGeo;
  return null;
}

function outlinePoints(records, scale) {
  return records.filter((r) => r.l === 'cut' && r.c && r.p.length >= 3)
    .flatMap((r) => r.p.filter(([x, y]) => Number.isFinite(x) && Number.isFinite(y)).map(([x, y]) => [x * scale, -y * scale]));
}

function kernelCircles(records, scale) {
  const out = [];
  for (const r of records) {
    if (r.l !== 'cut') continue;
    if (r.circ) out.push([r.circ[0] * scale, -r.circ[1] * scale, r.circ[2] * scale]);
    for (const a of r.arcs || []) out.push([a.c[0] * scale, -a.c[1] * scale, a.r * scale]);
  }
  return out;
}

// 8-bit RGB(A) PNG to rows of grey values (filters 0-4).
function greyPixels(png) {
  let pos = 8;
  const idat = [];
  let width = 0;
  let height = 0;
  let channels = 4;
  while (pos < png.length) {
    const len = png.readUInt32BE(pos);
    const type = png.toString('ascii', pos + 4, pos + 8);
    const data = png.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      channels = { 2: 3, 6: 4, 0: 1, 4: 2 }[data[9]];
    }
    if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = [];
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      const pa = Math.abs(b - c);
      const pb = Math.abs(a - c);
      const pc = Math.abs(a + b - 2 * c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f];
      line[i] = (line[i] + pred) & 255;
    }
    rows.push(Array.from({ length: width }, (_, x) => line[x * channels]));
    prev = line;
  }
  return rows;
}

const PIXELS = 600;

// librsvg draws the outline where the kernel put it: dark at the outline's
// points and white elsewhere. The drawing is rendered at 600 pixels wide with
// the line widened to 2 pixels (0.2 mm is far below a pixel at that size).
function checkRendering(svg, base, points, name) {
  const [vx, vy, W, H] = svg.match(/viewBox="([^"]+)"/)[1].split(' ').map(Number);
  const s = PIXELS / W;
  fs.writeFileSync(`${base}-wide.svg`, svg.replace('stroke-width="0.2"', `stroke-width="${2 / s}"`));
  execFileSync('rsvg-convert', ['-w', String(PIXELS), '-b', 'white', '-o', `${base}.png`, `${base}-wide.svg`]);
  const rows = greyPixels(fs.readFileSync(`${base}.png`));
  const darkest = (px, py) => {
    let m = 255;
    for (let y = Math.max(0, py - 2); y <= Math.min(rows.length - 1, py + 2); y++) {
      for (let x = Math.max(0, px - 2); x <= Math.min(rows[0].length - 1, px + 2); x++) m = Math.min(m, rows[y][x]);
    }
    return m;
  };
  for (const [x, y] of points.slice(0, 12)) {
    const px = Math.round((x - vx) * s);
    const py = Math.round((vy + H - y) * s);
    assert.ok(darkest(px, py) < 128, `${name}: nothing drawn at outline point ${x}, ${y}`);
  }
  const dark = rows.flat().filter((v) => v < 128).length;
  assert.ok(dark < 0.25 * rows.length * rows[0].length, `${name}: the inside is not white`);
}

test('automatic DXF and SVG of every component at its defaults', async () => {
  const engine = await loadEngine();
  const dir = tempFolder('sheet-components-');
  const cases = [];
  const pages = engine.call('catalogue', {}).pages.filter((p) => p.ready);
  for (const page of pages) {
    for (const unit of ['cm', 'mm']) {
      const output = engine.call('run', { k: page.k, unit, machining: 'AUTO', vals: {} });
      const source = output.err ? null : autoSource(engine, page, output);
      if (!source) continue;
      const scale = unit === 'cm' ? 10 : 1;
      const name = `${page.k}-${unit}`;
      const file = path.join(dir, `${name}.dxf`);
      fs.writeFileSync(file, engine.call('sheet.componentDxf', { k: page.k, unit }));
      cases.push({ file, points: outlinePoints(source, scale), circles: kernelCircles(source, scale) });

      const svgFile = path.join(dir, `${name}.svg`);
      const svg = engine.call('sheet.componentSvg', { k: page.k, unit });
      fs.writeFileSync(svgFile, svg);
      execFileSync('xmllint', ['--noout', svgFile]);
      checkRendering(svg, path.join(dir, name), cases[cases.length - 1].points, name);
    }
  }
  assert.ok(cases.length >= 20, `only ${cases.length} exports checked`);
  const reports = JSON.parse(execFileSync(PYTHON, [CHECKER], { input: JSON.stringify(cases), maxBuffer: 64 << 20 }));
  for (const r of reports) {
    const name = path.basename(r.file);
    assert.equal(r.auditErrors, 0, name);
    assert.equal(r.insunits, 4, name);
    assert.ok(r.layers.every((l) => l === 'CUT' || l === 'BEND'), `${name}: ${r.layers}`);
    assert.ok(r.count > 0, name);
    assert.ok(r.worstPoint <= 1e-6, `${name}: outline point ${r.worstPoint} mm off`);
    assert.ok(r.worstArc <= 1e-6, `${name}: arc midpoint ${r.worstArc} mm off its circle`);
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

test('as a new user would: the command line writes a DXF ezdxf reads', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sheet-cli-'));
  const file = path.join(dir, 't1.dxf');
  fs.writeFileSync(file, execFileSync(CLI, ['dxf', 't1', '--unit', 'mm']));
  const [report] = JSON.parse(execFileSync(PYTHON, [CHECKER], { input: JSON.stringify([{ file, points: [], circles: [] }]) }));
  assert.equal(report.auditErrors, 0);
  assert.equal(report.insunits, 4);
  assert.ok(report.count > 0);
  const doc = JSON.parse(execFileSync(CLI, ['read-dxf', file], { encoding: 'utf8' }));
  assert.equal(doc.unitsDeclared, true);
  assert.deepEqual(doc.warnings, []);
  assert.equal(doc.entities.length, report.count);
  assert.throws(() => execFileSync(CLI, ['dxf', 'nope'], { stdio: 'pipe' }), (e) => e.status === 1 && /未知的构件：nope/.test(e.stderr));
  fs.rmSync(dir, { recursive: true, force: true });
});
