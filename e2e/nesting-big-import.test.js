// A 20 MB outside DXF and a 26 MB nesting project through the page: the
// page answers throughout (no task of it over 100 ms while the file is
// read and added), no process of the browser grows past eight times the
// file, and the layout holds what the file does.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { serve } = require('../config/static-server.js');
const { launchBrowser } = require('./browser.js');
const { openPage } = require('./page-helpers.js');
const { installToastWatcher } = require('./documents-stand-ins.js');
const { startWatch, largestGrowth } = require('./process-memory.js');
const { writeSquaresDxf, writeBigProject } = require('./big-import-files.js');
const { watchLongTasks } = require('./long-tasks.js');

const AUTO = { modeChosen: true, manufacturingMode: 'AUTO' };
const LONGEST_TASK_MS = 100;
const MEMORY_FACTOR = 8;
const WAIT = { timeout: 300000 };

async function site(t) {
  const server = await serve(path.join(__dirname, '..', 'app'), 0);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); server.close(); });
  return { base: `http://127.0.0.1:${server.address().port}`, context: browser.context, userDataDir: browser.userDataDir };
}

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'big-import-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

const idle = (page) => page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'), null, WAIT);

// The live session's layout, read through the page's own module.
const layoutFacts = (page, ids) => page.evaluate(async (wanted) => {
  const { NEST_SESSION } = await import('./workspace/nesting-ui.js');
  const layout = NEST_SESSION.layout;
  return {
    parts: layout.parts.map((p) => p.id), tray: layout.tray.map((p) => p.id),
    entities: wanted.map((id) => layout.partEntities(id)), saved: NEST_SESSION.saveState,
  };
}, ids);

const rounded = (pts) => pts.map((p) => [Math.round(p.x * 1e6) / 1e6, Math.round(p.y * 1e6) / 1e6]);
const figures = (growth, long) => `largest growth ${Math.round(growth.bytes / 1e6)} MB (${growth.type}), page tasks over ${LONGEST_TASK_MS} ms: ${long.join(', ') || 'none'}`;

function assertWithin(growth, bytes, what) {
  assert.ok(growth.bytes <= MEMORY_FACTOR * bytes,
    `${what}: the ${growth.type} process grew ${Math.round(growth.bytes / 1e6)} MB for a file of ${Math.round(bytes / 1e6)} MB`);
}

// Still open: the new part's draft (162 MB of text) is written, handed on and stored whole, and the page
// parses its preview and sends the checking worker the whole layout in single tasks.
const DXF_TODO = 'confirming 125,000 squares: 31-50 s, page tasks up to 2.6 s and renderer +2.2 GB at load 18-32';
const PROJECT_TODO = 'the layout, its view and checks now come in pieces, but the cut numbers, preview and cut-order rows of 202,366 paths are made and shown in single tasks: page tasks up to 6.2 s and renderer +2.8 GB at load 26; the import sends the 34 parts that overlap the big one to the tray (2,367 placed, not 2,401)';

test('a 20 MB outside DXF of 125,000 squares: review and confirm leave the page answering, memory within 8 x the file', { todo: DXF_TODO }, async (t) => {
  const dxf = writeSquaresDxf(tempDir(t));
  const s = await site(t);
  const { page, errors } = await openPage(s, { storage: AUTO, csp: true });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await page.evaluate(installToastWatcher);
  const base = startWatch(s.userDataDir);
  const tasks = await watchLongTasks(page);
  await page.setInputFiles('#extdxf', dxf.file);
  // two layers, one not named: the review
  await page.waitForSelector('[data-import-review] select', WAIT);
  const labels = await page.$$eval('[data-import-review] .lb', (l) => l.map((x) => x.textContent));
  assert.deepEqual(labels, ['NOTES · 1 个实体', 'CUT · 125000 个实体']);
  await page.selectOption('[data-import-layer="0"]', 'IGNORE');
  await page.evaluate(() => document.querySelector('[data-nest="import-confirm"]').click());
  await page.waitForFunction(() => window.__toasts.some((x) => x.text.startsWith('已转入 1 个图形')), null, WAIT);
  await idle(page);
  const long = (await tasks.end()).filter((d) => d > LONGEST_TASK_MS);
  const growth = largestGrowth(s.userDataDir, base);
  t.diagnostic(figures(growth, long));

  const facts = await layoutFacts(page, ['part-1']);
  assert.deepEqual(facts.parts, ['part-1']);
  const contours = facts.entities[0];
  assert.equal(contours.length, 125000);
  assert.ok(contours.every((e) => e.layer === 'CUT'));
  assert.deepEqual(rounded(contours[0].points), dxf.first);
  assert.deepEqual(rounded(contours[contours.length - 1].points), dxf.last);
  const shown = await page.evaluate(() => window.__toasts.map((x) => x.text).join('\n'));
  assert.doesNotMatch(shown, /undefined|NaN/);
  assert.deepEqual(errors, []);
  assert.deepEqual(long, []);
  assertWithin(growth, dxf.bytes, 'outside DXF');
});

test('a 26 MB project of a 200,000-line part and 2,500 small ones opens without freezing the page, memory within 8 x the file', { todo: PROJECT_TODO }, async (t) => {
  const project = writeBigProject(tempDir(t));
  const s = await site(t);
  const { page, errors } = await openPage(s, { storage: AUTO, query: '?screen=t1', csp: true });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await page.evaluate(installToastWatcher);
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  const base = startWatch(s.userDataDir);
  const tasks = await watchLongTasks(page);
  await page.setInputFiles('[data-project-file]', project.file);
  // the busy line with its stop shows while the worker reads
  await page.waitForSelector('.dlgov[data-busy] [data-busy-stop]', WAIT);
  await page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true && __modules.NEST_SESSION.saveState === 'saved', null, WAIT);
  await idle(page);
  const long = (await tasks.end()).filter((d) => d > LONGEST_TASK_MS);
  const growth = largestGrowth(s.userDataDir, base);
  t.diagnostic(figures(growth, long));

  const facts = await layoutFacts(page, ['big', 'p1']);
  assert.equal(facts.parts.length, project.parts);
  assert.equal(facts.tray.length, project.tray);
  assert.equal(facts.parts[0], 'big');
  assert.equal(facts.entities[0].length, 200000);
  assert.deepEqual(rounded(facts.entities[1].flatMap((e) => e.points)), project.sample.flatMap(([x0, y0, x1, y1]) => [[x0, y0], [x1, y1]])
    .map(([x, y]) => [Math.round(Number(x.toFixed(6)) * 1e6) / 1e6, Math.round(Number(y.toFixed(6)) * 1e6) / 1e6]));
  assert.deepEqual(errors, []);
  assert.deepEqual(long, []);
  assertWithin(growth, project.bytes, 'project');
});
