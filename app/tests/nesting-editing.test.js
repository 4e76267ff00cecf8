// Layout edits through the WebAssembly engine: the answers match the native
// build's text, and a refused edit leaves the layout exactly as it was.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');

const rect = (x0, y0, x1, y1) => ({
  type: 'POLYLINE', layer: 'CUT', closed: true, bulges: [0, 0, 0, 0],
  points: [{ x: x0, y: y0 }, { x: x1, y: y0 }, { x: x1, y: y1 }, { x: x0, y: y1 }],
});

function withLayout(engine, build, body) {
  const { handle } = engine.call('nesting.create', { stock: { width: 1000, height: 1000 } });
  try {
    build(handle);
    return body(handle);
  } finally {
    engine.call('nesting.free', { handle });
  }
}

test('splitting a square gives the same halves in both builds', async () => {
  const engine = await loadEngine();
  const args = { entities: [rect(0, 0, 100, 100)], line: { x: 30, y: 0, angle: 90 } };
  const wasm = engine.call('nesting.splitGeometry', args);
  assert.deepEqual(wasm, callNative('nesting.splitGeometry', args));
  assert.equal(wasm.length, 2);
  assert.throws(() => engine.call('nesting.splitGeometry', { ...args, line: { x: 500, y: 0, angle: 90 } }),
    { message: '剪切线未穿过零件，请调整位置或角度' });
});

test('a refused edit leaves the layout as it was', async () => {
  const engine = await loadEngine();
  withLayout(engine, (handle) => {
    engine.call('nesting.addEntities', { handle, entities: [rect(0, 0, 100, 100)], id: 'sq' });
    engine.call('nesting.addEntities', { handle, entities: [rect(0, 0, 10, 10)], id: 'small' });
    engine.call('nesting.move', { handle, id: 'small', dx: 500, dy: 500 });
  }, (handle) => {
    const before = engine.call('nesting.serialize', { handle });
    const refusals = [
      ['nesting.repeat', { id: 'sq', options: { count: 3, columns: 1, stepY: 1e308 } }, '几何坐标超出有效范围'],
      ['nesting.repeat', { id: 'sq', options: { count: 'three' } }, '新增数量必须为1至100的整数'],
      ['nesting.joinCommonEdges', { ids: ['sq'] }, '共边贴紧至少需要两个零件'],
      ['nesting.rotateInPlace', { id: 'sq', angle: 'x' }, '变换参数必须为有限数字'],
      ['nesting.closeOpenContours', { options: { tolerance: -1 } }, '封闭容差必须为非负毫米数值'],
      ['nesting.split', { id: 'sq', line: { x: 900, y: 0, angle: 90 } }, '剪切线未穿过零件，请调整位置或角度'],
      ['nesting.duplicateUp', { id: 'ghost' }, '请先点选要复制的下料片'],
    ];
    for (const [entry, args, message] of refusals) {
      assert.throws(() => engine.call(entry, { handle, ...args }), { message }, entry);
      assert.equal(engine.call('nesting.serialize', { handle }), before, entry);
    }
  });
});

test('edits act on the handle: turn in place, split, copy upward', async () => {
  const engine = await loadEngine();
  withLayout(engine, (handle) => {
    engine.call('nesting.addEntities', { handle, entities: [rect(0, 0, 100, 20)], id: 'bar' });
  }, (handle) => {
    engine.call('nesting.rotateInPlace', { handle, id: 'bar', angle: 90 });
    const box = engine.call('nesting.placed', { handle })[0].bounds;
    assert.deepEqual([box.minX, box.minY, box.maxX, box.maxY].map((v) => Math.round(v * 1e9) / 1e9), [40, -40, 60, 60]);
    const halves = engine.call('nesting.split', { handle, id: 'bar', line: { x: 0, y: 10, angle: 0 } });
    assert.deepEqual(halves.map((p) => p.id), ['bar-A', 'bar-B']);
    const copy = engine.call('nesting.duplicateUp', { handle, id: 'bar-A', options: { gap: 5 } });
    assert.equal(copy.placed, true);
    assert.deepEqual(engine.call('nesting.state', { handle }).parts.map((p) => p.id), ['bar-A', 'bar-B', 'part-1']);
  });
});

// Applies an SVG "translate() rotate() translate()" transform to a point.
function applyTransform(text, p) {
  const steps = [...text.matchAll(/(translate|rotate)\(([^)]*)\)/g)].map((m) => [m[1], m[2].trim().split(/\s+/).map(Number)]);
  let q = { ...p };
  for (const [kind, n] of steps.reverse()) {
    if (kind === 'translate') q = { x: q.x + n[0], y: q.y + n[1] };
    else {
      const a = n[0] * Math.PI / 180;
      q = { x: q.x * Math.cos(a) - q.y * Math.sin(a), y: q.x * Math.sin(a) + q.y * Math.cos(a) };
    }
  }
  return q;
}

// A 100 × 10 bar at (200, 100) and a square above its middle: turned about its
// translation the bar would swing clear; the session turns it about its box
// centre, into the square. The live check and the drawing follow the session.
test('a two-finger turn is checked and drawn at the pose the session gives it, in both builds', async () => {
  const engine = await loadEngine();
  const { turnTransform } = await import('../workspace/nesting-fullscreen.js');
  const { agreed } = require('./helpers/engine-agreement.js');
  const flags = { sourceTags: [], projectImported: false, autoRan: false };
  withLayout(engine, (h) => {
    engine.call('nesting.addEntities', { handle: h, entities: [rect(0, 0, 100, 10)], id: 'bar' });
    engine.call('nesting.move', { handle: h, id: 'bar', dx: 200, dy: 100 });
    engine.call('nesting.addEntities', { handle: h, entities: [rect(0, 0, 20, 20)], id: 'blk' });
    engine.call('nesting.move', { handle: h, id: 'blk', dx: 240, dy: 130 });
  }, (h) => {
    assert.equal(engine.call('nesting.canPlace', { handle: h, id: 'bar', dx: 200, dy: 100, options: { angle: 90 } }).ok, true);
    const project = engine.call('nesting.serialize', { handle: h });
    for (const [angle, gap, ok, reason] of [[90, 0, false, '与 blk 重叠'], [45, 0, true, undefined], [45, 10, false, '与 blk 的间距不足 10 mm']]) {
      const args = { id: 'bar', angle, options: { gap } };
      const byHandle = engine.call('nesting.turnCheck', { handle: h, ...args });
      const { value } = agreed(engine, 'nesting.turnCheck', { project, ...args });
      assert.deepEqual(byHandle, value);
      assert.equal(value.ok, ok, String(angle));
      assert.equal(value.reason, reason);
    }
    assert.throws(() => engine.call('nesting.turnCheck', { handle: h, id: 'bar', angle: 'x' }), { message: '角度必须为有限数字' });

    // The drawing of the turn lands where the session's turn puts the part.
    const before = engine.call('nesting.placed', { handle: h }).find((p) => p.id === 'bar').entities[0].points;
    const check = engine.call('nesting.turnCheck', { handle: h, id: 'bar', angle: 45, options: { gap: 0 } });
    const drawn = turnTransform({ x: 200, y: 100 }, check.pose, 45);
    engine.call('session.act', { layout: h, flags, type: 'rotate', args: { id: 'bar', angle: 45 } });
    const after = engine.call('nesting.placed', { handle: h }).find((p) => p.id === 'bar').entities[0].points;
    before.forEach((p, i) => {
      const q = applyTransform(drawn, p);
      assert.ok(Math.hypot(q.x - after[i].x, q.y - after[i].y) < 1e-9, JSON.stringify([q, after[i]]));
    });
  });
});
