// Millimetre geometry through the engine boundary: the WebAssembly build (what
// users run) gives the exact path texts, the native build the same answers.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');

const CUT = 'CUT';
const line = (a, b) => ({ type: 'LINE', layer: CUT, points: [a, b] });
const circle = (x, y, r) => ({ type: 'CIRCLE', layer: CUT, points: [{ x, y }], x, y, r });
const arc = (r, a0, a1, clockwise) => ({ ...circle(0, 0, r), type: 'ARC', a0, a1, clockwise });
const polyline = (points, closed, bulges) => ({ type: 'POLYLINE', layer: CUT, points, closed, ...(bulges ? { bulges } : {}) });
const square = (lo, hi) => polyline([{ x: lo, y: lo }, { x: hi, y: lo }, { x: hi, y: hi }, { x: lo, y: hi }], true);

// Exact texts of the WebAssembly build.
const SVG_PATHS = [
  [line({ x: 0, y: 0 }, { x: 10, y: 0.123456789 }), 'M 0 0 L 10 0.12345679'],
  [line({ x: 5e-7, y: -3e-9 }, { x: 1e7, y: -1e7 }), 'M 5e-7 0 L 10000000 -10000000'],
  [circle(0, 0, 5), 'M 5 0 A 5 5 0 0 1 -5 0 M -5 0 A 5 5 0 0 1 5 0'],
  [arc(10, 90, 180, true), 'M 0 10 A 10 10 0 1 0 -10 0'],
  [arc(10, 350, 10, false), 'M 9.84807753 -1.73648178 A 10 10 0 0 1 9.84807753 1.73648178'],
  [polyline([{ x: 0, y: 0 }, { x: 2, y: 0 }], false, [1, 0]), 'M 0 0 A 1 1 0 0 1 2 0'],
  [polyline([{ x: 0, y: 0 }, { x: 2, y: 0 }, { x: 2, y: 1 }], true), 'M 0 0 L 2 0 M 2 0 L 2 1 M 2 1 L 0 0'],
];

// Calls whose answers must agree between the builds (numbers within 1e-9).
const CALLS = [
  ['sheet.point', { x: 1e7, y: -1e7 }],
  ['sheet.tx', { point: { x: 1, y: 0 }, transform: { angle: 90, mirrorX: true, dx: 10 } }],
  ['sheet.segments', { entity: circle(0, 0, 5) }],
  ['sheet.segments', { entity: arc(2, 30, 390, false) }],
  ['sheet.segments', { entity: polyline([{ x: 0, y: 0 }, { x: 2, y: 0 }, { x: 2, y: 2 }, { x: 0, y: 2 }], true, [0, 0.5, 0, -0.5]) }],
  ['sheet.bounds', { entities: [arc(10, 350, 10, false), line({ x: -3, y: 1 }, { x: 0, y: 0 })] }],
  ['sheet.bounds', { entities: [arc(10, 350, 10, true)] }],
  ['sheet.bounds', {}],
  ['sheet.transformEntity', { entity: arc(1, 0, 90, false), transform: { mirrorX: true } }],
  ['sheet.transformEntity', { entity: arc(3, 0.1, 360.1, false), transform: { angle: 33, mirrorY: true, dx: 4, dy: -2 } }],
  ['sheet.transformEntity', { entity: polyline([{ x: 0, y: 0 }, { x: 1, y: 1 }], false, [0.3, 0]), transform: { angle: 15, mirrorY: true } }],
  ['sheet.insideContours', { point: { x: 5, y: 5 }, contours: [{ segments: [] }] }],
  ['sheet.segmentMeasures', { segment: { start: { x: 0, y: 2 }, end: { x: -2, y: 0 }, center: { x: 0, y: 0 } }, ts: [0, 0.5, 1], layer: 'BEND' }],
  ['sheet.segmentMeasures', { segment: { start: { x: 0, y: 0 }, end: { x: 3, y: 4 } }, ts: [0.5] }],
];

const REFUSALS = [
  ['sheet.point', { x: 10000000.001, y: 0 }, '几何坐标超出有效范围'],
  ['sheet.point', { x: 0 }, '几何坐标超出有效范围'],
  ['sheet.tx', { point: { x: 9e6, y: 9e6 }, transform: { angle: 45 } }, '几何坐标超出有效范围'],
  ['sheet.segments', { entity: { type: 'SPLINE', layer: CUT, points: [] } }, '无法生成路径：SPLINE'],
  ['sheet.bounds', { entities: [line({ x: 0, y: 0 }, { x: 1, y: 1 }), { type: 'TEXT', layer: 'MARK' }] }, '无法生成路径：TEXT'],
  ['sheet.segments', { entity: { type: 'CIRCLE', layer: CUT, points: [{ x: 0, y: 0 }], x: 0, y: 0 } }, '几何坐标超出有效范围'],
  ['sheet.insideContours', { point: { x: 0, y: 0 }, contours: [[{ start: { x: 0, y: null }, end: { x: 1, y: 1 } }]] }, '几何坐标超出有效范围'],
];

function near(a, b, path = '') {
  if (typeof a === 'number' && typeof b === 'number') {
    assert.ok(Math.abs(a - b) <= 1e-9, `${path}: ${a} vs ${b}`);
  } else if (a && typeof a === 'object') {
    assert.deepEqual(Object.keys(a).sort(), Object.keys(b).sort(), path);
    for (const k of Object.keys(a)) near(a[k], b[k], `${path}.${k}`);
  } else {
    assert.equal(a, b, path);
  }
}

test('path data texts of the WebAssembly build', async () => {
  const engine = await loadEngine();
  for (const [entity, text] of SVG_PATHS) assert.equal(engine.call('sheet.svgPathData', { entity }), text);
});

test('the native build writes the same path data', () => {
  for (const [entity, text] of SVG_PATHS) assert.equal(callNative('sheet.svgPathData', { entity }), text);
});

test('both builds give the same geometry', async () => {
  const engine = await loadEngine();
  for (const [entry, args] of CALLS) near(engine.call(entry, args), callNative(entry, args), entry);
});

test('refusals carry the same sentence in both builds', async () => {
  const engine = await loadEngine();
  for (const [entry, args, message] of REFUSALS) {
    assert.throws(() => engine.call(entry, args), { message }, entry);
    assert.throws(() => callNative(entry, args), { message }, entry);
  }
});

test('geometry answers, checked by hand', async () => {
  const engine = await loadEngine();
  const box = engine.call('sheet.bounds', { entities: [circle(0, 0, 5)] });
  near(box, { minX: -5, minY: -5, maxX: 5, maxY: 5, width: 10, height: 10 });
  near(engine.call('sheet.bounds', {}), { minX: 0, minY: 0, maxX: 0, maxY: 0, width: 0, height: 0 });
  const placed = engine.call('sheet.transformEntity', { entity: arc(1, 0, 90, false), transform: { mirrorX: true } });
  near({ a0: placed.a0, a1: placed.a1, clockwise: placed.clockwise }, { a0: 180, a1: 90, clockwise: true });
  const full = engine.call('sheet.segments', { entity: arc(2, 30, 390, false) });
  assert.equal(full.length, 2);
  near(full[0].end, { x: 2 * Math.cos(210 * Math.PI / 180), y: 2 * Math.sin(210 * Math.PI / 180) });
  const contours = [square(0, 10), square(3, 7)].map((entity) => engine.call('sheet.segments', { entity }));
  const inside = (x, y) => engine.call('sheet.insideContours', { point: { x, y }, contours });
  assert.deepEqual([inside(5, 5), inside(1, 5), inside(11, 5)], [false, true, false]);
});

// Checks against sampling done here, independent of the engine's arc logic.
function lcg(seed) {
  let s = seed;
  return () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648);
}

function sampleSegment(seg, n) {
  if (!seg.center) return [seg.start, seg.end];
  const c = seg.center;
  const r = Math.hypot(seg.start.x - c.x, seg.start.y - c.y);
  const a0 = Math.atan2(seg.start.y - c.y, seg.start.x - c.x);
  const a1 = Math.atan2(seg.end.y - c.y, seg.end.x - c.x);
  const dir = seg.clockwise ? -1 : 1;
  const sweep = (((dir * (a1 - a0)) % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI);
  return Array.from({ length: n + 1 }, (_, i) => {
    const a = a0 + dir * sweep * (i / n);
    return { x: c.x + r * Math.cos(a), y: c.y + r * Math.sin(a) };
  });
}

test('arc bounds hold every sampled point and reach the sampled extremes', async () => {
  const engine = await loadEngine();
  const next = lcg(7);
  for (let i = 0; i < 200; i++) {
    const entity = arc(1 + next() * 99, next() * 720 - 360, next() * 720 - 360, next() < 0.5);
    entity.x = entity.points[0].x = next() * 100 - 50;
    entity.y = entity.points[0].y = next() * 100 - 50;
    const box = engine.call('sheet.bounds', { entities: [entity] });
    const pts = engine.call('sheet.segments', { entity }).flatMap((s) => sampleSegment(s, 4000));
    const xs = pts.map((p) => p.x);
    const ys = pts.map((p) => p.y);
    const sampled = [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
    const got = [box.minX, box.minY, box.maxX, box.maxY];
    got.forEach((v, k) => {
      const outward = k < 2 ? sampled[k] - v : v - sampled[k];
      assert.ok(outward >= -1e-9 && outward < 1e-3, `${JSON.stringify(entity)} side ${k}: ${v} vs ${sampled[k]}`);
    });
  }
});

function evenOdd(p, rings) {
  let inside = false;
  for (const ring of rings) {
    for (let i = 0; i < ring.length; i++) {
      const a = ring[i];
      const b = ring[(i + 1) % ring.length];
      if ((a.y > p.y) !== (b.y > p.y) && a.x + ((p.y - a.y) * (b.x - a.x)) / (b.y - a.y) > p.x) inside = !inside;
    }
  }
  return inside;
}

test('insideContours agrees with a finely sampled outline away from its edges', async () => {
  const engine = await loadEngine();
  const next = lcg(11);
  const vertices = Array.from({ length: 9 }, (_, i) => {
    const a = (i / 9) * 2 * Math.PI;
    const r = 40 + next() * 20;
    return { x: r * Math.cos(a), y: r * Math.sin(a) };
  });
  const bulges = vertices.map(() => next() * 0.8 - 0.4);
  const contours = [polyline(vertices, true, bulges), circle(5, -3, 12), arc(6, 200, 560, true)]
    .map((entity) => engine.call('sheet.segments', { entity }));
  const rings = contours.map((segs) => segs.flatMap((s) => sampleSegment(s, 2000).slice(0, -1)));
  let checked = 0;
  for (let i = 0; i < 400; i++) {
    const p = { x: next() * 140 - 70, y: next() * 140 - 70 };
    if (rings.some((ring) => ring.some((q) => Math.hypot(q.x - p.x, q.y - p.y) < 0.05))) continue;
    checked++;
    assert.equal(engine.call('sheet.insideContours', { point: p, contours }), evenOdd(p, rings), JSON.stringify(p));
  }
  assert.ok(checked > 300);
});

// Beyond the box, level with a vertex, a point is outside any closed contour:
// the ray crosses it an even number of times. Segment ends recomputed from
// their parameter, an ulp off their vertex, used to flip this.
test('points level with a vertex and beyond the box are outside', async () => {
  const engine = await loadEngine();
  const next = lcg(23);
  const BULGES = [0, 0, 1, -1, 0.5, -0.5, 0.25, 0.4142135623730951];
  for (let i = 0; i < 400; i++) {
    const n = 2 + Math.floor(next() * 3);
    // Tenths as well as whole numbers: straight edges miss their ends too.
    const step = next() < 0.5 ? 1 : 10;
    const points = Array.from({ length: n }, () => ({ x: Math.round(next() * 200 - 100) / step, y: Math.round(next() * 200 - 100) / step }));
    const entity = polyline(points, true, points.map(() => BULGES[Math.floor(next() * BULGES.length)]));
    const contours = [engine.call('sheet.segments', { entity })];
    const box = engine.call('sheet.bounds', { entities: [entity] });
    for (const v of points) {
      for (const x of [box.minX - 5, box.maxX + 5]) {
        assert.equal(engine.call('sheet.insideContours', { point: { x, y: v.y }, contours }), false, `${JSON.stringify(entity)} at ${x}, ${v.y}`);
      }
    }
  }
});
