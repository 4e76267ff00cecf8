// A worker that added a drawing hands the page its draft texts: the page's
// engine takes them by length and never writes the part again, and every
// record the session stores is still the one draftTail writes itself.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNestingFacades, rectDxf } = require('./helpers/nesting-facades.js');

const NO_DRAFTS = { writeDraft: () => undefined, readDraft: () => null };

// The page and the worker as two layouts of one engine; the page stores its records' texts.
async function pageAndWorker(t) {
  const f = await loadNestingFacades();
  const writes = [];
  const make = (tag, repository) => {
    const layout = new f.mf.NestingLayout({ width: 1000, height: 800 });
    const state = {};
    return { layout, state, session: f.sessions.create({ layout, session: state, sourceTag: tag, repository, model: f.model }) };
  };
  const page = make('current-project', { writeDraftText: (tag, text) => { writes.push(text()); }, readDraft: () => null });
  const worker = make('worker', NO_DRAFTS);
  t.after(() => { page.layout.free(); worker.layout.free(); });
  const tail = () => '{"tag":"current-project","at":1' + f.engine.callText('session.draftTail', {
    layout: page.layout.handle, flags: { sourceTags: [...page.state.sourceTags], autoRan: page.state.autoRan },
  });
  // What the worker answers for an "add-dxf": the change and the new parts' draft texts.
  const workerAdds = (args) => {
    worker.session.restore(page.session.snapshot());
    const step = worker.session.keepStep();
    const ids = worker.session.act('add-dxf', Object.assign({ nestOptions: { rotations: [0] } }, args));
    const line = f.engine.callText('session.partDraftTexts', { layout: worker.layout.handle, ids });
    // the worker copies them out of its engine as bytes, never as a string
    const texts = f.engine.useText('session.partDraftTexts', { layout: worker.layout.handle, ids, asBytes: true }, (_, b) => b.slice());
    assert.deepEqual(texts, new TextEncoder().encode(line));
    return { ids, change: worker.session.changeSince(step), line, texts };
  };
  const adopt = (answer, texts) => {
    const before = page.session.keepStep();
    page.session.restore(answer.change);
    page.session.pushHistory(before);
    page.session.takeDraftTexts(texts);
    page.session.rememberLayout();
  };
  return { f, page, worker, writes, tail, workerAdds, adopt };
}

// The records' time stamp held at 1 for the test.
const withClock = (work) => async (t) => {
  const realNow = Date.now;
  Date.now = () => 1;
  try {
    return await work(t);
  } finally {
    Date.now = realNow;
  }
};

test('taken draft texts are not sent back, are made on demand equal to the given ones, and the records stay draftTail\'s', withClock(async (t) => {
  const w = await pageAndWorker(t);
  w.page.session.act('add-dxf', { text: rectDxf(w.f.mf, 30, 20), nestOptions: { rotations: [0] } });
  const answer = w.workerAdds({ text: rectDxf(w.f.mf, 120, 45), label: '板 "外"\n' });
  const [line, ...rest] = answer.line.split('\n');
  const given = JSON.parse(line);
  assert.deepEqual(given.map((g) => g[0]), answer.ids);

  const before = w.page.session.keepStep();
  w.page.session.restore(answer.change);
  w.page.session.pushHistory(before);
  const taken = w.f.engine.call('session.takeDraftTexts', { layout: w.page.layout.handle, parts: given });
  assert.deepEqual(taken.map((x) => x[0]), answer.ids);
  const [, entitiesPiece, dxfPiece] = taken[0];
  const pieces = (have) => {
    const text = w.f.engine.callText('session.draftPieces', { layout: w.page.layout.handle, flags: { sourceTags: [], autoRan: false }, have });
    return { d: JSON.parse(text.slice(0, text.indexOf('\n'))), texts: text.slice(text.indexOf('\n') + 1) };
  };
  const held = pieces({ [entitiesPiece]: given[0][1], [dxfPiece]: given[0][2] });
  assert.ok(held.d.pieces.includes(entitiesPiece) && held.d.pieces.includes(dxfPiece));
  assert.ok(!held.d.sent.some(([n]) => Number(n) === entitiesPiece || Number(n) === dxfPiece), 'a held text is not sent');
  const lost = pieces({});
  const at = lost.d.sent.findIndex(([n]) => Number(n) === entitiesPiece);
  const offset = lost.d.sent.slice(0, at).reduce((n, [, length]) => n + length, 0);
  assert.equal(lost.texts.slice(offset, offset + given[0][1] + given[0][2]), rest.join('\n'), 'made here, the texts are the worker\'s');
}));

test('after taking a worker\'s texts each stored record is draftTail\'s, through a move and an undo; a text that does not add up is left alone', withClock(async (t) => {
  const w = await pageAndWorker(t);
  w.page.session.act('add-dxf', { text: rectDxf(w.f.mf, 30, 20), nestOptions: { rotations: [0] } });
  const first = w.workerAdds({ text: rectDxf(w.f.mf, 120, 45) });
  w.adopt(first, first.texts);
  assert.equal(w.writes.at(-1), w.tail());
  const id = first.ids[0];
  const part = w.page.layout.part(id);
  w.page.session.act('move', { id, dx: part.transform.dx + 200, dy: part.transform.dy + 100 });
  assert.equal(w.writes.at(-1), w.tail());
  w.page.session.undo();
  assert.equal(w.writes.at(-1), w.tail());

  const utf8 = (text) => new TextEncoder().encode(text);
  const more = (bytes) => { const out = new Uint8Array(bytes.length + 1); out.set(bytes); out[bytes.length] = 32; return out; };
  for (const broken of [(b) => b.slice(0, -1), more, () => utf8('[["no-such-part",3,4,3,4]]\n1234567'), () => utf8('no line')]) {
    const next = w.workerAdds({ text: rectDxf(w.f.mf, 60, 10 + w.writes.length) });
    w.adopt(next, broken(next.texts));
    assert.equal(w.writes.at(-1), w.tail());
  }
}));

// The long work's hand-over, with a stand-in worker doing what the nesting
// worker does: the page's engine writes none of the new part's draft texts.
test('a worker\'s "add-dxf" result is taken in without the page\'s engine writing the new part\'s draft texts', async (t) => {
  const { loadEngine } = require('./helpers/engine-loader.js');
  const { loadPageModules } = require('./helpers/page-modules.js');
  const { createEngine } = require('../platform/engine-client.js');
  const engine = await loadEngine();
  const sent = [];
  const taken = [];
  const restored = [];
  const spy = Object.assign({}, engine, {
    callBytes: (entry, args, bytes) => {
      restored.push(entry);
      return engine.callBytes(entry, args, bytes);
    },
    call: (entry, args) => {
      const answer = engine.call(entry, args);
      if (entry === 'session.takeDraftTexts') for (const [, entities, dxf] of answer) taken.push(String(entities), String(dxf));
      return answer;
    },
    callText: (entry, args) => {
      const text = engine.callText(entry, args);
      if (entry === 'session.draftPieces') sent.push(JSON.parse(text.slice(0, text.indexOf('\n'))).sent);
      return text;
    },
  });
  const m = await loadPageModules(null, ['manufacturing/sheet-manufacturing.js', 'manufacturing/nesting-session.js'],
    { replace: { 'platform/engine-client.js': { createEngine, Engine: spy } } });
  const w = await pageAndWorker(t);
  const layout = new m.SheetManufacturing.NestingLayout({ width: 1000, height: 800 });
  const writes = [];
  const session = m.OVNestingSession.create({ layout, session: {}, sourceTag: 'current-project', model: w.f.model,
    repository: { writeDraftText: (tag, text) => { writes.push(text()); }, readDraft: () => null } });
  const realWorker = globalThis.Worker;
  const { createLongWork } = await import('../workspace/nesting-work.js');
  globalThis.Worker = class {
    postMessage(message, moved) {
      assert.ok(ArrayBuffer.isView(message.snapshot.bytes) && moved.includes(message.snapshot.bytes.buffer),
        'the layout goes as moved numbers');
      w.worker.session.restore(message.snapshot);
      const step = w.worker.session.keepStep();
      const answer = w.worker.session.act(message.type, message.args);
      const utf8 = (text) => new TextEncoder().encode(text);
      const reply = { id: message.id, ok: true, answer, changed: true, checks: 'null', snapshot: w.worker.session.changeBytesSince(step),
        draftTexts: utf8(w.f.engine.callText('session.partDraftTexts', { layout: w.worker.layout.handle, ids: answer })) };
      setImmediate(() => this.onmessage({ data: reply }));
    }
    terminate() {}
  };
  t.after(() => { globalThis.Worker = realWorker; layout.free(); });
  const work = createLongWork({ session, onBusy: () => {} });
  const ids = await work.run('转入 DXF', 'add-dxf', { text: rectDxf(w.f.mf, 120, 45), nestOptions: { rotations: [0] } });
  work.dispose();
  assert.equal(layout.part(ids[0]).id, ids[0]);
  assert.equal(writes.length, 1);
  // Only the part's short entry (id, label, pose) is the page engine's own.
  assert.equal(sent.length, 1);
  assert.equal(taken.length, 2);
  assert.deepEqual(sent[0].filter(([n]) => taken.includes(n)), [], 'the new part\'s texts came from the worker');
  assert.ok(sent[0].every(([, length]) => length < 400), 'nothing large is written by the page\'s engine');
  assert.equal(JSON.parse(writes[0]).data, layout.serialize(), 'the stored project is the layout\'s own');
  assert.deepEqual(restored, ['session.restoreChange'], 'the change came with its geometry as numbers');
  assert.equal(layout.serialize(), w.worker.layout.serialize());
});
