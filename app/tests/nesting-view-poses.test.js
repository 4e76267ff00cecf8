// After "auto" or a move the engine answers a part that only moved as its
// pose in numbers, and the page builds it from the part it had: what the
// page then holds must equal a whole read of the same layout as JSON.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNestingFacades, rectDxf } = require('./helpers/nesting-facades.js');

// A part with arcs (its bounds depend on how it is turned) and a source record.
const slot = (w, r) => [
  { type: 'LINE', layer: 'CUT', points: [{ x: r, y: 0 }, { x: w - r, y: 0 }] },
  { type: 'ARC', layer: 'CUT', points: [], x: w - r, y: r, r, a0: -90, a1: 90 },
  { type: 'LINE', layer: 'CUT', points: [{ x: w - r, y: 2 * r }, { x: r, y: 2 * r }] },
  { type: 'ARC', layer: 'CUT', points: [], x: r, y: r, r, a0: 90, a1: 270 },
];

async function fixture(t) {
  const f = await loadNestingFacades();
  const layout = new f.mf.NestingLayout({ width: 260, height: 120 });
  t.after(() => layout.free());
  const session = f.sessions.create({
    layout, session: {}, sourceTag: 'poses', repository: { writeDraft: () => undefined, readDraft: () => null }, model: f.model,
  });
  session.act('add-dxf', { text: rectDxf(f.mf, 100, 50), count: 5, nestOptions: { rotations: [0] } });
  f.engine.call('nesting.addEntities', { handle: layout.handle, entities: slot(90, 15), id: 'slot' });
  f.engine.call('nesting.apply', { handle: layout.handle, id: 'slot', patch: { source: { kind: 'loose', n: -0 }, dx: 120, dy: 60 } });
  layout.changed();
  return { f, layout, session };
}

// The same layout read whole, as JSON, by a second reader of its handle.
function wholeRead(f, layout) {
  const reader = Object.create(f.mf.NestingLayout.prototype);
  Object.assign(reader, { handle: layout.handle, _view: null, _last: null, _missingPaths: [] });
  return reader.view();
}

const outline = (p) => JSON.stringify([p.bounds, p.id, p.matrix, p.source]);

function assertSameView(f, layout) {
  const read = layout.view();
  const whole = wholeRead(f, layout);
  assert.equal(read.parts.length, whole.parts.length);
  read.parts.forEach((p, i) => assert.equal(JSON.stringify(p), JSON.stringify(whole.parts[i]), p.id));
  read.placed.forEach((p, i) => assert.equal(outline(p), outline(whole.placed[i]), p.id));
  assert.equal(JSON.stringify(read.tray), JSON.stringify(whole.tray));
  // The engine keeps one reader's basis a handle: the layout's reads on from a whole read of its own.
  layout.changed();
  layout.view();
}

// The engine's answer to this layout's reader since its last read, parts only.
const nextParts = (f, layout) => f.engine.useNumbers('nesting.view', {
  handle: layout.handle, basis: layout._last.basis, outlines: true, pathsLater: true, entitiesLater: true, poses: true, boundsLater: true,
}, (value, numbers) => ({ parts: value.parts, numbers: numbers.length }));

test('parts moved by "auto" (from the sheet and from the tray, turned and not) read as the whole JSON view reads them', async (t) => {
  const { f, layout, session } = await fixture(t);
  const before = layout.view();
  assert.ok(before.tray.length > 0, 'some parts wait in the tray');
  session.act('stock', { stock: { width: 400, height: 300 } });
  session.act('auto', { options: { rotations: [0, 90, 180, 270] } });
  assert.equal(layout.view().tray.length, 0);
  assertSameView(f, layout);
});

test('a move, a mirror and a move to -0 read as the whole JSON view; only the moved part comes as a pose', async (t) => {
  const { f, layout, session } = await fixture(t);
  session.act('stock', { stock: { width: 400, height: 300 } });
  layout.view();
  session.act('move', { id: 'slot', dx: -0, dy: 200 });
  assertSameView(f, layout);
  assert.ok(Object.is(layout.part('slot').transform.dx, 0), 'no minus zero, as in the JSON');
  session.act('mirror', { id: 'slot', axis: 'x' });
  assertSameView(f, layout);

  const at = layout.view().parts.findIndex((p) => p.id === 'slot');
  session.act('move', { id: 'slot', dx: 250, dy: 200 });
  const { parts, numbers } = nextParts(f, layout);
  assert.deepEqual(parts.filter((e) => typeof e !== 'number'), [{ posed: at }]);
  assert.equal(numbers, 11, 'its pose and matrix; its bounds are read apart');
});

test('outline bounds read apart, a few at a time or when first asked, are those of the outline\'s own pose', async (t) => {
  const { f, layout, session } = await fixture(t);
  session.act('stock', { stock: { width: 400, height: 300 } });
  layout.view();
  session.act('auto', { options: { rotations: [0, 90, 180, 270] } });
  const posed = layout.outlines();
  const left = layout.fillBounds(0);
  assert.ok(left > 1, 'bounds left to read');
  assert.equal(layout.fillBounds(1), left - 1);
  const whole = wholeRead(f, layout).placed;
  posed.forEach((p, i) => assert.equal(JSON.stringify(p.bounds), JSON.stringify(whole[i].bounds), p.id));
  assert.equal(layout.fillBounds(0), 0);
  layout.changed();
  layout.view();

  // an outline of an earlier view, its bounds never read, keeps its own pose's
  const spots = [];
  for (let x = 0; x <= 400; x += 10) for (let y = 0; y <= 300; y += 10) spots.push([x, y]);
  const free = spots.filter(([x, y]) => layout.canPlace('slot', x, y, {}).ok && layout.canPlace('slot', x + 10, y, {}).ok);
  assert.ok(free.length > 0, 'somewhere to move the slot');
  const [x, y] = free[0];
  session.act('move', { id: 'slot', dx: x, dy: y });
  const stale = layout.outlines().find((p) => p.id === 'slot');
  const expected = JSON.stringify(wholeRead(f, layout).placed.find((p) => p.id === 'slot').bounds);
  layout.changed();
  layout.view();
  session.act('move', { id: 'slot', dx: x + 10, dy: y });
  layout.view();
  assert.equal(JSON.stringify(stale.bounds), expected);
});
