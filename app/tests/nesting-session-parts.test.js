// The session's parts driven with a fake engine: the actions' stages, the
// undo steps' bookkeeping and the draft record joined from the pieces the
// engine sends (only what changed after the first).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageModules } = require('./helpers/page-modules.js');

const load = () => loadPageModules(null, ['manufacturing/nesting-session-actions.js', 'manufacturing/nesting-session-draft.js',
  'manufacturing/nesting-session-steps.js']);

// An engine that records each call and answers from `answers[entry]` (a value or a function of the args).
function fakeEngine(answers) {
  const calls = [];
  const answer = (entry, args, extra) => {
    calls.push({ entry, args, extra });
    const a = answers[entry];
    return typeof a === 'function' ? a(args, extra) : a;
  };
  return {
    calls,
    named: (entry) => calls.filter((c) => c.entry === entry),
    call: answer, callExact: answer, callText: answer, callBytes: answer,
    callWithProgress: (entry, args, report) => answer(entry, args, report),
  };
}

function actions(m, engine, { model = {} } = {}) {
  const seen = { changed: 0, history: [], saves: 0, flags: null };
  const layout = { handle: 7, changed: () => { seen.changed += 1; } };
  const a = m.createActions({
    engine, layout, model, flags: () => ({ sourceTags: ['a'], projectImported: false, autoRan: false }),
    takeFlags: (f) => { seen.flags = f; }, pushHistory: (s) => seen.history.push(s), rememberLayout: () => { seen.saves += 1; },
    withDxfDrawing: (bytes, use) => use({ handle: 99 }),
  });
  return { a, seen };
}

test('an action takes the flags, keeps a step and saves only when the layout changed; a refusal changes nothing', async () => {
  const m = await load();
  const newFlags = { sourceTags: ['b'], projectImported: true, autoRan: true };
  let out = { answer: { ok: 1 }, flags: newFlags, step: 3, nest: { lane: 2, rank: [1] } };
  const engine = fakeEngine({ 'session.act': () => { if (out instanceof Error) throw out; return out; } });
  const { a, seen } = actions(m, engine);
  assert.deepEqual(a.actRanked('move', { id: 'p' }), { answer: { ok: 1 }, nest: { lane: 2, rank: [1] } });
  assert.deepEqual(engine.calls[0].args, { layout: 7, flags: { sourceTags: ['a'], projectImported: false, autoRan: false }, type: 'move', args: { id: 'p' } });
  assert.deepEqual([seen.flags, seen.history, seen.saves, seen.changed], [newFlags, [3], 1, 1]);

  out = { answer: 'same', flags: newFlags, step: null };
  assert.equal(a.act('select', {}), 'same');
  assert.deepEqual([seen.history, seen.saves, seen.changed], [[3], 1, 2]);

  out = new Error('零件超出板材');
  seen.flags = null;
  assert.throws(() => a.act('move', {}), { message: '零件超出板材' });
  assert.deepEqual([seen.flags, seen.history, seen.saves, seen.changed], [null, [3], 1, 3], 'the view still hears of the attempt');

  // a progress report that throws does not fail the action
  out = { answer: 'nested', flags: newFlags, step: 4 };
  const progressEngine = fakeEngine({ 'session.act': (args, report) => { report(0.5); return out; } });
  assert.equal(actions(m, progressEngine).a.act('auto', {}, () => { throw new Error('view gone'); }), 'nested');
});

test('set ids are drawn once per request and kept when given; a drawing or project brought as bytes is named by handle', async () => {
  const m = await load();
  const engine = fakeEngine({
    'session.act': { answer: null, flags: { sourceTags: [], projectImported: false, autoRan: false }, step: null },
    'nesting.deserializeBytes': { handle: 41 },
  });
  const { a } = actions(m, engine);
  a.act('add-component', { quantity: 3 });
  const ids = engine.calls[0].args.args.instanceIds;
  assert.equal(new Set(ids).size, 3);
  const given = m.withSetIds('batch', { options: { count: 2 }, instanceIds: ['x'] });
  assert.deepEqual(given.instanceIds, ['x']);
  for (const [type, args, n] of [['batch', { options: { count: 2 } }, 2], ['add-component', { quantity: 51 }, 0], ['add-component', { quantity: 1.5 }, 0]]) {
    assert.equal(m.withSetIds(type, args).instanceIds.length, n, JSON.stringify(args));
  }
  assert.throws(() => actions(m, engine, { model: null }).a.act('add-component', { quantity: 1 }), { message: '构件数据模型未加载' });

  a.act('add-dxf', { bytes: new Uint8Array([1]), count: 2 });
  assert.deepEqual(engine.named('session.act').at(-1).args.args, { count: 2, drawing: 99 });
  a.act('import-project', { bytes: new Uint8Array([1]) });
  assert.deepEqual(engine.named('session.act').at(-1).args.args, { layout: { handle: 41 } });
  assert.deepEqual(engine.named('nesting.free').map((c) => c.args), [{ handle: 41 }], 'the project read for the action is let go');

  for (const [lanes, want] of [[{ count: 4 }, 4], [{ count: 0 }, 1], [() => { throw new Error('no lanes'); }, 1]]) {
    assert.equal(actions(m, fakeEngine({ 'nesting.autoNestLanes': lanes })).a.laneCount({}), want);
  }
});

test('undo steps beyond the newest fifty are let go, the engine told only of its numbered ones', async () => {
  const m = await load();
  const engine = fakeEngine({});
  const state = { history: [] };
  m.pushHistory(engine, state, 'snapshot text');
  for (let n = 1; n <= m.MAX_UNDO_STEPS; n += 1) m.pushHistory(engine, state, n);
  assert.equal(state.history[0], 1);
  assert.deepEqual(engine.calls, [], 'a snapshot text is simply dropped');
  m.pushHistory(engine, state, 'later');
  assert.equal(state.history.length, m.MAX_UNDO_STEPS);
  assert.deepEqual(engine.calls.map((c) => [c.entry, c.args]), [['session.dropSteps', { steps: [1] }]]);

  // each kind of step restores through its own entry
  const head = new Uint8Array(3);
  const cases = [
    [5, 'session.restore', { layout: 2, step: 5 }],
    ['{"a":"é"}', 'session.restoreText', { layout: 2 }, new TextEncoder().encode('{"a":"é"}')],
    [{ head: 3, bytes: head }, 'session.restoreChange', { layout: 2, head: 3 }, head],
  ];
  for (const [step, entry, args, extra] of cases) {
    const e = fakeEngine({});
    m.restoreStep(e, 2, step);
    assert.deepEqual([e.calls[0].entry, e.calls[0].args, e.calls[0].extra], [entry, args, extra]);
  }
});

// The engine's draft pieces: the line, then the texts it sends, as session.draftPieces answers.
const piecesAnswer = (pieces, sent) => JSON.stringify({ end: ']}', head: ',"data":[', pieces, sent: sent.map(([n, t]) => [n, t.length]) })
  + '\n' + sent.map(([, t]) => t).join('');

test('the draft record is joined from the pieces, the engine sending only texts it was not told the page has', async () => {
  const m = await load();
  const answers = [piecesAnswer([1, ',', 2], [[1, '"one"'], [2, '"two"']]), piecesAnswer([1, ',', 3], [[3, '"thrée"']]),
    piecesAnswer([1, ',', 3], [])];
  const engine = fakeEngine({ 'session.draftPieces': () => answers.shift(), 'session.takeDraftTexts': [['w', 5, 6]] });
  const written = [];
  const state = { lastSaved: null, pendingSignature: null, saveRevision: 0, saveFailed: false, autoRan: false };
  const statuses = [];
  const saver = m.createDraftSaver(state, {
    engine, layout: { handle: 1 }, tag: 'cur', flags: () => ({}), autosaves: true,
    repository: { writeDraftText: (tag, text) => { written.push(text()); } },
    onSaveStatus: (s) => statuses.push(s), onSaveError: () => assert.fail('no error'),
  });
  saver.rememberLayout();
  saver.rememberLayout();
  // the record is valid JSON holding every text, old and new
  const records = written.map((t) => JSON.parse(t));
  assert.deepEqual(records.map((r) => [r.tag, r.data]), [['cur', ['one', 'two']], ['cur', ['one', 'thrée']]]);
  assert.deepEqual(engine.named('session.draftPieces').map((c) => c.args.have), [{}, { 1: 5, 2: 5 }]);
  // the same pieces again: already saved, nothing written
  saver.rememberLayout();
  assert.equal(written.length, 2);
  assert.deepEqual(statuses, ['saving', 'saved', 'saving', 'saved']);

  // texts a worker sent as bytes: taken only when they add up
  // [id, entities length, dxf length, entities bytes, dxf bytes]: a length counts characters, not bytes
  const line = JSON.stringify([['w', 3, 4, 3, 5]]);
  saver.takeDraftTexts(new TextEncoder().encode(line + '\n"a""bé"x'));
  assert.equal(engine.named('session.takeDraftTexts').length, 0, 'a byte too many');
  saver.takeDraftTexts(new TextEncoder().encode(line + '\n"a""bé"'));
  assert.equal(engine.named('session.takeDraftTexts').length, 1);
  answers.push(piecesAnswer([5, ',', 6], []));
  saver.rememberLayout();
  assert.deepEqual(JSON.parse(written.at(-1)).data, ['a', 'bé']);
  assert.deepEqual(engine.named('session.draftPieces').at(-1).args.have, { 1: 5, 3: 7, 5: 3, 6: 4 });
});
