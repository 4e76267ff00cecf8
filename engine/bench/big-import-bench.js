#!/usr/bin/env node
// A 20 MB outside DXF of 125,000 squares and a 26 MB project (a
// 200,000-line part beside 2,500 small ones) through the page in Chromium:
// the time to the layer review, the confirm, the project's import, the
// longest page task of each and the largest growth of any browser process,
// each with its ratio to the aim. Asserts nothing.
// Usage: node engine/bench/big-import-bench.js   (after make build)
//        BIG_IMPORT_APP=dir serves another build's page (a before/after pair);
//        BIG_IMPORT_ONLY=dxf or project runs one of the two
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { serve } = require('../../config/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');
const { startWatch, largestGrowth } = require('../../e2e/process-memory.js');
const { writeSquaresDxf, writeBigProject } = require('../../e2e/big-import-files.js');
const { watchLongTasks } = require('../../e2e/long-tasks.js');

const AIMS = { reviewMs: 3000, confirmMs: 5000, longestMs: 100, memoryFactor: 8 };
const WAIT = { timeout: 600000 };
const line = (what, value, aim, unit) => console.log(`${what}: ${Math.round(value)} ${unit} (aim ${aim} ${unit}, ratio ${(value / aim).toFixed(2)})`);

const longest = (tasks) => Math.max(0, ...tasks);
const longSum = (tasks) => tasks.filter((d) => d > 100).reduce((a, b) => a + b, 0);
const idle = (page) => page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'), null, WAIT);

async function open(base, context, query) {
  const page = await context.newPage();
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.clear();
      localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'AUTO' }));
      sessionStorage.setItem('seeded', '1');
    }
  });
  await page.goto(base + '/index.html' + query);
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  return page;
}

async function outsideDxf(base, browser, dir) {
  const dxf = writeSquaresDxf(dir);
  const page = await open(base, browser.context, '');
  const memory = startWatch(browser.userDataDir);
  const watch = await watchLongTasks(page);
  const t0 = Date.now();
  await page.setInputFiles('#extdxf', dxf.file);
  await page.waitForSelector('[data-import-review] select', WAIT);
  const review = Date.now() - t0;
  await page.selectOption('[data-import-layer="0"]', 'IGNORE');
  const t1 = Date.now();
  await page.evaluate(() => document.querySelector('[data-nest="import-confirm"]').click());
  await page.waitForSelector('[data-nestlayer="material"]:not([hidden])', WAIT).catch(() => {});
  await idle(page);
  const confirm = Date.now() - t1;
  const tasks = await watch.end();
  console.log(`outside DXF of ${(dxf.bytes / 1e6).toFixed(1)} MB, 125,000 squares`);
  line('  review', review, AIMS.reviewMs, 'ms');
  line('  confirm', confirm, AIMS.confirmMs, 'ms');
  line('  longest page task', longest(tasks), AIMS.longestMs, 'ms');
  const grew = largestGrowth(browser.userDataDir, memory);
  line(`  largest process growth (${grew.type})`, grew.bytes / 1e6, Math.round((AIMS.memoryFactor * dxf.bytes) / 1e6), 'MB');
  await page.close();
}

async function project(base, browser, dir) {
  const file = writeBigProject(dir);
  const page = await open(base, browser.context, '?screen=t1');
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  const memory = startWatch(browser.userDataDir);
  const watch = await watchLongTasks(page);
  const t0 = Date.now();
  await page.setInputFiles('[data-project-file]', file.file);
  await page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true, null, WAIT);
  await idle(page);
  const tasks = await watch.end();
  console.log(`project of ${(file.bytes / 1e6).toFixed(1)} MB, a 200,000-line part and 2,500 small ones`);
  console.log(`  import: ${Date.now() - t0} ms, page frozen (tasks over 100 ms) ${Math.round(longSum(tasks))} ms`);
  line('  longest page task', longest(tasks), AIMS.longestMs, 'ms');
  const grew = largestGrowth(browser.userDataDir, memory);
  line(`  largest process growth (${grew.type})`, grew.bytes / 1e6, Math.round((AIMS.memoryFactor * file.bytes) / 1e6), 'MB');
  await page.close();
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'big-import-bench-'));
  const server = await serve(process.env.BIG_IMPORT_APP || path.join(__dirname, '..', '..', 'app'), 0);
  const browser = await launchBrowser();
  try {
    const base = `http://127.0.0.1:${server.address().port}`;
    const only = process.env.BIG_IMPORT_ONLY;
    if (only !== 'project') await outsideDxf(base, browser, dir);
    if (only !== 'dxf') await project(base, browser, dir);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
