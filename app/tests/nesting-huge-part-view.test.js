// A huge part reaches the page's view as its outline and thinned preview
// only: its entities and full path data are read when someone asks for them
// (the fullscreen editor, bounds), and then equal what the engine holds.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');
const { loadPageModules } = require('./helpers/page-modules.js');

// The page's layout over an engine whose calls are written down: entry names,
// with the path data asked whole told apart.
async function spiedLayout(stock) {
  const engine = await loadEngine();
  const calls = [];
  const call = (entry, args) => {
    calls.push(entry === 'nesting.pathData' && !(args.preview && args.fullLater) ? 'nesting.pathData (full)' : entry);
    return engine.call(entry, args);
  };
  const useNumbers = (entry, args, use) => {
    calls.push(entry);
    return engine.useNumbers(entry, args, use);
  };
  const { createEngine } = require('../platform/engine-client.js');
  const m = await loadPageModules(null, ['manufacturing/sheet-manufacturing.js'], {
    replace: { 'platform/engine-client.js': { createEngine, Engine: Object.freeze(Object.assign({}, engine, { call, useNumbers })) } },
  });
  return { engine, calls, layout: new m.SheetManufacturing.NestingLayout(stock) };
}

const wavy = (n, cx, cy, r) => Array.from({ length: n }, (_, i) => {
  const a = 2 * Math.PI * i / n;
  const k = r * (1 + 0.05 * Math.sin(7 * a));
  return { x: cx + k * Math.cos(a), y: cy + k * Math.sin(a) };
});
const loop = (points) => ({ type: 'POLYLINE', layer: 'CUT', points, closed: true, bulges: [] });

// A sheet with a huge part (30 outlines of 1000 points, and a circle) and a small one.
async function fixture(t) {
  const { engine, calls, layout } = await spiedLayout({ width: 3000, height: 1500 });
  t.after(() => layout.free());
  const huge = Array.from({ length: 30 }, (_, i) => loop(wavy(1000, 100 + (i % 10) * 200, 100 + Math.floor(i / 10) * 200, 80)));
  huge.push({ type: 'CIRCLE', layer: 'CUT', points: [], x: 100, y: 100, r: 10 });
  const hugeId = engine.call('nesting.addEntities', { handle: layout.handle, entities: huge }).id;
  const smallId = engine.call('nesting.addEntities', { handle: layout.handle, entities: [loop(wavy(50, 2500, 1200, 40))] }).id;
  layout.changed();
  // The engine's own view of each part's entities, read apart from the page's view.
  const stored = new Map(JSON.parse(engine.callText('session.snapshot', { layout: layout.handle })).parts.map((p) => [p.id, p.entities]));
  calls.length = 0;
  return { f: { engine }, layout, hugeId, smallId, stored, calls, placedOf: (id) => layout.outlines().find((p) => p.id === id) };
}

test('the view and the preview of a huge part read neither its entities nor its full path data; asked, they equal the engine\'s', async (t) => {
  const { f, layout, hugeId, smallId, stored, calls, placedOf } = await fixture(t);
  while (layout.fillPathData(1) > 0);
  const [huge, small] = [placedOf(hugeId), placedOf(smallId)];
  assert.ok(huge.previewData && !small.previewData, 'only the huge part is drawn thinned');
  assert.ok(Array.isArray(small.pathData));
  assert.ok(calls.includes('nesting.view'), 'the calls are seen');
  assert.deepEqual(calls.filter((c) => c === 'nesting.partEntities' || c === 'nesting.pathData (full)'), []);

  // thinned here alone, as the full path data would have been thinned
  const whole = f.engine.call('nesting.pathData', { handle: layout.handle, ids: [hugeId], preview: true })[0];
  assert.deepEqual(huge.previewData, whole.previewData);

  calls.length = 0;
  const part = layout.part(hugeId);
  assert.deepEqual(part.entities, stored.get(hugeId));
  assert.deepEqual(huge.pathData, f.engine.call('sheet.svgPathDataList', { entities: stored.get(hugeId) }));
  assert.deepEqual(huge.pathData, whole.pathData);
  assert.equal(part.entities, part.entities, 'read once, kept');
  assert.equal(huge.pathData, huge.pathData);
  assert.deepEqual(calls, ['nesting.partEntities', 'nesting.pathData (full)'], 'each read once, when asked');
});

test('a moved huge part keeps its drawing and reads nothing again; its entities stay the engine\'s', async (t) => {
  const { layout, hugeId, stored, calls, placedOf } = await fixture(t);
  while (layout.fillPathData(1) > 0);
  const before = placedOf(hugeId);
  const preview = before.previewData;
  calls.length = 0;
  layout.move(hugeId, 15, -5);
  const after = placedOf(hugeId);
  assert.notEqual(after, before, 'a new placed form');
  assert.equal(after.previewData, preview, 'the same drawing, moved by its matrix');
  assert.deepEqual(after.matrix.slice(4), [before.matrix[4] + 15, before.matrix[5] - 5]);
  assert.deepEqual(calls.filter((c) => c === 'nesting.partEntities' || c.startsWith('nesting.pathData')), []);
  assert.deepEqual(layout.part(hugeId).entities, stored.get(hugeId));
});

// The checking worker's way: its layout restored from the page's snapshot
// numbers, its outlines handed back as bytes. The page's layout takes them,
// and its checks then answer as the worker's own outline makes them answer.
test('a huge part\'s outline made from the snapshot numbers is taken by the page and checks as its own', async (t) => {
  const { f, layout, hugeId, smallId, calls } = await fixture(t);
  const { engine } = f;
  const snapshot = engine.useNumbers('session.changeNumbers', { layout: layout.handle, flags: {}, step: null }, (head, numbers) => {
    const text = new TextEncoder().encode(head);
    const bytes = new Uint8Array(text.length + numbers.byteLength);
    bytes.set(text);
    bytes.set(new Uint8Array(numbers.buffer, numbers.byteOffset, numbers.byteLength), text.length);
    return { head: text.length, bytes };
  });
  const worker = engine.call('nesting.create', {}).handle;
  t.after(() => engine.call('nesting.free', { handle: worker }));
  engine.callBytes('session.restoreChange', { layout: worker, head: snapshot.head }, snapshot.bytes);
  const given = engine.useNumbers('nesting.hugeOutlines', { handle: worker },
    (items, numbers) => ({ items, bytes: new Uint8Array(new Float64Array(numbers).buffer) }));
  assert.deepEqual(given.items.map((i) => i.id), [hugeId]);

  assert.equal(layout.outlinesWanted(), 1);
  assert.equal(layout.takeOutlines(given), 1);
  assert.equal(layout.outlinesWanted(), 0);
  assert.equal(layout.takeOutlines(given), 0, 'an outline it has is kept');
  assert.equal(layout.utilizationCostly(), true, 'its area is still to measure');

  const spots = [[0, 0], [2890, 0], [560.25, 1000.5], [-1, 0]];
  for (const [dx, dy] of spots) {
    for (const gap of [0, 20]) {
      const here = layout.canPlace(hugeId, dx, dy, { gap });
      const there = engine.call('nesting.canPlace', { handle: worker, id: hugeId, dx, dy, options: { gap } });
      assert.deepEqual(here, there, `at ${dx}, ${dy}, gap ${gap}`);
    }
  }
  assert.deepEqual(layout.canPlace(smallId, -2400, -1100, {}), engine.call('nesting.canPlace', { handle: worker, id: smallId, dx: -2400, dy: -1100, options: {} }));
  assert.deepEqual(layout.utilization(), engine.call('nesting.utilization', { handle: worker }));
  assert.equal(layout.utilizationCostly(), false);
  assert.ok(!calls.includes('nesting.partEntities'));
});

test('outlines of other geometry are not taken', async (t) => {
  const { f, layout, hugeId } = await fixture(t);
  const other = f.engine.call('nesting.create', {}).handle;
  t.after(() => f.engine.call('nesting.free', { handle: other }));
  const entities = layout.part(hugeId).entities.map((e, i) => (i === 3
    ? Object.assign({}, e, { points: e.points.map((p, j) => (j === 0 ? { x: p.x + 0.01, y: p.y } : p)) }) : e));
  f.engine.call('nesting.addEntities', { handle: other, entities, id: hugeId });
  const given = f.engine.useNumbers('nesting.hugeOutlines', { handle: other },
    (items, numbers) => ({ items, bytes: new Uint8Array(new Float64Array(numbers).buffer) }));
  assert.equal(layout.takeOutlines(given), 0);
  assert.equal(layout.outlinesWanted(), 1);
});
