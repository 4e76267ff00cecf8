// The session's actions over a live layout, and its autosave against a
// repository whose writes the test settles by hand.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNestingFacades, rectDxf } = require('./helpers/nesting-facades.js');

// Every write waits until the test settles it; the last settled success is stored.
function handRepository() {
  const writes = [];
  let stored = null;
  return {
    writes,
    stored: () => stored,
    writeDraft(draft) {
      return new Promise((resolve, reject) => {
        writes.push({
          draft,
          ok: () => { stored = draft; resolve(); },
          fail: (message) => reject(new Error(message)),
        });
      });
    },
    readDraft: (tag) => (stored && stored.tag === tag ? stored : null),
  };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

async function fixture(repository) {
  const f = await loadNestingFacades();
  const layout = new f.mf.NestingLayout({ width: 1000, height: 1000 });
  const state = {};
  const statuses = [];
  const errors = [];
  const session = f.sessions.create({
    layout,
    session: state,
    sourceTag: 'current-project',
    repository,
    model: f.model,
    onSaveStatus: (s) => statuses.push(s),
    onSaveError: (e) => errors.push(e.message),
  });
  return { ...f, layout, state, statuses, errors, session, dxf: rectDxf(f.mf, 100, 50) };
}

test('add-dxf takes the bytes of a file as it takes the text, and leaves no drawing open', async (t) => {
  const byText = await fixture(handRepository());
  const byBytes = await fixture(handRepository());
  t.after(() => { byText.layout.free(); byBytes.layout.free(); });
  const open = () => byBytes.engine.call('sheet.dxfOpenCount', {});
  const before = open();
  const args = { count: 2, layerMap: { CUT: 'CUT' }, nestOptions: { rotations: [0] } };
  const bytes = new TextEncoder().encode(byText.dxf);
  assert.deepEqual(byBytes.session.act('add-dxf', { ...args, bytes }), byText.session.act('add-dxf', { ...args, text: byText.dxf }));
  assert.equal(byBytes.layout.serialize(), byText.layout.serialize());
  assert.equal(byBytes.state.history.length, 1);
  // a refused mapping and a file that is not a drawing: nothing changes, nothing stays open
  assert.throws(() => byBytes.session.act('add-dxf', { bytes, layerMap: { CUT: 'BEND' } }), { message: '至少指定一个有几何实体的CUT切割图层' });
  assert.throws(() => byBytes.session.act('add-dxf', { bytes: new Uint8Array([0xff]) }), { message: 'DXF 文本编码与 UTF-8 不符；请核对来源并重新导出' });
  assert.equal(byBytes.state.history.length, 1);
  assert.equal(open(), before);
  // a drawing that is not held is refused with a sentence
  assert.throws(() => byBytes.session.act('add-dxf', { drawing: 999999 }), { message: 'DXF 图纸不存在或已释放' });
});

test('create refuses a missing repository', async () => {
  const { sessions, mf } = await loadNestingFacades();
  assert.throws(() => sessions.create({ layout: new mf.NestingLayout() }), { message: '排版工程仓储未提供' });
});

test('a change takes one step and one write; a change that alters nothing takes neither', async (t) => {
  const repo = handRepository();
  const f = await fixture(repo);
  t.after(() => f.layout.free());
  const ids = f.session.act('add-dxf', { text: f.dxf, count: 2, nestOptions: { rotations: [0] } });
  assert.deepEqual(ids, ['part-1', 'part-2']);
  assert.equal(f.state.history.length, 1);
  assert.equal(repo.writes.length, 1);
  assert.equal(repo.writes[0].draft.parts, 2);
  assert.equal(repo.writes[0].draft.data, f.layout.serialize());
  assert.deepEqual(f.statuses, ['saving']);

  f.session.act('common-edge', { enabled: false });
  // Either copy may take the sheet's left edge.
  const left = f.layout.parts.find((p) => p.transform.dx === 0);
  assert.ok(left);
  f.session.act('move', { id: left.id, dx: -0, dy: left.transform.dy });
  assert.equal(f.state.history.length, 1);
  assert.equal(repo.writes.length, 1);

  f.session.act('move', { id: 'part-2', dx: 300, dy: 600 });
  assert.equal(f.state.history.length, 2);
  assert.equal(repo.writes.length, 2);
  assert.deepEqual(f.layout.parts[1].transform, { angle: 0, mirrorX: false, mirrorY: false, dx: 300, dy: 600 });
});

test('a refused action changes nothing, takes no step and writes nothing', async (t) => {
  const repo = handRepository();
  const f = await fixture(repo);
  t.after(() => f.layout.free());
  f.session.act('add-dxf', { text: f.dxf, count: 2 });
  f.state.autoRan = true;
  f.state.sourceTags.add('tag-a');
  const before = f.session.snapshot();
  const cases = [
    ['move', { id: 'part-1', dx: 50, dy: 0 }, /重叠/],
    ['move', { id: 'part-1', dx: NaN, dy: 0 }, /有限数字/],
    ['gap', { gap: -1 }, /零件间距必须是非负毫米数值/],
    ['add-dxf', { text: f.dxf, nestOptions: { gap: -1 } }, /零件间距/],
    ['add-component', { snapshot: {}, quantity: 1 }, /构件缺少下料图形/],
    ['import-project', { layout: {} }, /排版工程数据无效/],
    ['fly', {}, /未知排版动作：fly/],
  ];
  for (const [type, args, message] of cases) {
    assert.throws(() => f.session.act(type, args), message, type);
    assert.equal(f.session.snapshot(), before, type);
  }
  assert.equal(f.state.history.length, 1);
  assert.equal(repo.writes.length, 1);
  assert.equal(f.state.autoRan, true);
  assert.deepEqual([...f.state.sourceTags], ['tag-a']);
});

test('add-component needs the model', async (t) => {
  const f = await fixture(handRepository());
  t.after(() => f.layout.free());
  const bare = f.sessions.create({ layout: f.layout, session: f.state, sourceTag: 'x', repository: handRepository() });
  assert.throws(() => bare.act('add-component', { snapshot: {}, quantity: 1 }), { message: '构件数据模型未加载' });
});

test('51 changes leave 50 undos, each autosaved', async (t) => {
  const repo = handRepository();
  const f = await fixture(repo);
  t.after(() => f.layout.free());
  for (let g = 1; g <= 51; g += 1) f.session.act('gap', { gap: g });
  assert.equal(f.state.history.length, 50);
  for (let i = 0; i < 50; i += 1) assert.equal(f.session.undo(), true);
  assert.equal(f.session.undo(), false);
  assert.equal(f.layout.gap, 1);
  assert.equal(repo.writes.length, 101);
});

test('undo restores the flags the change altered', async (t) => {
  const f = await fixture(handRepository());
  t.after(() => f.layout.free());
  f.session.act('add-dxf', { text: f.dxf });
  const other = f.mf.NestingLayout.deserialize(f.layout.serialize());
  t.after(() => other.free());
  other.setCutOrder(['part-1']);
  f.session.act('import-project', { layout: other });
  assert.deepEqual(f.layout.cutOrder, ['part-1']);
  assert.equal(f.state.projectImported, true);
  assert.equal(f.state.autoRan, true);
  assert.equal(f.session.undo(), true);
  assert.equal(f.state.projectImported, false);
  assert.equal(f.state.autoRan, false);
  assert.equal(f.layout.cutOrder, null);
});

test('seeded random actions undo back to the starting project text', async (t) => {
  const f = await fixture(handRepository());
  t.after(() => f.layout.free());
  f.session.act('add-dxf', { text: f.dxf, count: 3 });
  f.state.history.length = 0;
  const start = f.layout.serialize();
  let seed = 7;
  const next = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const someId = () => { const all = [...f.layout.parts, ...f.layout.tray]; return all.length ? all[next(all.length)].id : 'none'; };
  for (let i = 0; i < 40; i += 1) {
    const menu = [
      ['move', { id: someId(), dx: next(900), dy: next(900) }],
      ['delete', { id: someId() }],
      ['add-dxf', { text: f.dxf, count: 1 + next(2) }],
      ['gap', { gap: next(3) }],
      ['stock', { stock: { width: 200 + next(800), height: 200 + next(800) } }],
      ['cut-order', { order: next(2) ? null : [someId()] }],
      ['auto', { options: { rotations: [0, 90] } }],
    ];
    const [type, args] = menu[next(menu.length)];
    try { f.session.act(type, args); } catch (_) { /* refusals are part of the walk */ }
  }
  while (f.session.undo()) { /* back to the start */ }
  assert.equal(f.layout.serialize(), start);
});

test('two writes settled in reverse order end in the state of the second', async (t) => {
  const repo = handRepository();
  const f = await fixture(repo);
  t.after(() => f.layout.free());
  f.session.act('add-dxf', { text: f.dxf });
  f.session.act('gap', { gap: 4 });
  repo.writes[1].ok();
  await settle();
  repo.writes[0].fail('disk full');
  await settle();
  assert.equal(f.state.saveState, 'saved');
  assert.deepEqual(f.errors, []);
  assert.deepEqual(f.statuses, ['saving', 'saving', 'saved']);

  f.session.act('gap', { gap: 5 });
  f.session.act('gap', { gap: 6 });
  repo.writes[3].fail('disk full');
  await settle();
  repo.writes[2].ok();
  await settle();
  assert.equal(f.state.saveState, 'failed');
  assert.deepEqual(f.errors, ['disk full']);
});

test('a run of failures reports one error; a success ends the run', async (t) => {
  const repo = handRepository();
  const f = await fixture(repo);
  t.after(() => f.layout.free());
  for (const [gap, outcome] of [[1, 'fail'], [2, 'fail'], [3, 'ok'], [4, 'fail']]) {
    f.session.act('gap', { gap });
    repo.writes[repo.writes.length - 1][outcome]('quota');
    await settle();
  }
  assert.deepEqual(f.errors, ['quota', 'quota']);
  assert.equal(f.state.saveState, 'failed');
  // The same text is written again after a failure: retrying is not skipped.
  f.session.rememberLayout();
  assert.equal(repo.writes.length, 5);
});

test('undo while a write is pending stores the layout, not the undone change', async (t) => {
  const repo = handRepository();
  const f = await fixture(repo);
  t.after(() => f.layout.free());
  f.session.act('add-dxf', { text: f.dxf });
  repo.writes[0].ok();
  await settle();
  f.session.act('move', { id: 'part-1', dx: 200, dy: 100 });
  assert.equal(f.session.undo(), true);
  assert.equal(repo.writes.length, 3, 'the undo is written although it equals what was stored');
  repo.writes[1].ok();
  await settle();
  repo.writes[2].ok();
  await settle();
  assert.equal(repo.stored().data, f.layout.serialize());
  assert.equal(f.state.saveState, 'saved');
  assert.deepEqual(f.session.readLast(), repo.stored());
});

test('an autosave that throws or cannot serialise never fails the action', async (t) => {
  const f = await fixture({
    writeDraft() { throw new Error('storage gone'); },
    readDraft: () => null,
  });
  t.after(() => f.layout.free());
  assert.deepEqual(f.session.act('add-dxf', { text: f.dxf }), ['part-1']);
  assert.equal(f.state.saveState, 'failed');
  assert.deepEqual(f.errors, ['storage gone']);
  assert.equal(f.session.readLast(), null);
});

test('the draft record counts parts, waiting parts and the sheet', async (t) => {
  const repo = handRepository();
  const f = await fixture(repo);
  t.after(() => f.layout.free());
  f.session.act('stock', { stock: { width: 120, height: 60 } });
  f.session.act('add-dxf', { text: f.dxf, count: 3, nestOptions: { rotations: [0] } });
  const draft = repo.writes[repo.writes.length - 1].draft;
  assert.equal(draft.tag, 'current-project');
  assert.equal(draft.parts, 3);
  assert.equal(draft.waiting, 2);
  assert.deepEqual(draft.stock, { width: 120, height: 60 });
  assert.equal(draft.autoRan, true);
  assert.ok(Number.isFinite(draft.at));
  assert.equal(f.layout.tray.length, 2);
});

// The layout's view is read as a change since the last read: after any mix of
// actions and undos it equals a whole read (the snapshot and the placed
// parts, their outlines drawn from their entities), and a move hands back the
// unmoved parts' own objects.
test('the view read since the last one equals a whole read, and keeps unmoved parts', async (t) => {
  const f = await fixture({ writeDraft: () => undefined, readDraft: () => null });
  t.after(() => f.layout.free());
  const whole = () => {
    const s = JSON.parse(f.engine.callText('session.snapshot', { layout: f.layout.handle }));
    const placed = f.engine.call('nesting.placed', { handle: f.layout.handle });
    const own = new Map(s.parts.map((p) => [p.id, p.entities]));
    const outlines = placed.map(({ entities, ...rest }) => Object.assign(rest, {
      pathData: f.engine.call('sheet.svgPathDataList', { entities: own.get(rest.id) }),
    }));
    return { parts: s.parts, tray: s.tray, stock: s.stock, gap: s.gap, machine: s.machine,
      commonEdge: s.commonEdge, cutOrder: s.cutOrder, componentInstances: s.componentInstances, placed, outlines };
  };
  // The outlines' matrices take each part's own points to its placed ones.
  const matricesPlace = (outlines, placed, parts) => {
    const at = (m, p) => ({ x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] });
    const pointsOf = (e) => (e.points || []).concat(e.type === 'ARC' || e.type === 'CIRCLE' ? [{ x: e.x, y: e.y }] : []);
    outlines.forEach((o, i) => {
      const own = parts.find((p) => p.id === o.id).entities.flatMap(pointsOf);
      const there = placed[i].entities.flatMap(pointsOf);
      assert.equal(own.length, there.length);
      own.forEach((p, k) => {
        const q = at(o.matrix, p);
        assert.ok(Math.abs(q.x - there[k].x) < 1e-9 && Math.abs(q.y - there[k].y) < 1e-9, o.id);
      });
    });
  };
  const seen = () => {
    const v = f.layout.view();
    const outlines = f.layout.outlines();
    matricesPlace(outlines, f.layout.placed(), v.parts);
    return { parts: v.parts, tray: v.tray, stock: v.stock, gap: v.gap, machine: v.machine,
      commonEdge: v.commonEdge, cutOrder: v.cutOrder, componentInstances: v.componentInstances,
      placed: f.layout.placed(), outlines: outlines.map(({ matrix, ...rest }) => rest) };
  };
  f.session.act('add-dxf', { text: f.dxf, count: 4, nestOptions: { rotations: [0] } });
  assert.deepEqual(seen(), whole());
  const before = f.layout.view();
  const moved = before.parts[1];
  f.session.act('move', { id: moved.id, dx: 700, dy: 800 });
  const after = f.layout.view();
  assert.deepEqual(seen(), whole());
  assert.equal(after.parts[0], before.parts[0]);
  assert.equal(after.placed[2], before.placed[2]);
  assert.ok(after.placed[1].pathData.length > 0 && !('entities' in after.placed[1]));
  // the moved part keeps its own path data
  assert.equal(after.placed[1].pathData, before.placed[1].pathData);
  assert.notEqual(after.parts[1], moved);
  const steps = [
    ['rotate', { id: 'part-3', angle: 90 }], ['mirror', { id: 'part-4', axis: 'x' }], ['delete', { id: 'part-1' }], ['stock', { stock: { width: 300, height: 300 } }],
    ['gap', { gap: 2 }], ['cut-order', { order: ['part-4', 'part-2'] }],
  ];
  for (const [type, args] of steps) {
    f.session.act(type, args);
    assert.deepEqual(seen(), whole(), type);
  }
  while (f.session.undo()) assert.deepEqual(seen(), whole());
});

// Parts that come from the tray bring no path data in the view: they are
// read a few parts a call, or all at once by the first reader, and equal the
// engine's path data of each part's own entities either way.
test('path data the view leaves out are read in steps or when first asked', async (t) => {
  const f = await fixture({ writeDraft: () => undefined, readDraft: () => null });
  t.after(() => f.layout.free());
  const own = () => {
    const s = JSON.parse(f.engine.callText('session.snapshot', { layout: f.layout.handle }));
    return new Map(s.parts.map((p) => [p.id, f.engine.call('sheet.svgPathDataList', { entities: p.entities })]));
  };
  const shapes = [rectDxf(f.mf, 100, 50), rectDxf(f.mf, 40, 30), rectDxf(f.mf, 70, 20)];
  for (const [readFirst, steps] of [[false, 1], [false, 2], [true, 1]]) {
    f.session.act('stock', { stock: { width: 110, height: 60 } });
    for (const text of shapes) f.session.act('add-dxf', { text, count: 2, nestOptions: { rotations: [0] } });
    f.layout.view();
    f.session.act('stock', { stock: { width: 1000, height: 1000 } });
    for (const p of f.layout.tray.slice()) f.session.act('tray-place', { id: p.id, nestOptions: { rotations: [0] } });
    const placed = f.layout.view().placed;
    assert.equal(f.layout.tray.length, 0);
    const want = own();
    if (readFirst) assert.deepEqual(placed[placed.length - 1].pathData, want.get(placed[placed.length - 1].id));
    let left = f.layout.fillPathData(0);
    assert.ok(readFirst ? left === 0 : left >= 2, 'parts from the tray wait for their path data');
    while (left > 0) {
      const next = f.layout.fillPathData(steps);
      assert.ok(next < left);
      left = next;
    }
    for (const p of placed) assert.deepEqual(p.pathData, want.get(p.id), p.id);
    // one entity list, one array, as the preview compares them
    const byId = new Map(f.layout.view().parts.map((p, i) => [p.id, placed[i]]));
    assert.equal(byId.get(placed[0].id).pathData, placed[0].pathData);
    for (const p of f.layout.parts.slice()) f.session.act('delete', { id: p.id });
  }
});

// The worker's hand-over: a change bringing a new part (its label beyond
// ASCII, with quotes) restores the page's layout to the worker's, bytes for
// bytes; a damaged text is refused with the sentence and changes nothing.
test('a change text from another layout restores this one to it, and a damaged one changes nothing', async (t) => {
  const page = await fixture(handRepository());
  const worker = await fixture(handRepository());
  t.after(() => { page.layout.free(); worker.layout.free(); });
  page.session.act('add-dxf', { text: page.dxf, nestOptions: { rotations: [0] } });
  worker.session.restore(page.session.snapshot());
  const step = worker.session.keepStep();
  worker.session.act('add-dxf', { text: page.dxf, label: '板 "外"\n', nestOptions: { rotations: [0] } });
  const change = worker.session.changeSince(step);
  assert.ok(!JSON.parse(change).parts[0].entities, 'the part the page holds comes without its geometry');
  page.session.restore(change);
  assert.equal(page.layout.serialize(), worker.layout.serialize());

  const before = page.layout.serialize();
  assert.throws(() => page.session.restore(change.slice(0, -1)), { message: '撤销记录已损坏' });
  assert.equal(page.layout.serialize(), before);
});

// The same hand-over with the geometry as numbers: the page's engine comes to
// the state the text brings, and a cut or damaged buffer changes nothing.
test('a change with its geometry as numbers restores as its text does, and a damaged one changes nothing', async (t) => {
  const page = await fixture(handRepository());
  const byText = await fixture(handRepository());
  const worker = await fixture(handRepository());
  t.after(() => { page.layout.free(); byText.layout.free(); worker.layout.free(); });
  page.session.act('add-dxf', { text: page.dxf, nestOptions: { rotations: [0] } });
  byText.session.restore(page.session.snapshot());
  worker.session.restore(page.session.snapshot());
  const step = worker.session.keepStep();
  worker.session.act('add-dxf', { text: page.dxf, label: '板 "外"\n', nestOptions: { rotations: [0] } });
  worker.session.act('mirror', { id: worker.layout.parts[0].id, axis: 'x' });
  const change = worker.session.changeBytesSince(step);
  byText.session.restore(worker.session.changeSince(step));

  const before = page.layout.serialize();
  const damaged = [
    { head: change.head, bytes: change.bytes.slice(0, -8) },
    { head: change.head - 1, bytes: change.bytes },
    { head: change.bytes.length + 1, bytes: change.bytes },
    { head: change.head, bytes: Uint8Array.of(...change.bytes, 0) },
  ];
  for (const d of damaged) {
    assert.throws(() => page.session.restore(d), { message: '撤销记录已损坏' }, `head ${d.head}, ${d.bytes.length} bytes`);
    assert.equal(page.layout.serialize(), before);
  }
  page.session.restore(change);
  assert.equal(page.session.snapshot(), byText.session.snapshot());
  assert.equal(page.layout.serialize(), worker.layout.serialize());
});

// The checking worker's layout follows the page's: the first request brings
// the whole layout, each later one only what changed since the request
// before, both with their geometry as numbers handed over uncopied (a
// stand-in worker restores each as the real one does).
test('the checking worker gets the whole layout once, then only the changes, as numbers, and its layout follows', async (t) => {
  const page = await fixture(handRepository());
  const other = await fixture(handRepository());
  t.after(() => { page.layout.free(); other.layout.free(); });
  other.session.act('add-dxf', { text: other.dxf, count: 3, nestOptions: { rotations: [0] } });
  const { createChecker } = await import('../workspace/nesting-work.js');
  const requests = [];
  const realWorker = globalThis.Worker;
  globalThis.Worker = class {
    postMessage(m, moved) {
      assert.ok(ArrayBuffer.isView(m.snapshot.bytes) && moved.includes(m.snapshot.bytes.buffer), 'the geometry goes as moved bytes');
      requests.push({ since: m.since, length: m.snapshot.bytes.length });
      other.session.restore(m.snapshot);
      setImmediate(() => this.onmessage({ data: { id: m.id, ok: true, checks: JSON.stringify({ id: m.id }) } }));
    }
    terminate() {}
  };
  const checker = createChecker({});
  t.after(() => { checker.dispose(); globalThis.Worker = realWorker; });
  page.session.act('add-dxf', { text: page.dxf, count: 12, nestOptions: { rotations: [0] } });
  for (let i = 0; i < 3; i++) {
    if (i > 0) page.session.act('stock', { stock: { width: 1000 + 10 * i, height: 1000 } });
    const checks = await checker.check(page.session);
    assert.ok(checks && Number.isInteger(checks.id), `check ${i} answered by the worker`);
    assert.equal(other.layout.serialize(), page.layout.serialize(), `the worker's layout after check ${i}`);
  }
  assert.equal(requests[0].since, null);
  for (const r of requests.slice(1)) {
    assert.notEqual(r.since, null);
    assert.ok(r.length < requests[0].length / 2, 'a later request brings only what changed');
  }
});

// The nesting worker gets the layout as the checking worker does, whole and
// as moved numbers, in one message; a stand-in worker restores and acts as
// the real one does. The page takes its answer as one undo step and one
// draft; a stopped "auto" leaves layout, undo steps and draft as they were.
test('the nesting worker gets the layout as moved numbers; its answer is one undo step, a stop changes nothing', async (t) => {
  const drafts = [];
  const page = await fixture({ writeDraft: (d) => { drafts.push(d); }, readDraft: () => null });
  const worker = await fixture({ writeDraft: () => undefined, readDraft: () => null });
  t.after(() => { page.layout.free(); worker.layout.free(); });
  page.session.act('add-dxf', { text: page.dxf, count: 6, nestOptions: { rotations: [0] } });
  page.session.act('stock', { stock: { width: 400, height: 300 } });
  const { createLongWork, WorkStopped } = await import('../workspace/nesting-work.js');
  const messages = [];
  let answering = true;
  const realWorker = globalThis.Worker;
  globalThis.Worker = class {
    postMessage(m, moved) {
      messages.push(m);
      assert.ok(ArrayBuffer.isView(m.snapshot.bytes) && moved.includes(m.snapshot.bytes.buffer), 'the layout goes as moved numbers');
      worker.session.restore(m.snapshot);
      assert.equal(worker.session.snapshot(), page.session.snapshot(), 'the worker\'s layout is the page\'s');
      if (!answering) return;
      const step = worker.session.keepStep();
      const answer = worker.session.act(m.type, m.args);
      const reply = { id: m.id, ok: true, answer, changed: true, checks: 'null', snapshot: worker.session.changeBytesSince(step) };
      setImmediate(() => this.onmessage({ data: reply }));
    }
    terminate() {}
  };
  const work = createLongWork({ session: page.session, onBusy: () => {} });
  t.after(() => { work.dispose(); globalThis.Worker = realWorker; });

  const steps = page.state.history.length;
  const saved = drafts.length;
  const before = page.layout.serialize();
  await work.run('自动排样', 'auto', { options: { rotations: [0, 90] } });
  assert.equal(messages.length, 1, 'one message, no text slices');
  assert.equal(page.layout.serialize(), worker.layout.serialize());
  assert.notEqual(page.layout.serialize(), before);
  assert.equal(page.state.history.length, steps + 1);
  assert.equal(drafts.length, saved + 1);
  page.session.undo();
  assert.equal(page.layout.serialize(), before);

  answering = false;
  const after = page.layout.serialize();
  const stopped = work.run('自动排样', 'auto', { options: { rotations: [0] } });
  await settle();
  work.stop();
  await assert.rejects(stopped, (e) => e instanceof WorkStopped);
  assert.equal(page.layout.serialize(), after);
  assert.equal(page.state.history.length, steps);
  assert.equal(drafts.length, saved + 2, 'the undo\'s draft only');
});

// The nesting worker's session: its steps are the page's to keep, so it
// writes no draft (writing one serialized the whole layout after every action).
test('a session without autosave acts and keeps undo steps, never serializing its layout or writing a draft', async (t) => {
  const f = await loadNestingFacades();
  const layout = new f.mf.NestingLayout({ width: 1000, height: 1000 });
  t.after(() => layout.free());
  const touched = [];
  const view = { handle: layout.handle, changed: () => {}, serialize: () => { touched.push('serialize'); return layout.serialize(); } };
  const repository = { writeDraft: () => { touched.push('writeDraft'); }, writeDraftText: () => { touched.push('writeDraftText'); }, readDraft: () => null };
  const state = {};
  const session = f.sessions.create({ repository, autosave: false, layout: view, session: state, sourceTag: 'worker', model: f.model });
  session.act('add-dxf', { text: rectDxf(f.mf, 100, 50), count: 2, nestOptions: { rotations: [0] } });
  session.act('stock', { stock: { width: 400, height: 300 } });
  assert.equal(state.history.length, 2);
  assert.deepEqual(touched, []);
  assert.equal(state.saveState, undefined);
  assert.ok(session.undo());
  assert.deepEqual(touched, []);
});

// A project chosen in the import stage reaches the worker's session as the file's bytes.
test('import-project takes a project file\'s bytes as the opened layout; a damaged file changes nothing', async (t) => {
  const source = await fixture(handRepository());
  const byLayout = await fixture(handRepository());
  const byBytes = await fixture(handRepository());
  t.after(() => { source.layout.free(); byLayout.layout.free(); byBytes.layout.free(); });
  source.session.act('add-dxf', { text: source.dxf, count: 3, nestOptions: { rotations: [0] } });
  const text = source.layout.serialize();
  const opened = source.mf.NestingLayout.deserialize(text);
  try {
    byLayout.session.act('import-project', { layout: opened });
  } finally {
    opened.free();
  }
  const open = () => byBytes.engine.call('nesting.state', { handle: byBytes.layout.handle }).parts.length;
  byBytes.session.act('import-project', { bytes: new TextEncoder().encode(text) });
  assert.equal(byBytes.layout.serialize(), byLayout.layout.serialize());
  assert.equal(byBytes.state.projectImported, true);
  assert.equal(byBytes.state.history.length, 1);
  const before = byBytes.layout.serialize();
  for (const [bytes, message] of [
    [new TextEncoder().encode(text.slice(0, text.length / 2)), '排版工程不是有效JSON'],
    [new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(text)]), '排版工程不是有效JSON'],
    [new TextEncoder().encode('{"format":"other"}'), '不支持的排版工程格式或版本'],
  ]) {
    assert.throws(() => byBytes.session.act('import-project', { bytes }), { message });
    assert.equal(byBytes.layout.serialize(), before);
    assert.equal(byBytes.state.history.length, 1);
    assert.equal(open(), 3);
  }
});
