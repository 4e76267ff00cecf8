// A nesting split over several workers, one share of the engine's lanes
// each, against one engine running every lane: the same layout, one undo
// step; a stop or a failing worker leaves the layout to the page as before.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNestingFacades, rectDxf } = require('./helpers/nesting-facades.js');

const NO_DRAFTS = { writeDraft: () => undefined, readDraft: () => null };
const settle = () => new Promise((resolve) => setImmediate(resolve));

async function sessionOver(f, repository) {
  const layout = new f.mf.NestingLayout({ width: 400, height: 300 });
  const state = {};
  const session = f.sessions.create({ layout, session: state, sourceTag: 'current-project', repository, model: f.model });
  return { layout, state, session };
}

// A page holding parts of several sizes, each its own shape, so the lanes' layouts differ.
async function pageFixture(t) {
  const f = await loadNestingFacades();
  const drafts = [];
  const page = await sessionOver(f, { writeDraft: (d) => { drafts.push(d); }, readDraft: () => null });
  const made = [];
  t.after(() => { page.layout.free(); for (const m of made) m.layout.free(); });
  for (const [w, h, count] of [[90, 40, 3], [60, 55, 2], [120, 25, 2], [35, 35, 4], [70, 20, 3]]) {
    page.session.act('add-dxf', { text: rectDxf(f.mf, w, h), count });
  }
  page.session.act('stock', { stock: { width: 260, height: 400 } });
  const another = async () => {
    const s = await sessionOver(f, NO_DRAFTS);
    made.push(s);
    return s;
  };
  return { f, page, drafts, another };
}

const nestOptionsIn = (m) => (m.type === 'auto' ? m.args.options : m.args.nestOptions) || {};

// Stand-ins for the nesting worker: each acts on a layout of its own as
// nesting-worker.js does and answers as it does. behave(i, m) may answer
// instead: 'silent' (no answer yet), 'crash' (the worker fails), 'unreadable'
// (its answer cannot be read on the page) or a refusal text.
function installWorkers(t, another, behave) {
  const made = [];
  const realWorker = globalThis.Worker;
  const realFrame = globalThis.requestAnimationFrame;
  globalThis.requestAnimationFrame = (fn) => setImmediate(fn);
  globalThis.Worker = class {
    constructor() {
      this.index = made.length;
      this.messages = [];
      this.held = null;
      this.terminated = false;
      made.push(this);
    }

    async postMessage(m) {
      this.messages.push(m);
      const how = behave ? behave(this.index, m) : null;
      if (how === 'crash') return setImmediate(() => this.onerror({ preventDefault() {}, message: 'engine aborted' }));
      if (how === 'unreadable') return setImmediate(() => this.onmessageerror({}));
      if (typeof how === 'string' && how !== 'silent') return setImmediate(() => this.onmessage({ data: { id: m.id, ok: false, message: how } }));
      const s = await another();
      s.session.restore(m.snapshot);
      const step = s.session.keepStep();
      let reply;
      try {
        const report = (p) => this.onmessage({ data: { id: m.id, progress: { placed: p.placed, total: p.total } } });
        const { answer, nest } = s.session.actRanked(m.type, m.args, report);
        reply = { id: m.id, ok: true, answer, nest, changed: true, checks: 'null', snapshot: s.session.changeBytesSince(step) };
      } catch (e) {
        reply = { id: m.id, ok: false, message: e.message };
      }
      this.layout = s.layout.serialize();
      if (how === 'silent') this.held = reply;
      else setImmediate(() => this.onmessage({ data: reply }));
    }

    terminate() { this.terminated = true; }
  };
  t.after(() => { globalThis.Worker = realWorker; globalThis.requestAnimationFrame = realFrame; });
  return made;
}

// The layout one engine makes running every lane of the action.
async function allLanes(fx, type, args) {
  const s = await fx.another();
  s.session.restore(fx.page.session.snapshot());
  const { nest } = s.session.actRanked(type, args);
  return { layout: s.layout.serialize(), nest };
}

// A small budget: each lane a short search, so the lanes' layouts still differ.
const AUTO = { options: { gap: 2, rotations: [0, 90], budgetMs: 40 } };

test('the lanes\' workers each run the lanes k mod W = w of the page\'s layout; the best rank is the one undo step, equal to one engine running all lanes', async (t) => {
  const fx = await pageFixture(t);
  const { createLongWork } = await import('../workspace/nesting-work.js');
  const count = fx.page.session.laneCount(AUTO.options);
  assert.ok(count > 1, 'the engine splits this request into lanes');
  const want = await allLanes(fx, 'auto', AUTO);
  const made = installWorkers(t, fx.another);
  const busy = [];
  const work = createLongWork({ session: fx.page.session, onBusy: (b) => busy.push(b && { placed: b.placed, total: b.total }), workers: 4 });
  t.after(() => work.dispose());
  const steps = fx.page.state.history.length;
  const before = fx.page.layout.serialize();

  const answer = await work.run('自动排版', 'auto', AUTO, 14);
  assert.equal(made.length, Math.min(4, count));
  made.forEach((w, i) => {
    const lanes = nestOptionsIn(w.messages[0]).lanes;
    assert.deepEqual(lanes, Array.from({ length: count }, (_, k) => k).filter((k) => k % made.length === i));
  });
  assert.equal(fx.page.layout.serialize(), want.layout);
  assert.ok(made.some((w) => w.layout !== want.layout), 'the lanes\' layouts differ, so the pick decides');
  assert.equal(answer.lane, want.nest.lane);
  assert.deepEqual(answer.rank, want.nest.rank);
  assert.equal(fx.page.state.history.length, steps + 1);
  assert.ok(busy.some((b) => b && b.placed > 0 && b.placed <= b.total), 'progress was shown');
  fx.page.session.undo();
  assert.equal(fx.page.layout.serialize(), before);

  // Warm workers take the next nesting; a non-nesting action goes to the first alone.
  await work.run('排版优化', 'optimize', { tolerance: 1, enableCommonEdge: true }, 14);
  assert.equal(made.length, Math.min(4, count));
  assert.deepEqual(made.map((w) => w.messages.length), made.map((_, i) => (i === 0 ? 2 : 1)));
});

test('a refusal in one lane\'s worker runs the action once more whole in the first; a refusal there is the action\'s', async (t) => {
  const fx = await pageFixture(t);
  const { createLongWork } = await import('../workspace/nesting-work.js');
  const want = await allLanes(fx, 'auto', AUTO);
  const made = installWorkers(t, fx.another, (i, m) => (nestOptionsIn(m).lanes && i === 1 ? '分路不对' : null));
  const work = createLongWork({ session: fx.page.session, onBusy: () => {}, workers: 2 });
  t.after(() => work.dispose());
  await work.run('自动排版', 'auto', AUTO, 14);
  assert.equal(fx.page.layout.serialize(), want.layout);
  const last = made[0].messages[made[0].messages.length - 1];
  assert.equal(nestOptionsIn(last).lanes, undefined, 'the retry runs every lane');

  const before = fx.page.layout.serialize();
  const steps = fx.page.state.history.length;
  await assert.rejects(work.run('自动排版', 'auto', { stock: { width: -1, height: 5 }, options: AUTO.options }, 14),
    /板材宽和高都要大于 0/);
  assert.equal(fx.page.layout.serialize(), before);
  assert.equal(fx.page.state.history.length, steps);
});

test('a stop with lanes running leaves the layout, undo steps and draft as they were, and no late answer lands', async (t) => {
  const fx = await pageFixture(t);
  const { createLongWork, WorkStopped } = await import('../workspace/nesting-work.js');
  const made = installWorkers(t, fx.another, () => 'silent');
  const work = createLongWork({ session: fx.page.session, onBusy: () => {}, workers: 3 });
  t.after(() => work.dispose());
  const before = fx.page.layout.serialize();
  const steps = fx.page.state.history.length;
  const drafts = fx.drafts.length;

  const running = work.run('自动排版', 'auto', AUTO, 14);
  while (made.length < 3 || made.some((w) => !w.held)) await settle();
  work.stop();
  await assert.rejects(running, (e) => e instanceof WorkStopped);
  assert.ok(made.every((w) => w.terminated), 'every lane\'s worker ended');
  for (const w of made) w.onmessage({ data: w.held });
  await settle();
  assert.equal(work.busy(), false);
  assert.equal(fx.page.layout.serialize(), before);
  assert.equal(fx.page.state.history.length, steps);
  assert.equal(fx.drafts.length, drafts);
});

for (const how of ['crash', 'unreadable']) {
  test(`a lane's worker that fails (${how}) leaves the whole action to the page, all lanes, one undo step`, async (t) => {
    const fx = await pageFixture(t);
    const { createLongWork } = await import('../workspace/nesting-work.js');
    const want = await allLanes(fx, 'auto', AUTO);
    const made = installWorkers(t, fx.another, (i) => (i === 1 ? how : null));
    const work = createLongWork({ session: fx.page.session, onBusy: () => {}, workers: 2 });
    t.after(() => work.dispose());
    const steps = fx.page.state.history.length;
    await work.run('自动排版', 'auto', AUTO, 14);
    assert.equal(fx.page.layout.serialize(), want.layout);
    assert.equal(fx.page.state.history.length, steps + 1);
    assert.ok(made.every((w) => w.terminated));
    // The page keeps the work from then on.
    await work.run('自动排版', 'auto', AUTO, 14);
    assert.equal(made.length, 2);
  });
}

// A lane's worker that never answers (its engine never ready, or stuck):
// once the others answered it is ended and the action runs whole in a
// worker that answered, the layout the one all lanes make, one undo step.
for (const silent of [0, 2]) {
  test(`a lane's worker that never answers (worker ${silent} of 3) is ended, and the action runs whole in one that answered`, async (t) => {
    const fx = await pageFixture(t);
    const { createLongWork } = await import('../workspace/nesting-work.js');
    const want = await allLanes(fx, 'auto', AUTO);
    const made = installWorkers(t, fx.another, (i, m) => (i === silent && nestOptionsIn(m).lanes ? 'silent' : null));
    const busy = [];
    const work = createLongWork({ session: fx.page.session, onBusy: (b) => busy.push(b), workers: 3, lateLaneMs: 30 });
    t.after(() => work.dispose());
    const steps = fx.page.state.history.length;
    await work.run('自动排版', 'auto', AUTO, 14);
    assert.equal(fx.page.layout.serialize(), want.layout);
    assert.equal(fx.page.state.history.length, steps + 1);
    assert.equal(made[silent].terminated, true, 'the silent lane ended');
    const reruns = made.filter((w) => w.messages.length === 2);
    assert.equal(reruns.length, 1);
    assert.equal(reruns[0].terminated, false);
    assert.equal(nestOptionsIn(reruns[0].messages[1]).lanes, undefined, 'the rerun runs every lane');
    assert.equal(busy[busy.length - 1], null, 'the busy line ended');
    // Its late answer lands nowhere; the next nesting starts a new worker in its place.
    made[silent].onmessage({ data: made[silent].held });
    await settle();
    assert.equal(fx.page.state.history.length, steps + 1);
    await work.run('自动排版', 'auto', AUTO, 14);
    assert.equal(made.length, 4);
    assert.equal(fx.page.layout.serialize(), want.layout);
  });
}

test('the better nest has the smaller rank read left to right, ties going to the lower lane', async () => {
  const { compareNests, winnerOf } = await import('../workspace/nesting-lanes.js');
  const cases = [
    // [ranks of the workers' answers as [lane, rank]], winning index
    [[[0, [0, 500, 3]], [1, [0, 499, 9]]], 1],
    [[[0, [1, 100]], [1, [0, 900]]], 1],
    [[[2, [0, 500, 3]], [1, [0, 500, 3]], [0, [0, 500, 4]]], 1],
    [[[0, [0, 500, 3]], [3, [0, 500, 3]]], 0],
    [[[5, [0, -1]], [0, [0, -2]]], 1],
  ];
  for (const [nests, want] of cases) {
    const answers = nests.map(([lane, rank]) => ({ nest: { lane, rank } }));
    assert.equal(winnerOf(answers), want, JSON.stringify(nests));
  }
  assert.ok(compareNests({ lane: 1, rank: [2] }, { lane: 0, rank: [3] }) < 0);
  // An answer that does not say how it ranks makes no winner.
  for (const bad of [null, { lane: 0 }, { lane: 0, rank: [NaN] }, { lane: 0.5, rank: [1] }, { lane: 0, rank: ['1'] }]) {
    assert.equal(winnerOf([{ nest: { lane: 1, rank: [1] } }, { nest: bad }]), -1, JSON.stringify(bad));
  }
});

test('only a nesting splits, and not one that brings a large drawing each worker would have to read', async (t) => {
  const fx = await pageFixture(t);
  const { createLongWork } = await import('../workspace/nesting-work.js');
  const nest = AUTO.options;
  const cases = [
    ['auto', AUTO, 3],
    ['add-dxf', { bytes: new Uint8Array(1000), nestOptions: nest }, 3],
    ['add-dxf', { bytes: new Uint8Array(9 * 1024 * 1024), nestOptions: nest }, 1],
    ['add-dxf', { text: 'x'.repeat(9 * 1024 * 1024), nestOptions: nest }, 1],
    ['add-dxf', { bytes: new Uint8Array(1000) }, 1],
    ['optimize', { tolerance: 1 }, 1],
  ];
  // Every worker refuses at once: what counts is who was asked.
  const made = installWorkers(t, fx.another, () => '不做');
  for (const [type, args, workers] of cases) {
    made.length = 0;
    const work = createLongWork({ session: fx.page.session, onBusy: () => {}, workers: 3 });
    await assert.rejects(work.run('测试', type, args, 14), /不做/);
    work.dispose();
    assert.equal(made.length, workers, type + ' ' + JSON.stringify(Object.keys(args)));
  }
});
