// The fullscreen editor's and the outside DXF import's page work in Chromium:
// a drag step among 200 parts (the move's event and the editor's frame work,
// one move a frame), trial playback frames over 500 paths at 10×,
// and a 19.9 MB DXF through the import stage (the progress line, the longest
// page task until the layer review, the confirmation). Prints figures and
// ratios to the aims (16 ms; 4 ms and 16.7 ms; 100 ms and 100 ms); asserts nothing.
// Frame intervals with nothing moving are printed beside the drag's, since a
// loaded machine stretches both. BENCH_STEPS=1 prints every drag step and the
// trial's first frames.
// Usage: node engine/bench/nesting-editor-bench.js [drag] [trial] [import]   (after make build; all three when none is named;
//        IMPORT_BENCH_MB=2 for a smaller file)
'use strict';
const path = require('node:path');
const { serve } = require('../../config/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');
const { standInJob } = require('../../e2e/nesting-jobs.js');
const { generateOutsideDxf } = require('./dxf-bench-data.js');

const ROOT = path.join(__dirname, '..', '..');
const AIMS = { drag: 16, frame: 4, interval: 16.7, progress: 100, review: 100 };
const ratio = (k, v) => `${v.toFixed(1)} ms (ratio ${(v / AIMS[k]).toFixed(2)})`;
const only = require.main === module ? process.argv.slice(2) : [];
const runs = (what) => only.length === 0 || only.includes(what);
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(0.95 * (xs.length - 1))];

// A page whose manufacturing mode is chosen (automatic), as the panel needs.
async function editorPage(browser) {
  const page = await browser.context.newPage();
  await page.addInitScript(() => {
    if (!localStorage.getItem('sm10')) localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'AUTO' }));
  });
  return page;
}

async function openPanel(page, base) {
  await page.goto(base + '/index.html?screen=t1');
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer], [data-start="new"]');
  if (await page.isVisible('[data-start="new"]')) await page.click('[data-start="new"]');
  await page.waitForSelector('[data-nestlayer]');
  await page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'));
}

async function openProject(page, text) {
  await page.evaluate((body) => {
    const input = document.querySelector('[data-project-file]');
    const dt = new DataTransfer();
    dt.items.add(new File([body], 'p.json', { type: 'application/json' }));
    input.files = dt.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, text);
  await page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true);
}

const action = (page, name) => page.evaluate((a) => {
  const b = document.createElement('button');
  b.setAttribute('data-nest', a);
  document.querySelector('[data-stage="import"]').appendChild(b);
  b.click();
  b.remove();
}, name);

// Drag steps of one part in the fullscreen editor, among 200 nested parts.
async function dragSteps(page, base) {
  await openPanel(page, base);
  await openProject(page, await standInJob(page, 200));
  await action(page, 'auto');
  await page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'), null, { timeout: 300000 });
  await action(page, 'fullscreen');
  await page.waitForSelector('.nestfs');
  // One move a frame, as a finger gives them: each step is the event's own
  // work plus what the editor does in the frame it asked for; the frame
  // intervals show whether the drawing kept up.
  return page.evaluate(async () => {
    const canvas = document.querySelector('.nestfs .fs-canvas');
    const send = (type, x, y) => canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, pointerId: 1, isPrimary: true }));
    const raf = window.requestAnimationFrame.bind(window);
    const work = [];
    window.requestAnimationFrame = (cb) => raf((ts) => {
      const t0 = performance.now();
      cb(ts);
      work.push(performance.now() - t0);
    });
    const nextFrame = () => new Promise((r) => raf(r));
    // the same frames with nothing moving, for comparison
    const still = [await nextFrame()];
    for (let i = 0; i < 40; i++) still.push(await nextFrame());
    const part = document.querySelector('.nestfs [data-fs-part="0"] .fs-line');
    const r = part.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top;
    part.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, clientX: x, clientY: y, pointerId: 1, isPrimary: true }));
    await nextFrame();
    const steps = [];
    const stamps = [await nextFrame()];
    for (let i = 1; i <= 40; i++) {
      work.length = 0;
      const t0 = performance.now();
      send('pointermove', x + i * 3, y + i * 2);
      const event = performance.now() - t0;
      stamps.push(await nextFrame());
      steps.push(event + work.reduce((a, b) => a + b, 0));
    }
    send('pointercancel', x, y);
    window.requestAnimationFrame = raf;
    const gaps = (ts) => ts.slice(1).map((t, i) => t - ts[i]);
    return { steps, intervals: gaps(stamps), still: gaps(still) };
  });
}

// Releasing a part after a real move (the topmost part, 8 screen pixels up
// into free sheet) against "适应屏幕", which draws the whole drawing: the release's
// event work in ms, both with the autosave the move starts.
async function releaseAfterMove(page) {
  return page.evaluate(async () => {
    const nextFrame = () => new Promise((r) => requestAnimationFrame(r));
    const placed = __modules.NEST_SESSION.layout.placed();
    const top = placed.reduce((a, p, i) => (p.bounds.maxY > placed[a].bounds.maxY ? i : a), 0);
    const line = document.querySelector('.nestfs [data-fs-part="' + top + '"] .fs-line');
    const r = line.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const send = (type, py) => line.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: py, pointerId: 2, isPrimary: true }));
    const steps = __modules.NEST_SESSION.history.length;
    send('pointerdown', y);
    for (let i = 1; i <= 4; i++) {
      send('pointermove', y - i * 2);
      await nextFrame();
    }
    let t0 = performance.now();
    send('pointerup', y - 8);
    const release = performance.now() - t0;
    const moved = __modules.NEST_SESSION.history.length > steps;
    await new Promise((r) => setTimeout(r, 500));
    t0 = performance.now();
    document.querySelector('.nestfs [data-fs="fit"]').click();
    return { release, moved, whole: performance.now() - t0, parts: placed.length };
  });
}

// The page thread's busy time (script, style, layout, paint records) from now on, in ms.
async function mainThread(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
  const from = await read();
  return { since: async () => (await read()) - from };
}

// 500 small squares on a grid, placed, as a project text.
const gridProject = () => {
  const layout = new __modules.SheetManufacturing.NestingLayout({ width: 1500, height: 3000 });
  for (let i = 0; i < 500; i++) {
    const x = 10 + (i % 25) * 55;
    const y = 10 + Math.floor(i / 25) * 55;
    layout.edit('nesting.addEntities', { entities: [{ type: 'POLYLINE', layer: 'CUT', closed: true,
      points: [{ x, y }, { x: x + 30, y }, { x: x + 30, y: y + 30 }, { x, y: y + 30 }] }], id: 'g' + i });
  }
  const text = layout.serialize();
  layout.free();
  return text;
};

// Playback frames over 500 paths at 10×: the work in each frame and the intervals between frames.
async function trialFrames(page, base) {
  await openPanel(page, base);
  await openProject(page, await page.evaluate(gridProject));
  await action(page, 'fullscreen');
  await page.waitForSelector('.nestfs');
  await page.click('.nestfs [data-fs="trial"]');
  await page.waitForSelector('.nestfs [data-trial="play"]', { timeout: 120000 });
  await page.evaluate(() => {
    window.__frames = { work: [], at: [] };
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((ts) => {
      const t0 = performance.now();
      cb(ts);
      window.__frames.work.push(performance.now() - t0);
      window.__frames.at.push(ts);
    });
  });
  const main = await mainThread(page);
  await page.click('.nestfs [data-trial="play"]');
  await page.waitForTimeout(4000);
  const busy = await main.since();
  const f = await page.evaluate(() => window.__frames);
  const intervals = f.at.slice(1).map((t, i) => t - f.at[i]);
  if (process.env.BENCH_STEPS) {
    const first = (xs) => xs.slice(0, 12).map((v) => v.toFixed(1)).join(' ');
    console.log(`first frames: work ${first(f.work)}; intervals ${first(intervals)}`);
    console.log(`frames over 2 ms (index: ms): ${f.work.map((w, i) => [i, w]).filter(([, w]) => w > 2).map(([i, w]) => `${i}: ${w.toFixed(1)}`).join(', ')}`);
  }
  return { frame: Math.max(...f.work), median: median(f.work), interval: p95(intervals), frames: f.work.length,
    busy: busy / f.work.length };
}

// A 19.9 MB outside DXF through the import stage's chooser, confirmed.
async function bigImport(page, base, text) {
  await putDxf(page, base, text);
  const review = await readToReview(page);
  return { megabytes: text.length / 1e6, progress: review.progress, review: review.longest, reviewTotal: review.total, ...await confirmImport(page) };
}

// The panel open at the import stage, the DXF ready in its chooser.
async function putDxf(page, base, text) {
  await openPanel(page, base);
  await action(page, 'layer-import');
  await page.evaluate(() => {
    window.__long = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__long.push(e); }).observe({ type: 'longtask' });
  });
  // The file is made in a task of its own: handing the bench's 20 MB text to
  // the page is the bench's work, not the import's.
  await page.evaluate((body) => {
    const input = document.querySelector('[data-dxf-file]');
    Object.defineProperty(input, 'files', { value: [new File([body], 'big.dxf')], configurable: true });
  }, text);
  await page.waitForTimeout(200);
}

// The DXF put by putDxf chosen, up to its layer review.
async function readToReview(page) {
  const progress = await page.evaluate(() => {
    const t0 = performance.now();
    document.querySelector('[data-dxf-file]').dispatchEvent(new Event('change', { bubbles: true }));
    window.__reviewFrom = t0;
    return document.querySelector('[data-import-progress]').hidden ? Infinity : performance.now() - t0;
  });
  await page.waitForSelector('[data-import-review]:not([hidden])', { timeout: 120000 });
  const chosenAt = await page.evaluate(() => window.__reviewFrom);
  return { progress, longest: await longestSince(page, chosenAt), total: await page.evaluate(() => performance.now() - window.__reviewFrom) };
}

// The review confirmed, to the parts added and the page idle.
async function confirmImport(page) {
  const before = await page.evaluate(() => __modules.NEST_SESSION.layout.parts.length + __modules.NEST_SESSION.layout.tray.length);
  const units = await page.$('[data-import-units]');
  if (units) await units.check();
  const t0 = Date.now();
  const from = await page.evaluate(() => performance.now());
  await page.click('[data-nest="import-confirm"]');
  await page.waitForFunction((n) => __modules.NEST_SESSION.layout.parts.length + __modules.NEST_SESSION.layout.tray.length > n
    && !document.querySelector('.dlgov[data-busy]'), before, { timeout: 600000 });
  const confirm = Date.now() - t0;
  return { confirm, confirmLongest: await longestSince(page, from) };
}

const longestSince = (page, from) => page.evaluate((t) =>
  Math.max(0, ...window.__long.filter((e) => e.startTime + e.duration >= t).map((e) => e.duration)), from);

async function main() {
  const server = await serve(path.join(ROOT, 'app'), 0);
  const browser = await launchBrowser();
  const base = `http://127.0.0.1:${server.address().port}`;
  try {
    const page = await editorPage(browser);
    if (runs('drag')) {
      const { steps, intervals, still } = await dragSteps(page, base);
      if (process.env.BENCH_STEPS) console.log(steps.map((v) => v.toFixed(1)).join(' '));
      console.log(`200 parts: fullscreen drag step longest ${ratio('drag', Math.max(...steps))}, median ${steps.sort((a, b) => a - b)[20].toFixed(1)} ms;`
        + ` frame interval p95 ${p95(intervals).toFixed(1)} ms, longest ${Math.max(...intervals).toFixed(1)} ms`
        + ` (with nothing moving: p95 ${p95(still).toFixed(1)} ms)`);
      const r = await releaseAfterMove(page);
      console.log(`${r.parts} parts: release after a move ${r.release.toFixed(1)} ms${r.moved ? '' : ' (refused: no move)'}`
        + ` (a whole drawing: ${r.whole.toFixed(1)} ms)`);
    }
    if (runs('trial')) {
      const f = await trialFrames(page, base);
      console.log(`500 paths at 10×: frame work longest ${ratio('frame', f.frame)}, median ${f.median.toFixed(2)} ms;`
        + ` p95 interval ${ratio('interval', f.interval)} over ${f.frames} frames; page thread busy ${f.busy.toFixed(1)} ms a frame`);
    }
    if (!runs('import')) return;
    const big = await bigImport(page, base, generateOutsideDxf(Number(process.env.IMPORT_BENCH_MB || 19.9) * 1e6));
    console.log(`${big.megabytes.toFixed(1)} MB DXF: progress line ${ratio('progress', big.progress)}, longest page task to the review ${ratio('review', big.review)}`
      + ` (review after ${big.reviewTotal.toFixed(0)} ms); confirm to the layout ${big.confirm} ms, its longest page task ${ratio('review', big.confirmLongest)}`);
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
}

module.exports = { editorPage, openPanel, putDxf, readToReview, confirmImport };

if (require.main === module) main();
