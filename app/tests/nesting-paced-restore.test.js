// A whole opened project handed from the worker to the page: its geometry is
// read a piece at a time with the page free between pieces, the layout
// unchanged until the last one, and the view of its thousands of small
// parts leaves their entities to be read when asked.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { loadNestingFacades, rectDxf } = require('./helpers/nesting-facades.js');
const { tempFolder } = require('./helpers/temp-folder.js');
const { writeBigProject } = require('../../e2e/big-import-files.js');

const NO_DRAFTS = { writeDraft: () => undefined, readDraft: () => null };
const DAMAGED = '撤销记录已损坏';

async function session(f, tag) {
  const layout = new f.mf.NestingLayout({ width: 10, height: 10 });
  const state = {};
  return { layout, state, session: f.sessions.create({ layout, session: state, sourceTag: tag, repository: NO_DRAFTS, model: f.model, autosave: false }) };
}

// A worker's answer for an opened project of one part of `bigLines` lines and `small` 40-sided parts.
async function openedProject(t, bigLines, small) {
  const f = await loadNestingFacades();
  const project = writeBigProject(tempFolder('paced-restore-'), bigLines, small, 5);
  const worker = await session(f, 'worker');
  const page = await session(f, 'current-project');
  const byOneCall = await session(f, 'current-project');
  t.after(() => { worker.layout.free(); page.layout.free(); byOneCall.layout.free(); });
  const step = worker.session.keepStep();
  worker.session.act('import-project', { bytes: new Uint8Array(fs.readFileSync(project.file)) });
  return { f, worker, page, byOneCall, change: worker.session.changeBytesSince(step) };
}

test('a large change read a piece at a time restores the layout as one call does, and nothing before the last piece', async (t) => {
  const { worker, page, byOneCall, change } = await openedProject(t, 50000, 300);
  assert.ok(change.bytes.length > 4 << 20, 'large enough to be handed over in pieces');
  page.session.act('stock', { stock: { width: 500, height: 400 } });
  const before = page.layout.serialize();
  let pieces = 0;
  const between = async () => {
    pieces += 1;
    assert.equal(page.layout.serialize(), before, 'the layout the page had, between pieces');
  };
  await page.session.restoreInPieces(change, between);
  assert.ok(pieces > 2, `${pieces} pieces`);
  byOneCall.session.restore(change);
  assert.equal(page.session.snapshot(), byOneCall.session.snapshot());
  assert.equal(page.layout.serialize(), worker.layout.serialize());
  assert.equal(page.state.projectImported, true);
  assert.equal(page.layout.parts.length + page.layout.tray.length, 301);
  assert.equal(page.layout.parts[0].entities.length, 50000);
});

test('a damaged large change, or one stopped between pieces, changes nothing and is let go', async (t) => {
  const { f, page, change } = await openedProject(t, 30000, 50);
  page.session.act('stock', { stock: { width: 500, height: 400 } });
  const before = page.layout.serialize();
  const stop = new Error('stopped');
  const cases = [
    ['cut short by one number', { head: change.head, bytes: change.bytes.slice(0, -8) }, null, DAMAGED],
    ['one byte too many', { head: change.head, bytes: concat(change.bytes, [0]) }, null, DAMAGED],
    ['its head cut', { head: change.head - 1, bytes: change.bytes }, null, DAMAGED],
    ['stopped at the second piece', change, 2, 'stopped'],
  ];
  for (const [what, step, stopAt, message] of cases) {
    let n = 0;
    const between = async () => {
      n += 1;
      if (n === stopAt) throw stop;
    };
    await assert.rejects(page.session.restoreInPieces(step, between), { message }, what);
    assert.equal(page.layout.serialize(), before, what);
    assert.throws(() => f.engine.call('session.readStaged', { layout: page.layout.handle, numbers: 1 }), { message: DAMAGED }, what);
  }
  // the same change whole still restores afterwards
  await page.session.restoreInPieces(change, async () => {});
  assert.equal(page.layout.parts.length + page.layout.tray.length, 51);
});

function concat(bytes, more) {
  const out = new Uint8Array(bytes.length + more.length);
  out.set(bytes);
  out.set(more, bytes.length);
  return out;
}

test('a view of many new small parts leaves every part\'s entities to be read, a view of a few sends them', async (t) => {
  const { f, page, change } = await openedProject(t, 100, 300);
  await page.session.restoreInPieces(change, async () => {});
  const viewOf = (basis) => f.engine.call('nesting.view', {
    handle: page.layout.handle, basis, outlines: true, pathsLater: true, entitiesLater: 'many', poses: true, boundsLater: true,
  });
  const whole = viewOf(0);
  assert.equal(whole.parts.length + whole.tray.length, 301);
  assert.ok([...whole.parts, ...whole.tray].every((e) => e.entitiesLater === true && !('entities' in e.part)));
  // a new part beside the ones the view has comes with its entities
  page.session.act('add-dxf', { text: rectDxf(f.mf, 30, 20), nestOptions: { rotations: [0] } });
  const since = viewOf(whole.basis);
  const sent = [...since.parts, ...since.tray].filter((e) => typeof e === 'object' && !('posed' in e));
  assert.equal(sent.length, 1);
  assert.ok(Array.isArray(sent[0].part.entities) && !sent[0].entitiesLater);

  // the page's layout reads each part's entities when asked, equal to the engine's
  page.layout.changed();
  const snapshot = JSON.parse(f.engine.callText('session.snapshot', { layout: page.layout.handle }));
  assert.deepEqual(page.layout.parts.map((p) => p.entities), snapshot.parts.map((p) => p.entities));
  assert.deepEqual(page.layout.tray.map((p) => p.entities), snapshot.tray.map((p) => p.entities));
});
