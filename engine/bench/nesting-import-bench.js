#!/usr/bin/env node
// An outside DXF of 19.9 MB through the catalogue's entry in Chromium: the
// progress line after the choice, the longest page task until the layer
// review shows, and the confirm (the drawing added in the worker and taken
// back as the layout). Prints figures and ratios to the aims (100 ms, 100 ms);
// the confirm is printed without an aim. Asserts nothing.
// Usage: node engine/bench/nesting-import-bench.js   (after make build)
'use strict';
const path = require('node:path');
const { serve } = require('../../e2e/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');
const { generateDxf } = require('./dxf-bench-data.js');

const ROOT = path.join(__dirname, '..', '..');
const AIMS = { progress: 100, longest: 100 };
const FILE_BYTES = 19.9e6;

// The generated drawing with its TEXT layer renamed to one no purpose is
// named after, so the file goes to the layer review instead of straight in.
const reviewedDrawing = () => generateDxf(FILE_BYTES).replace(/ {2}8\nMARK\n/g, '  8\nNOTES\n');

// Browser side: chooses the file through the catalogue's entry, noting when
// the progress line shows and every long task until the review shows.
function chooseFile(body) {
  window.__long = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__long.push(e); })
    .observe({ type: 'longtask' });
  const file = new File([body], 'big.dxf');
  const input = document.querySelector('#extdxf');
  const dt = new DataTransfer();
  dt.items.add(file);
  input.files = dt.files;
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
    await page.evaluate(chooseFile, body);
    await page.waitForSelector('[data-import-review]:not([hidden])');
    const read = await page.evaluate(() => ({ chosen: window.__chosenAt, progress: window.__progressAt, now: performance.now() }));
    const progress = read.progress === null ? Infinity : read.progress - read.chosen;
    const longest = await longestSince(page, read.chosen);
    console.log(`outside DXF ${(body.length / 1e6).toFixed(1)} MB: progress line ${progress.toFixed(1)} ms (ratio ${(progress / AIMS.progress).toFixed(2)}), `
      + `longest page task to the review ${longest.toFixed(1)} ms (ratio ${(longest / AIMS.longest).toFixed(2)}), `
      + `review after ${(read.now - read.chosen).toFixed(0)} ms (wall ${Date.now() - t} ms)`);

    // Confirm: the unnamed layer is ignored, the named ones keep their preselection.
    const index = await page.evaluate(() => [...document.querySelectorAll('[data-import-review] .fld .lb')]
      .findIndex((l) => l.textContent.startsWith('NOTES · ')));
    await page.selectOption('[data-import-layer="' + index + '"]', 'IGNORE');
    const before = await page.evaluate(() => performance.now());
    await page.click('[data-nest="import-confirm"]');
    await page.waitForFunction(() => NEST_SESSION.layout.parts.length + NEST_SESSION.layout.tray.length > 0
      && !document.querySelector('.dlgov[data-busy]'));
    const after = await page.evaluate(() => performance.now());
    const confirmLongest = await longestSince(page, before);
    console.log(`  confirm: ${(after - before).toFixed(0)} ms to the layout, longest page task ${confirmLongest.toFixed(1)} ms`);
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
