// The stored draft record the engine writes is, byte for byte, the record
// the page wrote before with JSON.stringify: a draft saved earlier opens, and
// one saved now opens in the earlier build.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT } = require('./helpers/engine-loader.js');

const SAVED = path.join(__dirname, 'fixtures', 'nesting', 'draft-saved.json');

async function rawEngine() {
  const factory = require(path.join(ROOT, 'app', 'engine', 'engine.js'));
  return factory({ wasmBinary: fs.readFileSync(path.join(ROOT, 'app', 'engine', 'engine.wasm')) });
}

const value = (m, entry, args) => {
  const answer = JSON.parse(m.call(entry, JSON.stringify(args)));
  assert.ok(answer.ok, answer.message);
  return answer.value;
};

test('a draft saved by the earlier build is written again to the same bytes', async () => {
  const m = await rawEngine();
  const saved = fs.readFileSync(SAVED, 'utf8');
  const draft = JSON.parse(saved);
  const { handle } = value(m, 'nesting.deserialize', { text: draft.data });
  try {
    const tail = m.callText('session.draftTail', JSON.stringify({
      layout: handle, flags: { sourceTags: draft.sourceTags, autoRan: draft.autoRan },
    }));
    assert.equal(tail[0], '=');
    assert.equal('{"tag":' + JSON.stringify(draft.tag) + ',"at":' + draft.at + tail.slice(1), saved);

    // after a move the record is still what JSON.stringify makes of it
    const part = JSON.parse(draft.data).parts[0];
    value(m, 'nesting.move', { handle, id: part.id, dx: part.transform.dx + 10, dy: part.transform.dy });
    const moved = m.callText('session.draftTail', JSON.stringify({ layout: handle, flags: { sourceTags: ['a"\n', '外'], autoRan: false } }));
    const record = JSON.parse('{"tag":"t","at":1' + moved.slice(1));
    assert.equal(JSON.stringify(record), '{"tag":"t","at":1' + moved.slice(1));
    assert.equal(record.data, value(m, 'nesting.serialize', { handle }));
    assert.deepEqual(record.sourceTags, ['a"\n', '外']);
  } finally {
    value(m, 'nesting.free', { handle });
  }
});

test('callText answers failures and non-text values as call does', async () => {
  const m = await rawEngine();
  for (const [entry, args] of [['session.draftTail', { layout: 12345 }], ['no.such', {}], ['sheet.pathLengths', { paths: [] }],
    ['nesting.deserialize', { text: '{' }]]) {
    assert.equal(m.callText(entry, JSON.stringify(args)), m.call(entry, JSON.stringify(args)), entry);
  }
});

test('path lengths and path data lists agree with the one-at-a-time entries', async () => {
  const m = await rawEngine();
  const segments = [
    { start: { x: 0, y: 0 }, end: { x: 3, y: 4 } },
    { start: { x: 3, y: 4 }, end: { x: 3, y: -6 }, center: { x: 3, y: -1 }, clockwise: true },
    { start: { x: 3, y: -6 }, end: { x: 0.1 + 0.2, y: 0 } },
  ];
  const one = (s) => value(m, 'sheet.segmentMeasures', { segment: s, ts: [], layer: '' }).length;
  assert.deepEqual(value(m, 'sheet.pathLengths', { paths: [{ segments }, { segments: [] }] }),
    [segments.reduce((n, s) => n + one(s), 0), 0]);
  const entities = [
    { type: 'LINE', layer: 'CUT', points: [{ x: 0, y: 0 }, { x: 10, y: 5 }] },
    { type: 'ARC', layer: 'CUT', points: [{ x: 1, y: 1 }], x: 1, y: 1, r: 4, a0: 350, a1: 10, clockwise: false },
  ];
  assert.deepEqual(value(m, 'sheet.svgPathDataList', { entities }), entities.map((entity) => value(m, 'sheet.svgPathData', { entity })));
});

// The session joins the record from the engine's pieces: each write is the
// record draftTail answers, byte for byte, and after a move only the moved
// part's record text changes hands.
test('the session writes the stored draft again to the same bytes, and each move as draftTail has it', async () => {
  const { loadNestingFacades } = require('./helpers/nesting-facades.js');
  const f = await loadNestingFacades();
  const saved = fs.readFileSync(SAVED, 'utf8');
  const draft = JSON.parse(saved);
  const layout = f.mf.NestingLayout.deserialize(draft.data);
  const writes = [];
  const repository = { writeDraftText: (tag, text) => { writes.push(typeof text === 'function' ? text() : text); }, readDraft: () => null };
  const state = { sourceTags: draft.sourceTags, autoRan: draft.autoRan };
  const session = f.sessions.create({ layout, session: state, sourceTag: draft.tag, repository, model: f.model });
  const realNow = Date.now;
  Date.now = () => draft.at;
  try {
    session.rememberLayout();
    assert.equal(writes.length, 1);
    assert.equal(writes[0], saved);
    const tail = () => f.engine.callText('session.draftTail', { layout: layout.handle, flags: { sourceTags: [...state.sourceTags], autoRan: state.autoRan } });
    const placed = layout.placed();
    // a free spot the layout's own check accepts
    const spot = (id) => {
      for (let y = 3000; y >= 0; y -= 25) {
        for (let x = 0; x <= 1500; x += 25) if (layout.canPlace(id, x, y, { gap: layout.gap }).ok) return { x, y };
      }
      throw new Error('no free spot for ' + id);
    };
    for (const p of placed.slice(0, 3)) {
      const { x, y } = spot(p.id);
      session.act('move', { id: p.id, dx: x, dy: y });
      assert.equal(writes[writes.length - 1], '{"tag":' + JSON.stringify(draft.tag) + ',"at":' + draft.at + tail());
    }
    assert.equal(writes.length, 4);
    session.undo();
    assert.equal(writes[writes.length - 1], '{"tag":' + JSON.stringify(draft.tag) + ',"at":' + draft.at + tail());
    // the same layout again is no new write
    session.rememberLayout();
    assert.equal(writes.length, 5);
  } finally {
    Date.now = realNow;
    layout.free();
  }
});
