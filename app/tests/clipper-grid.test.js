// Clipper runs inside the WebAssembly build and answers as the native build
// does; areas are checked against an exact shoelace sum computed here.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');

const GRID_PER_MM = 10000;

function randomPolygon(seed, n) {
  let s = seed;
  const next = () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648);
  const cx = (next() - 0.5) * 2e6;
  const cy = (next() - 0.5) * 2e6;
  // A star-shaped polygon around (cx, cy): simple, either winding.
  const sign = next() < 0.5 ? 1 : -1;
  return Array.from({ length: n }, (_, i) => {
    const a = sign * (i / n) * 2 * Math.PI;
    const r = 1 + next() * 500;
    return { x: cx + r * Math.cos(a), y: cy + r * Math.sin(a) };
  });
}

// Twice the signed area on the grid, exactly.
function shoelace(grid) {
  let twice = 0n;
  grid.forEach(([x, y], i) => {
    const [nx, ny] = grid[(i + 1) % grid.length];
    twice += BigInt(x) * BigInt(ny) - BigInt(nx) * BigInt(y);
  });
  return twice;
}

const POLYGONS = [
  [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }],
  [{ x: 0, y: 0 }, { x: 0, y: 1 }, { x: 1, y: 1 }, { x: 1, y: 0 }],
  [{ x: 0.00005, y: -0.00005 }, { x: 1.23456789, y: 0 }, { x: 0, y: 9999999.99996 }],
  ...Array.from({ length: 20 }, (_, i) => randomPolygon(i + 1, 3 + i * 7)),
];

test('polygon area, orientation and grid agree between the builds', async () => {
  const engine = await loadEngine();
  for (const polygon of POLYGONS) {
    const wasm = engine.call('geometry.polygonInfo', { polygon });
    assert.deepEqual(callNative('geometry.polygonInfo', { polygon }), wasm);
    // The integer grid has no minus zero; "+ 0" drops the one Math.round gives.
    assert.deepEqual(wasm.grid, polygon.map((p) => [Math.round(p.x * GRID_PER_MM) + 0, Math.round(p.y * GRID_PER_MM) + 0]));
    const exact = Number(shoelace(wasm.grid)) / 2 / GRID_PER_MM ** 2;
    assert.ok(Math.abs(wasm.area - exact) <= 1e-9 * Math.max(1, Math.abs(exact)), `${wasm.area} vs ${exact}`);
    assert.equal(wasm.counterClockwise, exact >= 0);
  }
});

test('a coordinate the grid cannot hold is refused in both builds', async () => {
  const engine = await loadEngine();
  const polygon = [{ x: 0, y: 0 }, { x: 1e12, y: 0 }, { x: 0, y: 1 }];
  const message = '几何坐标超出有效范围';
  assert.throws(() => engine.call('geometry.polygonInfo', { polygon }), { message });
  assert.throws(() => callNative('geometry.polygonInfo', { polygon }), { message });
  assert.throws(() => engine.call('geometry.polygonInfo', { polygon: [{ x: 0 }] }), { message });
});
