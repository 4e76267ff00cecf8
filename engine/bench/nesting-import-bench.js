#!/usr/bin/env node
// An outside DXF of 19.9 MB through the catalogue's entry in Chromium: the
// progress line after the choice, the longest page task until the layer
// review shows, and the confirm (the drawing added in the worker and taken
// back as the layout, or refused). Prints figures and ratios to the aims
// (100 ms, 100 ms); the confirm is printed without an aim, and given up after
// CONFIRM_WAIT_MS (a seeded tangle of random lines is one huge part whose
// self-crossing check takes long). Asserts nothing.
// Usage: node engine/bench/nesting-import-bench.js   (after make build)
//        IMPORT_BENCH_MB=2 for a smaller file
'use strict';
const path = require('node:path');
const { serve } = require('../../e2e/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');
const { generateDxf } = require('./dxf-bench-data.js');

const ROOT = path.join(__dirname, '..', '..');
const AIMS = { progress: 100, longest: 100 };
const FILE_BYTES = Number(process.env.IMPORT_BENCH_MB || 19.9) * 1e6;

const CONFIRM_WAIT_MS = 120000;

// The generated drawing without its unit declaration, so that it goes to the
// layer review (with the size switch) instead of straight in.
const reviewedDrawing = () => generateDxf(FILE_BYTES).replace('  9\n$INSUNITS\n 70\n4\n', '');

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

(async () => {
  const body = reviewedDrawing();
  const server = await serve(path.join(ROOT, 'app'), 0);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    page.setDefaultTimeout(600000);
    await page.addInitScript(() => {
      localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'AUTO' }));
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
    console.log(`outside DXF ${(body.length / 1e6).toFixed(1)} MB: progress line ${progress.toFixed(1)} ms (ratio ${(progress / AIMS.progress).toFixed(2)}), `
      + `longest page task to the review ${longest.toFixed(1)} ms (ratio ${(longest / AIMS.longest).toFixed(2)}), `
      + `review after ${(read.now - read.chosen).toFixed(0)} ms (wall ${Date.now() - t} ms)`);

    // Confirm with the preselected purposes (CUT and BEND are named) and the size confirmed.
    await page.check('[data-import-units]');
    const before = await page.evaluate(() => performance.now());
    await page.click('[data-nest="import-confirm"]');
    const settled = await page.waitForFunction(() => {
      const alert = document.querySelector('[data-nest-alert]');
      if (alert && !alert.hidden && alert.textContent) return 'refused: ' + alert.textContent;
      const layout = NEST_SESSION.layout;
      return layout.parts.length + layout.tray.length > 0 && !document.querySelector('.dlgov[data-busy]') && 'added';
    }, null, { timeout: CONFIRM_WAIT_MS }).then((h) => h.jsonValue(), () => `still working after ${CONFIRM_WAIT_MS / 1000} s`);
    const after = await page.evaluate(() => performance.now());
    const confirmLongest = await longestSince(page, before);
    console.log(`  confirm: ${settled} after ${(after - before).toFixed(0)} ms, longest page task ${confirmLongest.toFixed(1)} ms`);
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
