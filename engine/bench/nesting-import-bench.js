#!/usr/bin/env node
// An outside DXF of 19.9 MB through the catalogue's entry in Chromium: the
// progress line after the choice, the longest page task until the layer
// review shows, then the confirm (the drawing added in the worker and taken
// back as the layout) to the layout drawn, with its longest page task.
// The file is a valid R12 drawing of closed parts with holes
// (`generateOutsideDxf`), so the confirm adds them. Prints figures and ratios
// to the aims (progress line and every page task 100 ms), then the same for
// the steps after it ("Next" nests it, the first drag steps of the part, the
// drop, whose check the checking worker makes, and the layout DXF made in
// the nesting worker from the export stage), and the longest
// tasks of each part with when they ran, and how the new drawing's draft
// texts reached the record writer; the confirm is given up after
// CONFIRM_WAIT_MS. Asserts nothing.
// Usage: node engine/bench/nesting-import-bench.js   (after make build)
//        IMPORT_BENCH_MB=2 for a smaller file; IMPORT_BENCH_APP=dir serves
//        another build's page (a before/after pair)
'use strict';
const path = require('node:path');
const { serve } = require('../../config/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');
const { previewGrip } = require('../../e2e/preview-grip.js');
const { generateOutsideDxf } = require('./dxf-bench-data.js');

const ROOT = path.join(__dirname, '..', '..');
const AIMS = { progress: 100, longest: 100 };
const ratio = (v) => `${v.toFixed(1)} ms (ratio ${(v / AIMS.longest).toFixed(2)})`;
const FILE_BYTES = Number(process.env.IMPORT_BENCH_MB || 19.9) * 1e6;

const CONFIRM_WAIT_MS = 600000;

// Browser side: the file made ready in the catalogue entry's input, in a
// task of its own (making it is not the page's work).
function putFile(body) {
  const input = document.querySelector('#extdxf');
  const dt = new DataTransfer();
  dt.items.add(new File([body], 'big.dxf'));
  input.files = dt.files;
}

// Browser side: chooses the file, noting when the progress line shows and
// every long task until the review shows.
function chooseFile() {
  window.__long = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__long.push(e); })
    .observe({ type: 'longtask' });
  const input = document.querySelector('#extdxf');
  window.__progressAt = null;
  new MutationObserver((records, observer) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.textContent && n.textContent.startsWith('正在读取「big.dxf」')) {
          window.__progressAt = performance.now();
          observer.disconnect();
        }
      }
    }
  }).observe(document.body, { childList: true, subtree: true });
  window.__chosenAt = performance.now();
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

const longestSince = (page, since) => page.evaluate((t0) =>
  Math.max(0, ...window.__long.filter((e) => e.startTime + e.duration >= t0).map((e) => e.duration)), since);
// The longest few page tasks since t0, as "duration@start" in ms from t0, in the order they ran.
const longTasks = (page, since) => page.evaluate((t0) => window.__long.filter((e) => e.startTime + e.duration >= t0)
  .sort((a, b) => b.duration - a.duration).slice(0, 6).sort((a, b) => a.startTime - b.startTime)
  .map((e) => `${Math.round(e.duration)}@${Math.round(e.startTime - t0)}`).join(' '), since);

// With IMPORT_BENCH_PROFILE=1, the page's functions that took longest
// (self time, the engine's counted to the page function calling it) in the
// confirm and each step after it, from a CPU profile.
async function startProfile(page) {
  if (!process.env.IMPORT_BENCH_PROFILE) return async () => {};
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 1000 });
  await cdp.send('Profiler.start');
  return async () => {
    const { profile } = await cdp.send('Profiler.stop');
    const self = new Map();
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const parentOf = new Map();
    for (const n of profile.nodes) for (const c of n.children || []) parentOf.set(c, n.id);
    // engine time counts to the page functions that called into it (the three nearest)
    const engineFrame = (f) => /(\.wasm|engine\.js|engine-client\.js)$/.test(f.url) || f.url === '';
    const name = (f) => `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
    const pageFrames = (id) => {
      const own = byId.get(id).callFrame;
      let n = byId.get(id);
      while (n && engineFrame(n.callFrame)) n = byId.get(parentOf.get(n.id));
      if (!n) return name(own);
      const chain = [];
      for (; n && chain.length < 3; n = byId.get(parentOf.get(n.id))) chain.push(name(n.callFrame));
      return chain.join(' < ');
    };
    const dt = profile.timeDeltas;
    profile.samples.forEach((id, i) => {
      const key = pageFrames(id);
      self.set(key, (self.get(key) || 0) + (dt[i] || 0) / 1000);
    });
    const top = [...self].filter(([k]) => !k.startsWith('(idle)') && !k.startsWith('(program)'))
      .sort((a, b) => b[1] - a[1]).slice(0, 12);
    for (const [k, ms] of top) console.log(`      ${ms.toFixed(0).padStart(6)} ms ${k}`);
    await cdp.detach();
  };
}

(async () => {
  const body = generateOutsideDxf(FILE_BYTES);
  const server = await serve(process.env.IMPORT_BENCH_APP ? path.resolve(process.env.IMPORT_BENCH_APP) : path.join(ROOT, 'app'), 0);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    page.setDefaultTimeout(600000);
    await page.addInitScript(() => {
      localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'AUTO' }));
      // how each large draft text reached the record writer, with its size in bytes
      window.__writerTexts = [];
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (m, moved) {
        if (m && m.runs && m.texts) {
          for (const x of Object.values(m.texts)) {
            if (ArrayBuffer.isView(x)) window.__writerTexts.push(['bytes from the page', x.byteLength]);
            else if (x && x.offered !== undefined) window.__writerTexts.push(['offered by the nesting worker', x.size]);
          }
        }
        return post.call(this, m, moved);
      };
    });
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    const t = Date.now();
    await page.evaluate(putFile, body);
    await page.evaluate(chooseFile);
    await page.waitForSelector('[data-import-review]:not([hidden])');
    const read = await page.evaluate(() => ({ chosen: window.__chosenAt, progress: window.__progressAt, now: performance.now() }));
    const progress = read.progress === null ? Infinity : read.progress - read.chosen;
    const longest = await longestSince(page, read.chosen);
    console.log(`outside DXF ${(body.length / 1e6).toFixed(1)} MB: progress line ${ratio(progress)}, `
      + `longest page task to the review ${ratio(longest)}, review after ${(read.now - read.chosen).toFixed(0)} ms (wall ${Date.now() - t} ms)`);
    console.log(`  long tasks to the review (ms@ms): ${await longTasks(page, read.chosen)}`);

    // Confirm with the preselected purposes (CUT and BEND are named) and the size confirmed.
    await page.check('[data-import-units]');
    const confirmProfile = await startProfile(page);
    const confirmAt = await page.evaluate(() => performance.now());
    await page.click('[data-nest="import-confirm"]');
    const settled = await page.waitForFunction(() => {
      const alert = document.querySelector('[data-nest-alert]');
      if (alert && !alert.hidden && alert.textContent) return 'refused: ' + alert.textContent;
      const layout = __modules.NEST_SESSION.layout;
      const count = layout.parts.length + layout.tray.length;
      return count > 0 && !document.querySelector('.dlgov[data-busy]') && `${count} parts added`;
    }, null, { timeout: CONFIRM_WAIT_MS, polling: 50 }).then((h) => h.jsonValue(), () => `still working after ${CONFIRM_WAIT_MS / 1000} s`);
    // the layout is there once a frame has painted after it
    const after = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0))));
    await confirmProfile();
    const confirmLongest = await longestSince(page, confirmAt);
    console.log(`  confirm: ${settled}, layout after ${(after - confirmAt).toFixed(0)} ms, longest page task ${ratio(confirmLongest)}`);
    console.log(`  long tasks of the confirm (ms@ms): ${await longTasks(page, confirmAt)}`);
    const handed = await page.evaluate(() => {
      const by = {};
      for (const [how, bytes] of window.__writerTexts) by[how] = (by[how] || 0) + bytes;
      return Object.entries(by).map(([how, bytes]) => `${(bytes / 1e6).toFixed(1)} MB ${how}`).join(', ');
    });
    console.log(`  draft texts to the record writer: ${handed || 'none'}`);

    // The user's next steps: a sheet the drawing fits on, "Next" (nested in
    // the worker), then the part dragged on the preview: the first check of a
    // change made on the page, whose worker is sent the layout with the new part.
    const step = async (name, act, done) => {
      const profile = await startProfile(page);
      const at = await page.evaluate(() => performance.now());
      await act();
      const outcome = await page.waitForFunction(done, null, { timeout: CONFIRM_WAIT_MS, polling: 50 })
        .then(() => 'done', () => `not done after ${CONFIRM_WAIT_MS / 1000} s`);
      const end = await page.evaluate(() => performance.now());
      await profile();
      console.log(`  ${name}: ${outcome} after ${(end - at).toFixed(0)} ms, longest page task ${ratio(await longestSince(page, at))}`);
      console.log(`    long tasks (ms@ms): ${await longTasks(page, at)}`);
    };
    const checked = () => {
      const status = document.querySelector('[data-nest-status]');
      return !document.querySelector('.dlgov[data-busy]') && __modules.NEST_SESSION.layout.parts.length > 0
        && status && status.textContent && !status.textContent.includes('检查中');
    };
    await page.fill('#nest-width', '10000');
    await page.dispatchEvent('#nest-width', 'change');
    await page.fill('#nest-length', '10000');
    await page.dispatchEvent('#nest-length', 'change');
    await step('"Next" (nested)', () => page.click('[data-next]'), checked);
    // the path numbers come a frame at a time after the drawing: all of them first
    const numbers = () => page.evaluate(() => document.querySelectorAll('[data-nest-preview] .nest-order text').length);
    for (let last = -1, now = await numbers(); now !== last; last = now, now = await numbers()) await page.waitForTimeout(300);
    // where to take the part, and which way the sheet's middle lies
    const grip = await page.evaluate(previewGrip);
    const placedAt = () => page.evaluate(() => __modules.NEST_SESSION.layout.outlines()[0].matrix.join(' '));
    const before = await placedAt();
    // a moment for what the page readies after a layout while idle
    await page.waitForTimeout(Number(process.env.IMPORT_BENCH_IDLE_MS || 3000));
    const drag = async () => {
      await page.mouse.move(grip.x, grip.y);
      await page.mouse.down();
      for (let i = 1; i <= 5; i++) await page.mouse.move(grip.x + 2 * i * grip.way.x, grip.y + 2 * i * grip.way.y);
    };
    const dragged = () => document.querySelector('[data-nest-preview]').classList.contains('dragging');
    // each pointer move's handling: from a listener before the preview's to one after it
    await page.evaluate(() => {
      window.__moves = [];
      let at = 0;
      window.addEventListener('pointermove', () => { at = performance.now(); }, true);
      window.addEventListener('pointermove', () => { window.__moves.push(performance.now() - at); });
    });
    await step('the part dragged (the first drag steps)', drag, dragged);
    await page.waitForTimeout(200);
    const moves = await page.evaluate(() => window.__moves);
    console.log(`    pointer moves handled in (ms): ${moves.map((m) => m.toFixed(1)).join(' ')}`);
    await step('the drop (the move, its redraw and the first check after the import)', () => page.mouse.up(), checked);
    if (await placedAt() === before) console.log('  (the drag moved nothing)');

    // The layout DXF made in the nesting worker, from the export stage; a
    // question about missing material records is answered "continue".
    await page.click('[data-next]');
    await page.waitForSelector('[data-nestlayer="export"]');
    const downloaded = page.waitForEvent('download', { timeout: CONFIRM_WAIT_MS });
    const answerAsks = setInterval(() => page.click('.nestask [data-ask="ok"]', { timeout: 100 }).catch(() => {}), 200);
    await step('the layout DXF (file generation in the worker)', () => page.click('[data-nest="dxf"]'),
      () => !document.querySelector('.dlgov[data-busy]') && /已交给浏览器下载|已保存/.test(document.querySelector('[data-nest-status]').textContent || ''));
    clearInterval(answerAsks);
    const file = await downloaded;
    console.log(`    file ${file.suggestedFilename()}`);
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
