// Rolling and turning figures on the page in Chromium: per frame, the
// interval (it comes in 16.7 ms steps) and the frame's own main-thread work
// (script, style, layout, paint; see frame-recorder.js), the longest of each while a figure rolls and while it is
// dragged; the garbage collections while it acted (from a trace); the
// longest frame split into engine, canvas script, rendering and collection,
// with its main-thread CPU time (frame-split.js); and the engine's share (one
// rolled view answered as numbers for the canvas). The canvas is painted by
// a worker where the browser allows: its longest task is printed too, since
// a frame the worker cannot paint in time is as late as one the page cannot.
// Last, the unroll of the page drawn formed, as opened after a formed view.
// The cases run in a row, so the last ones roll after other figure pages.
// Prints numbers and ratios to the 16 ms frame; asserts nothing.
// Usage: [ROLL_SETTLE_MS=500] [ROLL_APP=folder] node engine/bench/roll-page-bench.js [cases…]   (after make wasm)
// ROLL_APP serves another copy of the page (an earlier one, side by side).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { serve } = require('../../config/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');
const { traceDuring, split, describe, longestCpu, longestWorkerTask, describeWorker } = require('./frame-split.js');

// Cases may be named on the command line (node roll-page-bench.js h1 r1).
const CASES = process.argv.length > 2 && require.main === module ? process.argv.slice(2) : ['r1', 't1', 't2', 'e1', 's1', 'v1', 'h1'];
const FRAME = 16;
// ROLL_SETTLE_MS=500 rolls that long after the page shows, as a person
// would; by default the roll follows at once.
const SETTLE_MS = Number(process.env.ROLL_SETTLE_MS || 0);

const RECORDER = fs.readFileSync(path.join(__dirname, 'frame-recorder.js'), 'utf8');

// [interval, work] per frame while `act` runs in the test (frame-recorder.js).
async function framesDuring(page, act) {
  await page.evaluate(`${RECORDER}; window.__stopFrames = recordFrames();`);
  await act();
  return page.evaluate(() => window.__stopFrames(400));
}

// Garbage collections on the page's main thread while it was traced: count
// and longest, in ms.
function collections(own) {
  const gc = own.filter((e) => /^(MajorGC|MinorGC|BlinkGC\.AtomicPauseMarkEpilogue|BlinkGC\.AtomicPauseSweepAndCompact|V8\.GC_MARK_COMPACTOR|V8\.GC_SCAVENGER|V8\.GC_MC_FINISH)$/.test(e.name));
  return { count: gc.length, longest: gc.reduce((m, e) => Math.max(m, (e.dur || 0) / 1000), 0) };
}

const longest = (frames, i) => frames.reduce((m, f) => Math.max(m, f[i]), 0);
// Where the longest interval fell: first, mid or last frame of the act.
const whereLongest = (frames) => {
  const at = frames.reduce((best, f, i) => (f[0] > frames[best][0] ? i : best), 0);
  return at === 0 ? 'first' : at === frames.length - 1 ? 'last' : `mid ${at + 1}/${frames.length}`;
};
// The longest style recalculation on the page's main thread while it acted,
// in ms: a change that reaches every path of a drawing shows here.
const longestStyle = (own) => own.filter((e) => e.name === 'UpdateLayoutTree').reduce((m, e) => Math.max(m, (e.dur || 0) / 1000), 0);
const overFrame = (frames) => frames.filter((f) => f[0] > 1.5 * 16.7).length;

// The page in Chromium at the bench's size, the engine ready.
async function openRollPage(browser, server) {
  const page = await browser.context.newPage();
  const cdp = await browser.context.newCDPSession(page);
  await page.bringToFront();
  await page.setViewportSize({ width: 1300, height: 900 });
  await page.addInitScript(() => {
    if (!localStorage.getItem('sm10')) localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'MANUAL' }));
  });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  return { page, cdp };
}

// Shows component `k` flat; false when it has no rolled view.
async function showCase(page, k) {
  await page.evaluate((key) => { __modules.S.tau[key] = 0; __modules.go('calc', key); }, k);
  if (SETTLE_MS) await page.waitForTimeout(SETTLE_MS);
  return Boolean(await page.$('#roll'));
}

// A page drawn formed (as opened after a formed view was saved), unrolled
// once it has been idle a while: its formed drawing gives way to the flat one.
async function unrollFormed(page, cdp, k) {
  await page.evaluate((key) => { __modules.S.tau[key] = 1; __modules.redraw(); }, k);
  await page.waitForFunction(() => document.querySelector('#figbox').dataset.rot === '1');
  await page.waitForTimeout(300);
  return traceDuring(cdp, page, () => framesDuring(page, async () => {
    await page.click('#roll');
    await page.waitForFunction((key) => __modules.S.tau[key] === 0 && !document.querySelector('#figbox').dataset.rot, k);
  }));
}

// The frame with the most main-thread work: [interval, work, …].
const worstFrame = (frames) => frames.reduce((best, f) => (f[1] > best[1] ? f : best), frames[0]);

function frameLine(name, traced) {
  const frames = traced.result;
  const worst = worstFrame(frames);
  const worstAt = frames.indexOf(worst) + 1;
  const gc = collections(traced.own);
  const cpu = longestCpu(traced, frames);
  return `  ${name}: interval ${longest(frames, 0).toFixed(1)} ms (${whereLongest(frames)}), work ${worst[1].toFixed(1)} ms `
    + `(ratio to ${FRAME} ms: ${(worst[1] / FRAME).toFixed(2)}), ${overFrame(frames)} late of ${frames.length}, `
    + `gc ${gc.count} (longest ${gc.longest.toFixed(1)} ms), longest style recalculation ${longestStyle(traced.own).toFixed(1)} ms\n    longest frame (${worstAt} of ${frames.length}): ${describe(split(traced, worst[2], worst[1]))}`
    + `\n    longest main-thread cpu in a frame: ${cpu === null ? '?' : `${cpu.toFixed(1)} ms (ratio ${(cpu / FRAME).toFixed(2)})`}`
    + `\n    painting worker: ${describeWorker(longestWorkerTask(traced))}`;
}

async function main() {
  const server = await serve(process.env.ROLL_APP || path.join(__dirname, '..', '..', 'app'), 0);
  const browser = await launchBrowser();
  try {
    const { page, cdp } = await openRollPage(browser, server);
    for (const k of CASES) {
      if (!(await showCase(page, k))) {
        console.log(`${k.padEnd(4)} no rolled view`);
        continue;
      }
      const engineMs = await page.evaluate((key) => {
        // What a frame asks of the engine: the rolled view as numbers for the canvas.
        const call = () => __modules.Engine.useNumbers('rolledView', { request: __modules.engineRequest(key), tau: 1, view: { yaw: 0.6, el: 0.3 } },
          (value, numbers) => numbers.length);
        call();
        const t0 = performance.now();
        for (let i = 0; i < 5; i++) call();
        return (performance.now() - t0) / 5;
      }, k);
      const rolled = await traceDuring(cdp, page, () => framesDuring(page, () => page.click('#roll')));
      await page.waitForFunction(() => !document.querySelector('#roll') || document.querySelector('#roll').classList.contains('on'));
      const box = await page.locator('#figbox').boundingBox();
      const dragged = await traceDuring(cdp, page, () => framesDuring(page, async () => {
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        for (let i = 1; i <= 20; i++) await page.mouse.move(box.x + box.width / 2 + i * 6, box.y + box.height / 2 + i * 2);
        await page.mouse.up();
      }));
      const unrolledFormed = await unrollFormed(page, cdp, k);
      console.log(`${k.padEnd(4)} engine ${engineMs.toFixed(1)} ms a rolled view\n${frameLine('roll', rolled)}\n${frameLine('drag', dragged)}\n${frameLine('unroll of a page drawn formed', unrolledFormed)}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

module.exports = { openRollPage, showCase, unrollFormed, worstFrame, frameLine };

if (require.main === module) main();
