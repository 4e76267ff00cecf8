#!/usr/bin/env node
// Every workshop-size figure in one run, each with its target and the ratio
// measured / target (1.00 or less meets it), from the other benches' own
// pieces: the e1 refresh at 500 pages (refresh-wasm-bench.js), the unroll of
// t1 and h1 drawn formed (roll-page-bench.js), automatic nesting as the page
// runs it on 50 squares and the duct sets of 200 and 2,000 parts
// (nest-bench.js, lane-pool.js), a 20 MB outside DXF read and confirmed and
// a 26 MB project imported in Chromium (nesting-editor-bench.js), and machine
// paths of 200 parts held by handle (machine-wasm-bench.js). A figure that
// cannot be measured prints "n/a" and why. Memory is the browser's resident
// growth while the file is taken in (peak-resident.js). Prints only.
// Usage: node --experimental-vm-modules engine/bench/workshop-sizes-bench.js [pieces…]   (after make build; about 10 minutes)
//        pieces: refresh nesting machine unroll dxf project (all when none is named)
'use strict';
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { msPer } = require('./ms-per.js');
const { keystroke, LARGEST, LARGEST_MS } = require('./refresh-wasm-bench.js');
const { openRollPage, showCase, unrollFormed, worstFrame } = require('./roll-page-bench.js');
const { wasmRun, WIDTH, GAP } = require('./nest-bench.js');
const { createLanePool } = require('./lane-pool.js');
const { nestedDuctSet, MACHINE_PATHS_MS, DUCT_CONFIG, DUCT_PARTS } = require('./machine-wasm-bench.js');
const { editorPage, openPanel, putDxf, readToReview, confirmImport } = require('./nesting-editor-bench.js');
const { generateOutsideDxf } = require('./dxf-bench-data.js');
const { peakResident } = require('./peak-resident.js');
const { serve } = require('../../config/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');
const { loadEngine, CLI, ROOT } = require('../../app/tests/helpers/engine-loader.js');
const { machinePage } = require('../../app/tests/helpers/machine-page.js');

const FRAME_MS = 16;
const SQUARES = { count: 50, side: 100, sheet: [WIDTH, 3000], ms: 80 };
const DUCT_STRIP = 100000;
const DUCT_MS = { 200: 2000, 2000: 30000 };
const DXF_BYTES = 20e6;
const DXF_MS = { review: 3000, confirm: 5000 };
const PROJECT_BYTES = 26e6;
const PROJECT_TASK_MS = 100;
const MEMORY_PER_FILE = 8;
// A browser piece not done by then is given up and printed as n/a.
const PIECE_WAIT_MS = 90000;
// The duct set of 2,000 parts takes about 30 s today; given up after this.
const DUCT_2000_WAIT_MS = 300000;
const MB = 1e6;

const rows = [];
const row = (figure, measured, target, unit, note = '') => rows.push({ figure, measured, target, unit, note });
const notMeasured = (figure, why) => rows.push({ figure, why });

function withDeadline(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what} not done within ${ms / 1000} s`)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Runs one piece; a failure becomes an n/a row for each of its figures.
async function piece(figures, run) {
  try {
    await run();
  } catch (e) {
    const why = String(e && e.message ? e.message : e).split('\n')[0];
    for (const f of figures) if (!rows.some((r) => r.figure === f)) notMeasured(f, why);
  }
}

function e1Refresh(engine) {
  const e1 = LARGEST.find((c) => c.request.k === 'e1');
  // the engine's code recompiles in the background first, as on a page up a while
  msPer((i) => keystroke(engine, e1.request, 1e6 + i), 1500);
  row('e1 500 pages refresh', msPer((i) => keystroke(engine, e1.request, i)), LARGEST_MS, 'ms');
}

async function formedUnroll(browser, server) {
  const { page, cdp } = await openRollPage(browser, server);
  try {
    for (const k of ['t1', 'h1']) {
      const figure = `formed unroll ${k} longest frame`;
      if (!(await showCase(page, k))) {
        notMeasured(figure, 'the page shows no rolled view');
        continue;
      }
      const traced = await unrollFormed(page, cdp, k);
      const worst = worstFrame(traced.result);
      row(figure, worst[1], FRAME_MS, 'ms', `main-thread work; interval ${worst[0].toFixed(1)} ms`);
    }
  } finally {
    await page.close();
  }
}

const made = (verb, ...args) => execFileSync(CLI, [verb, ...args.map(String)], { encoding: 'utf8', maxBuffer: 1 << 30 });
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function medianRun(pool, set, runs) {
  const all = [];
  for (let i = 0; i < runs; i++) all.push(await wasmRun(pool, set.text, set.sheet[1]));
  const ms = median(all.map((r) => r.ms));
  return { ms, ...all.find((r) => r.ms === ms) };
}

async function nesting(engine) {
  const workers = Math.min(8, os.availableParallelism());
  const pool = await createLanePool(engine, workers);
  try {
    const squares = { text: made('squares', SQUARES.count, SQUARES.side), sheet: SQUARES.sheet };
    const s = await medianRun(pool, squares, 3);
    row('nesting 50 squares: time', s.ms, SQUARES.ms, 'ms',
      `${SQUARES.side} mm on ${SQUARES.sheet.join(' × ')}; placed ${s.result.placed}, W=${s.workers} of ${s.lanes} lanes`);
    row('nesting 50 squares: passes used', s.result.passes, null, '', 'passes the layout took into account');
    for (const [n, runs] of [[200, 3], [2000, 1]]) {
      const set = { text: made('duct-set', n), sheet: [WIDTH, DUCT_STRIP] };
      const r = await withDeadline(medianRun(pool, set, runs), n === 2000 ? DUCT_2000_WAIT_MS : PIECE_WAIT_MS * 4, `duct ${n}`);
      row(`duct ${n.toLocaleString('en')} nesting (WebAssembly)`, r.ms, DUCT_MS[n], 'ms',
        `strip ${WIDTH} × ${DUCT_STRIP}, gap ${GAP}; placed ${r.result.placed}/${n}, passes ${r.result.passes}, `
        + `W=${r.workers} of ${r.lanes} lanes${n === 2000 ? '; target: today\'s time' : ''}`);
    }
  } finally {
    await pool.close();
  }
}

async function machinePathsByHandle() {
  const page = await machinePage();
  const { handle } = page.Engine.call('nesting.deserialize', { text: nestedDuctSet(DUCT_PARTS) });
  try {
    const held = { handle, config: DUCT_CONFIG };
    page.Engine.call('machine.machinePaths', held);
    row(`machinePaths by handle, ${DUCT_PARTS} parts`, msPer(() => page.Engine.call('machine.machinePaths', held), 2000),
      MACHINE_PATHS_MS, 'ms', 'duct set nested on a strip, kerf 0.2');
  } finally {
    page.Engine.call('nesting.free', { handle });
  }
}

const memoryRow = (figure, grown, fileBytes, span) => row(figure, grown / MB, MEMORY_PER_FILE * fileBytes / MB, 'MB',
  `browser resident growth ${span}; ${MEMORY_PER_FILE} × the ${(fileBytes / MB).toFixed(1)} MB file`);

// A panel page with room for a loaded machine.
async function loadedPage(browser) {
  const page = await editorPage(browser);
  page.setDefaultTimeout(PIECE_WAIT_MS);
  return page;
}

async function outsideDxf(browser, base) {
  const text = generateOutsideDxf(DXF_BYTES);
  const page = await loadedPage(browser);
  let memory = null;
  try {
    await putDxf(page, base, text);
    memory = peakResident();
    const review = await withDeadline(readToReview(page), PIECE_WAIT_MS, 'the read to the review');
    row('outside DXF 20 MB: read to review', review.total, DXF_MS.review, 'ms', `longest page task ${review.longest.toFixed(0)} ms`);
    let confirmed = 'to the parts added';
    try {
      const c = await withDeadline(confirmImport(page), PIECE_WAIT_MS, 'the confirm');
      row('outside DXF 20 MB: confirm', c.confirm, DXF_MS.confirm, 'ms', `longest page task ${c.confirmLongest.toFixed(0)} ms`);
    } catch (e) {
      notMeasured('outside DXF 20 MB: confirm', e.message.split('\n')[0]);
      confirmed = 'until the confirm was given up';
    }
    memoryRow('outside DXF 20 MB: peak memory', memory.stop().grown, text.length, confirmed);
  } finally {
    if (memory) memory.stop();
    await page.close();
  }
}

// A duct set of at least `bytes` as project file text (its size grows with the parts).
function projectOf(bytes) {
  let parts = 100;
  let text = made('duct-set', parts);
  while (text.length < bytes) {
    parts = Math.ceil(parts * bytes / text.length);
    text = made('duct-set', parts);
  }
  return { text, parts };
}

// Browser side: the project ready in the import stage's chooser, in a task of its own.
function putProject(body) {
  const input = document.querySelector('[data-project-file]');
  Object.defineProperty(input, 'files', { value: [new File([body], 'big.json', { type: 'application/json' })], configurable: true });
}

// Browser side: chosen, every long task noted from then.
function chooseProject() {
  window.__long = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__long.push(e); }).observe({ type: 'longtask' });
  window.__chosenAt = performance.now();
  document.querySelector('[data-project-file]').dispatchEvent(new Event('change', { bubbles: true }));
}

async function projectImport(browser, base) {
  const { text, parts } = projectOf(PROJECT_BYTES);
  const page = await loadedPage(browser);
  let memory = null;
  try {
    await openPanel(page, base);
    await page.evaluate(putProject, text);
    await page.waitForTimeout(200);
    memory = peakResident();
    await page.evaluate(chooseProject);
    await withDeadline(page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true
      && !document.querySelector('.dlgov[data-busy]'), null, { timeout: 0, polling: 50 }), PIECE_WAIT_MS, 'the project import');
    const { grown } = memory.stop();
    const seen = await page.evaluate(() => ({
      longest: Math.max(0, ...window.__long.filter((e) => e.startTime + e.duration >= window.__chosenAt).map((e) => e.duration)),
      total: performance.now() - window.__chosenAt,
    }));
    const mb = `${(text.length / MB).toFixed(1)} MB`;
    row('project import 26 MB: longest page task', seen.longest, PROJECT_TASK_MS, 'ms',
      `duct set of ${parts} parts, ${mb}; imported after ${seen.total.toFixed(0)} ms`);
    memoryRow('project import 26 MB: peak memory', grown, text.length, 'to the project imported');
  } finally {
    if (memory) memory.stop();
    await page.close();
  }
}

async function inChromium(run) {
  const server = await serve(path.join(ROOT, 'app'), 0);
  const browser = await launchBrowser();
  const base = `http://127.0.0.1:${server.address().port}`;
  try {
    await run(browser, server, base);
  } finally {
    await browser.close().catch((e) => console.log(e.message));
    server.close();
  }
}

const number = (v, unit) => (unit === 'MB' || v >= 100 ? v.toFixed(0) : v.toFixed(unit === '' ? 0 : 1));

function printTable() {
  const cells = rows.map((r) => (r.why !== undefined
    ? [r.figure, 'n/a', '', '', r.why]
    : [r.figure, `${number(r.measured, r.unit)} ${r.unit}`.trim(), r.target === null ? '—' : `${number(r.target, r.unit)} ${r.unit}`.trim(),
      r.target === null ? '—' : (r.measured / r.target).toFixed(2), r.note]));
  const head = ['figure', 'measured', 'target', 'ratio', 'note'];
  const width = head.map((h, i) => Math.max(h.length, ...cells.map((c) => c[i].length)));
  const line = (c) => c.map((v, i) => (i === 1 || i === 2 || i === 3 ? v.padStart(width[i]) : v.padEnd(width[i]))).join('  ').trimEnd();
  console.log(line(head));
  for (const c of cells) console.log(line(c));
  const over = rows.filter((r) => r.why === undefined && r.target !== null && r.measured > r.target).map((r) => r.figure);
  console.log(over.length ? `over target: ${over.join('; ')}` : 'every measured figure within its target');
  console.log(`(${os.availableParallelism()} cores, load ${os.loadavg()[0].toFixed(1)}: a loaded machine stretches every time)`);
}

// Each piece: its name on the command line, its figures, how it runs.
const PIECES = [
  ['refresh', ['e1 500 pages refresh'], (engine) => e1Refresh(engine)],
  ['nesting', ['nesting 50 squares: time', 'nesting 50 squares: passes used', 'duct 200 nesting (WebAssembly)',
    'duct 2,000 nesting (WebAssembly)'], (engine) => nesting(engine)],
  ['machine', [`machinePaths by handle, ${DUCT_PARTS} parts`], machinePathsByHandle],
  ['unroll', ['formed unroll t1 longest frame', 'formed unroll h1 longest frame'],
    () => inChromium((browser, server) => withDeadline(formedUnroll(browser, server), PIECE_WAIT_MS, 'the formed unroll'))],
  ['dxf', ['outside DXF 20 MB: read to review', 'outside DXF 20 MB: confirm', 'outside DXF 20 MB: peak memory'],
    () => inChromium((browser, server, base) => outsideDxf(browser, base))],
  ['project', ['project import 26 MB: longest page task', 'project import 26 MB: peak memory'],
    () => inChromium((browser, server, base) => projectImport(browser, base))],
];

async function main(only) {
  const started = Date.now();
  const engine = await loadEngine();
  for (const [name, figures, run] of PIECES) {
    if (only.length === 0 || only.includes(name)) await piece(figures, () => run(engine));
  }
  printTable();
  console.log(`whole run ${((Date.now() - started) / 1000).toFixed(0)} s`);
}

main(process.argv.slice(2)).catch((e) => {
  console.error(e);
  process.exit(1);
});
