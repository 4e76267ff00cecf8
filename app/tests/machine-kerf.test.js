'use strict';
// Kerf compensation against an outside reference: shapely's round-joined
// buffer of the part by half the kerf.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadEngine } = require('./helpers/engine-loader.js');

const PYTHON = '/usr/bin/python3';
const CHECK = path.join(__dirname, 'tools', 'kerf_check.py');
const GRID = 0.0001;
// Round joins are flattened within the offset tolerance, and the clean-up
// may move the outline by up to 0.001 mm more: both add to the deviation.
const CLEAN_DEVIATION = 0.001;

const poly = (points, bulges) => ({ type: 'POLYLINE', layer: 'CUT', points: points.map(([x, y]) => ({ x, y })), closed: true, ...(bulges ? { bulges } : {}) });
const circle = (x, y, r) => ({ type: 'CIRCLE', layer: 'CUT', points: [{ x, y }], x, y, r });

const STAR = poly(Array.from({ length: 10 }, (_, i) => {
  const a = Math.PI / 2 + (i * Math.PI) / 5, r = i % 2 ? 18 : 45;
  return [100 + r * Math.cos(a), 100 + r * Math.sin(a)];
}));
const SHAPES = {
  'plate with a round hole': [poly([[10, 10], [110, 10], [110, 60], [10, 60]]), circle(60, 35, 10)],
  star: [STAR],
  slot: [poly([[20, 20], [80, 20], [80, 28], [20, 28]], [0, 1, 0, 1])],
};

// Points along a path's segments, arcs sampled finely enough to be exact here.
function ring(segments) {
  const pts = [];
  for (const s of segments) {
    if (!s.center) { pts.push([s.start.x, s.start.y]); continue; }
    const c = s.center, r = Math.hypot(s.start.x - c.x, s.start.y - c.y);
    const a0 = Math.atan2(s.start.y - c.y, s.start.x - c.x), a1 = Math.atan2(s.end.y - c.y, s.end.x - c.x);
    const dir = s.clockwise ? -1 : 1;
    let sweep = dir * (a1 - a0);
    while (sweep <= 0) sweep += 2 * Math.PI;
    const n = Math.max(8, Math.ceil(sweep * 200));  // chord height under 0.00004 mm at r = 12
    for (let i = 0; i < n; i++) { const a = a0 + dir * sweep * i / n; pts.push([c.x + r * Math.cos(a), c.y + r * Math.sin(a)]); }
  }
  return pts;
}

function region(paths) {
  const closed = paths.filter((p) => p.layer === 'CUT');
  const sorted = closed.slice().sort((a, b) => b.area - a.area);
  const outer = sorted[0];
  return { outer: ring(outer.segments), holes: closed.filter((p) => p !== outer).map((p) => ring(p.segments)) };
}

test('compensated outlines match the round-joined buffer of the part', { skip: !fs.existsSync(PYTHON) }, async () => {
  const engine = await loadEngine();
  for (const [name, entities] of Object.entries(SHAPES)) {
    const layout = { stock: { width: 500, height: 500 }, parts: [{ id: 'p', entities }] };
    const part = region(engine.call('machine.compensatedPaths', { layout, config: {} }));
    for (const kerf of [0.2, 1.5]) {
      const paths = engine.call('machine.compensatedPaths', { layout, config: { kerf } });
      const input = JSON.stringify({ part, compensated: region(paths), kerf });
      const out = JSON.parse(execFileSync(PYTHON, [CHECK], { input, encoding: 'utf8' }));
      const tolerance = Math.min(0.002, kerf / 50) + CLEAN_DEVIATION + 2 * GRID;
      assert.ok(out.hausdorff <= tolerance, `${name} at ${kerf}: ${out.hausdorff}`);
      for (const p of paths) {
        if (!p.segments.every((s) => s.center)) continue;
        const r = Math.hypot(p.segments[0].start.x - p.segments[0].center.x, p.segments[0].start.y - p.segments[0].center.y);
        assert.ok(Math.abs(r - (10 - kerf / 2)) < 1e-9, `${name}: the hole stays a circle of r - kerf/2`);
      }
    }
  }
});

test('small kerfs give a valid program or the precision refusal, never a zero-length move', async () => {
  const engine = await loadEngine();
  const layout = { stock: { width: 500, height: 500 }, parts: [{ id: 'p', entities: [STAR] }] };
  for (const kerf of [0.002, 0.005, 0.01, 0.05, 0.2]) {
    let text;
    try {
      text = engine.call('machine.machineProgram', { layout, config: { kerf, startCorner: 'bottom-left' } });
    } catch (e) {
      assert.match(e.message, /小于设备坐标精度/, `kerf ${kerf}`);
      continue;
    }
    let at = null;
    for (const line of text.split('\r\n')) {
      const m = /^G[0-3] X(-?[\d.]+) Y(-?[\d.]+)/.exec(line);
      if (!m) continue;
      const here = `${m[1]},${m[2]}`;
      if (!line.startsWith('G0')) assert.notEqual(here, at, `kerf ${kerf}: zero-length move`);
      at = here;
    }
  }
});
