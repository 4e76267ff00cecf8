// The nesting panel's page work in Chromium at 50, 200 and 500 parts: the
// longest page task while "auto" nests in the worker, a select tap, one drag
// step, and a move with its autosave. Prints figures and ratios to the aims
// at 200 parts (100, 50, 16, 50 ms); asserts nothing. The draft's commit
// and read-back after a move run in later tasks: their longest is printed too.
// Usage: node engine/bench/nesting-page-bench.js   (after make build)
// NEST_BENCH_SIZES=500 runs only that size (several: "200,500").
// NEST_BENCH_PROFILE=<folder> also writes a CPU profile of the nesting and
// of the move at each size there (open in Chromium's developer tools).
// NEST_BENCH_CPU=1 also prints each figure's longest task in thread CPU
// time (from a trace), which a loaded machine stretches far less, and every
// page task over 16 ms CPU from the click on "auto" on, named by what it
// is (the click, the worker's answer, the view read, the render...) from a
// CPU profile taken beside the trace (its sampling adds a little to each).
// NEST_BENCH_TASKS=1 also lists every long task while nesting (start from
// the click on "auto", and duration, in ms).
// NEST_BENCH_APP=<folder> serves that copy of app/ instead (an earlier
// build kept aside, to pair before and after in the same minute).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { serve } = require('../../config/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');
const { standInJob, CLI } = require('../../e2e/nesting-jobs.js');

const ROOT = path.join(__dirname, '..', '..');
const AIMS = { nesting: 100, select: 50, drag: 16, move: 50 };

function dispatchPointer(type, el, x, y) {
  el.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, pointerId: 1, isPrimary: true }));
}

const SIZES = (process.env.NEST_BENCH_SIZES || '50,200,500').split(',').map(Number);
const PROFILE_DIR = process.env.NEST_BENCH_PROFILE || '';
const LIST_TASKS = Boolean(process.env.NEST_BENCH_TASKS);
const CPU = Boolean(process.env.NEST_BENCH_CPU);
// NEST_BENCH_TRACE=<folder> (with NEST_BENCH_CPU) also writes each trace there, with the
// rendering steps inside the tasks (open in Chromium's performance panel).
const TRACE_DIR = process.env.NEST_BENCH_TRACE || '';
let traceCount = 0;

// The page's main-thread tasks while fn runs, from a trace: [{start, wall, cpu}]
// in ms, start on the trace's clock. Empty unless NEST_BENCH_CPU is set.
async function traced(page, fn) {
  if (!CPU) return { value: await fn(), tasks: [] };
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => { for (const x of e.value) events.push(x); });
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  const categories = ['toplevel', '__metadata'].concat(TRACE_DIR ? ['devtools.timeline', 'blink'] : []);
  await cdp.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: { includedCategories: categories } });
  let value;
  try {
    value = await fn();
  } finally {
    await cdp.send('Tracing.end');
    await complete;
    await cdp.detach();
  }
  if (TRACE_DIR) {
    fs.mkdirSync(TRACE_DIR, { recursive: true });
    fs.writeFileSync(path.join(TRACE_DIR, `trace-${++traceCount}.json`), JSON.stringify({ traceEvents: events }));
  }
  const main = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain')
    .map((e) => e.pid + ':' + e.tid));
  const tasks = events.filter((e) => e.ph === 'X' && /RunTask$/.test(e.name) && main.has(e.pid + ':' + e.tid))
    .map((e) => ({ start: e.ts / 1000, wall: e.dur / 1000, cpu: (e.tdur || 0) / 1000 }));
  return { value, tasks };
}
const longest = (tasks, key) => Math.max(0, ...tasks.map((t) => t[key]));

// A CPU profile of what fn runs, sampled every half millisecond, kept in
// memory: {value, profile}. Its clock is the trace's.
async function sampled(page, fn) {
  if (!CPU) return { value: await fn(), profile: null };
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
  await cdp.send('Profiler.start');
  let value;
  let profile = null;
  try {
    value = await fn();
  } finally {
    ({ profile } = await cdp.send('Profiler.stop'));
    await cdp.detach();
  }
  return { value, profile };
}

// What a page task is, by the page's functions its samples ran under, first
// match in this order. A task mostly without page code is the browser's own
// rendering of what the tasks before it changed (style, layout, paint).
const TASK_KINDS = [
  ['click', 'performNestingAction@nesting-actions.js'],
  ['worker answer', 'worker.onmessage@nesting-work.js', 'keepStep@nesting-session.js', 'restore@nesting-session.js'],
  ['autosave', 'rememberLayout@nesting-session-draft.js'],
  ['view read', 'readView@sheet-manufacturing.js'],
  ['outline bounds', 'fillBounds@sheet-manufacturing.js'],
  ['path data', 'fillPathData@sheet-manufacturing.js'],
  ['checks warmed', 'warmChecks@sheet-manufacturing.js'],
  ['drawing written', 'writePreview@nesting-view-drawing.js'],
  ['drawing parsed', 'parsePreview@nesting-view-drawing.js', 'parsePreviewGroups@nesting-view-drawing.js'],
  ['cut-order rows written', 'moreRows@nesting-view-order.js'],
  ['cut-order rows parsed', 'parseOrderRows@nesting-view-order.js'],
  ['render', 'render@nesting-view.js'],
  ['prepare', 'prepare@nesting-view-loading.js'],
  ['cut numbers', 'numbersLayer@nesting-view-numbers.js'],
];

function sampleStacks(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const nameOf = (n) => n.callFrame.functionName + '@' + n.callFrame.url.split('/').pop();
  const stackOf = new Map();
  const stack = (id) => {
    if (!stackOf.has(id)) {
      const names = new Set();
      for (let at = id; at !== undefined; at = parent.get(at)) names.add(nameOf(byId.get(at)));
      stackOf.set(id, names);
    }
    return stackOf.get(id);
  };
  let t = profile.startTime;
  return profile.samples.map((id, i) => {
    t += profile.timeDeltas[i];
    return { at: t, names: stack(id) };
  });
}

// Tasks [{start, wall, cpu}] (ms) named by the samples that fall in them.
function namedTasks(tasks, profile) {
  const samples = sampleStacks(profile);
  // "fn@file" matches a function of that file whose name ends so ("worker.onmessage")
  const matches = (n, name) => {
    const [fn, file] = name.split('@');
    const [nFn, nFile] = n.split('@');
    return nFile === file && nFn.endsWith(fn);
  };
  const ran = (inside, names) => inside.some((s) => [...s.names].some((n) => names.some((name) => matches(n, name))));
  return tasks.map((task) => {
    const inside = samples.filter((s) => s.at >= task.start * 1000 && s.at <= (task.start + task.wall) * 1000);
    const kind = TASK_KINDS.find(([, ...names]) => ran(inside, names));
    // a task that is mostly the browser's own work is rendering, whatever short callback began it
    const pageCode = inside.filter((s) => [...s.names].some((n) => /\.js$/.test(n))).length > inside.length / 4;
    return Object.assign({ kind: kind ? kind[0] : (pageCode ? 'other page code' : 'rendering') }, task);
  });
}

// The longest task of each kind, "kind cpu/wall", kinds in the table's order.
function longestByKind(named) {
  const most = new Map();
  for (const t of named) if (!most.has(t.kind) || most.get(t.kind).cpu < t.cpu) most.set(t.kind, t);
  const order = TASK_KINDS.map(([kind]) => kind).concat(['other page code', 'rendering']);
  return order.filter((k) => most.has(k)).map((k) => `${k} ${most.get(k).cpu.toFixed(1)}/${most.get(k).wall.toFixed(1)}`).join(', ');
}

// "kind cpu/wall" for every task over 16 ms CPU, in order from the first.
function taskList(named) {
  const t0 = named.length ? named[0].start : 0;
  return named.filter((t) => t.cpu > 16)
    .map((t) => `${t.kind} ${t.cpu.toFixed(0)}/${t.wall.toFixed(0)} @${(t.start - t0).toFixed(0)}`).join(', ');
}

// A CPU profile of what fn runs, when asked for.
async function profiled(page, name, fn) {
  if (!PROFILE_DIR) return fn();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  try {
    return await fn();
  } finally {
    const { profile } = await cdp.send('Profiler.stop');
    fs.mkdirSync(PROFILE_DIR, { recursive: true });
    fs.writeFileSync(path.join(PROFILE_DIR, name + '.cpuprofile'), JSON.stringify(profile));
    await cdp.detach();
  }
}

async function measure(page, project, n) {
  await page.evaluate((text) => { window.__projectText = text; }, project);
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
  await page.click('#nestbtn');
  // a later size finds the earlier one's draft
  await page.waitForSelector('[data-nestlayer], [data-start="new"]');
  if (await page.isVisible('[data-start="new"]')) await page.click('[data-start="new"]');
  await page.waitForSelector('[data-nestlayer]');
  await page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'));
  // open the project through the import stage's chooser
  await page.evaluate(() => {
    const input = document.querySelector('[data-project-file]');
    const dt = new DataTransfer();
    dt.items.add(new File([window.__projectText], 'p.json', { type: 'application/json' }));
    input.files = dt.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true, null, { timeout: 300000 });
  // The profiler's start is a long page task of its own: the trace begins after it.
  const { value: nested, profile: nestProfile } = await profiled(page, `nesting-${n}`, () => sampled(page, () => traced(page, async () => {
    await page.evaluate(() => {
      window.__long = [];
      window.__autoAt = performance.now();
      new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__long.push(e); })
        .observe({ type: 'longtask' });
      // "auto" as the fullscreen toolbar sends it
      const b = document.createElement('button');
      b.setAttribute('data-nest', 'auto');
      document.querySelector('[data-stage="material"]').appendChild(b);
      b.click();
    });
    await page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'), null, { timeout: 300000 });
    // the work after the answer runs in later tasks
    await page.waitForTimeout(300);
  })));
  const nesting = await page.evaluate(() => Math.max(0, ...window.__long.map((e) => e.duration)));
  if (LIST_TASKS && CPU) {
    const t0 = nested.tasks.length ? nested.tasks[0].start : 0;
    console.log(`${n} parts, tasks over 20 ms CPU while nesting (start+wall/cpu): ` + nested.tasks.filter((t) => t.cpu > 20)
      .map((t) => `${(t.start - t0).toFixed(0)}+${t.wall.toFixed(0)}/${t.cpu.toFixed(0)}`).join(' '));
  } else if (LIST_TASKS) {
    const tasks = await page.evaluate(() => window.__long.map((e) => [e.startTime, e.duration]));
    console.log(`${n} parts, long tasks while nesting: ` + tasks.map(([at, d]) => `${at.toFixed(0)}+${d.toFixed(0)}`).join(' '));
  }
  const tapped = await traced(page, () => page.evaluate(tapPart, dispatchPointer.toString()));
  const select = tapped.value;
  // past the double-tap window, so the move below is not read as a second tap
  await page.waitForTimeout(500);
  await page.evaluate(() => { window.__long = []; });
  const { value: r, tasks: moveTasks } = await profiled(page, `move-${n}`, () => traced(page, async () => {
    const moved = await page.evaluate(dragPart, dispatchPointer.toString());
    if (!moved) throw new Error('no free spot to move a part to');
    // the draft's commit and read-back run in later tasks
    await page.waitForFunction(() => __modules.NEST_SESSION.saveState === 'saved');
    await page.waitForTimeout(300);
    return moved;
  }));
  // Only tasks begun after the drop: the one that searched for a free spot
  // and made the move is the bench's own, and timed above.
  r.afterMove = await page.evaluate((end) => Math.max(0, ...window.__long.filter((e) => e.startTime >= end).map((e) => e.duration)), r.end);
  // the move's own task is the longest: it holds the bench's search for a free spot
  const later = moveTasks.slice().sort((a, b) => b.wall - a.wall).slice(1);
  r.cpu = { nesting: longest(nested.tasks, 'cpu'), select: longest(tapped.tasks, 'cpu'), afterMove: longest(later, 'cpu') };
  r.named = nestProfile ? namedTasks(nested.tasks, nestProfile) : [];
  return Object.assign({ nesting, select }, r);
}

// Browser side: one tap on the first drawn part.
function tapPart(fn) {
  const dispatch = new Function('return ' + fn)();
  const preview = document.querySelector('[data-nest-preview]');
  const g = preview.querySelector('[data-part-index="0"]');
  const r = g.getBoundingClientRect();
  const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
  const t0 = performance.now();
  dispatch('pointerdown', g.querySelector('path'), x, y);
  dispatch('pointerup', preview, x, y);
  return performance.now() - t0;
}

// Browser side: a drag of one part to a spot the layout accepts (found
// through the layout's own check first), timing one drag step and the drop;
// the drag step is the longer of that one and the page's first.
function dragPart(fn) {
  const dispatch = new Function('return ' + fn)();
  const preview = document.querySelector('[data-nest-preview]');
  const layout = __modules.NEST_SESSION.layout;
  const placed = layout.outlines();
  const flip = preview.querySelector('[data-flip]');
  const m = flip.getScreenCTM();
  const toSheet = (x, y) => new DOMPoint(x, y).matrixTransform(m.inverse());
  // The first drag step the page takes (the search below checks places
  // first, which would ready what a drag step checks against), then let go.
  const first = preview.querySelector('[data-part-index="0"]');
  const fr = first.getBoundingClientRect();
  const [fx, fy] = [fr.left + fr.width / 2, fr.top + fr.height / 2];
  dispatch('pointerdown', first.querySelector('path'), fx, fy);
  const t1 = performance.now();
  dispatch('pointermove', preview, fx + 12, fy);
  const firstDrag = performance.now() - t1;
  preview.dispatchEvent(new PointerEvent('pointercancel', { bubbles: true, pointerId: 1, isPrimary: true }));
  const offsets = [];
  for (const d of [12, 20, 40, 80]) offsets.push([d, 0], [-d, 0], [0, d], [0, -d]);
  for (let i = 0; i < Math.min(placed.length, 40); i++) {
    const g = preview.querySelector('[data-part-index="' + i + '"]');
    const r = g.getBoundingClientRect();
    const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
    const from = toSheet(x, y);
    const t = layout.part(placed[i].id).transform;
    for (const [ox, oy] of offsets) {
      const to = toSheet(x + ox, y + oy);
      if (!layout.canPlace(placed[i].id, t.dx + to.x - from.x, t.dy + to.y - from.y, { gap: Number(document.querySelector('#nest-gap').value) }).ok) continue;
      const undo = __modules.NEST_SESSION.history.length;
      dispatch('pointerdown', g.querySelector('path'), x, y);
      let t0 = performance.now();
      dispatch('pointermove', preview, x + ox, y + oy);
      const drag = performance.now() - t0;
      t0 = performance.now();
      dispatch('pointerup', preview, x + ox, y + oy);
      const move = performance.now() - t0;
      if (__modules.NEST_SESSION.history.length === undo) throw new Error('the drop made no move');
      return { drag: Math.max(drag, firstDrag), move, end: performance.now() };
    }
  }
  return null;
}

(async () => {
  const server = await serve(process.env.NEST_BENCH_APP ? path.resolve(process.env.NEST_BENCH_APP) : path.join(ROOT, 'app'), 0);
  const browser = await launchBrowser();
  try {
    for (const n of SIZES) {
      const page = await browser.context.newPage();
      page.setDefaultTimeout(600000);
      await page.addInitScript(() => {
        if (!localStorage.getItem('sm10')) localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'AUTO' }));
      });
      await page.goto(`http://127.0.0.1:${server.address().port}/index.html?screen=t1`);
      await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
      if (!fs.existsSync(CLI)) console.log('(no native build: ' + n + ' mixed rectangles instead of duct-set)');
      const r = await measure(page, await standInJob(page, n), n);
      const ratio = (k) => (n === 200 ? ` (ratio ${(r[k] / AIMS[k]).toFixed(2)})` : '');
      console.log(`${String(n).padStart(3)} parts: longest task while nesting ${r.nesting.toFixed(1)} ms${ratio('nesting')}, `
        + `select tap ${r.select.toFixed(1)} ms${ratio('select')}, drag step ${r.drag.toFixed(1)} ms${ratio('drag')}, `
        + `move with autosave ${r.move.toFixed(1)} ms${ratio('move')}, longest later task of its save ${r.afterMove.toFixed(1)} ms`);
      if (CPU) {
        console.log(`${String(n).padStart(3)} parts, longest task in CPU time: while nesting ${r.cpu.nesting.toFixed(1)} ms, `
          + `select tap ${r.cpu.select.toFixed(1)} ms, later tasks of a move ${r.cpu.afterMove.toFixed(1)} ms`);
        console.log(`${String(n).padStart(3)} parts, longest page task of each kind from the click on "auto" (cpu/wall ms): ${longestByKind(r.named)}`);
        console.log(`${String(n).padStart(3)} parts, page tasks over 16 ms CPU from the click on "auto" (what cpu/wall ms @start): ${taskList(r.named)}`);
      }
      await page.evaluate(() => localStorage.clear());
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
})();
