// The browser database in Chromium's own IndexedDB, across reloads of the page:
// the start-up mirror, both draft slots, and a damaged draft set aside.
/* global OVStorage -- the page's storage, page-wide; page.evaluate runs in the page */
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { serve } = require('../config/static-server.js');
const { launchBrowser } = require('./browser.js');

// An empty 1500 x 3000 mm layout in the project-file form, so the layout reader
// (when the nesting module is loaded) accepts the drafts.
const EMPTY_PROJECT = JSON.stringify({ format: 'zederaveda-nesting', version: 2, unit: 'mm', stock: { width: 1500, height: 3000 },
  machine: null, commonEdge: false, gap: 0, componentInstances: [], parts: [], tray: [] }, null, 2);

let server;
let browser;
test.before(async () => {
  server = await serve(path.join(__dirname, '..', 'app'), 0);
  browser = await launchBrowser();
});
test.after(async () => { await browser.close(); server.close(); });

const ready = (page) => page.waitForFunction(() => window.OVStorage && OVStorage.manufacturingStatus().ready, null, { timeout: 20000 });

// Reads or writes the database directly, as another program would.
const raw = (page, op, value) => page.evaluate(([o, v]) => new Promise((resolve, reject) => {
  const open = indexedDB.open('orvane-sheetmetal');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    const tx = db.transaction(['meta', 'records'], o === 'plant' ? 'readwrite' : 'readonly');
    const out = {};
    if (o === 'plant') tx.objectStore('meta').put(v);
    else {
      const m = tx.objectStore('meta').getAll();
      const r = tx.objectStore('records').getAll();
      m.onsuccess = () => { out.meta = m.result; };
      r.onsuccess = () => { out.records = r.result; };
    }
    tx.oncomplete = () => { db.close(); resolve(out); };
    tx.onabort = () => { db.close(); reject(tx.error); };
  };
}), [op, value]);

test('drafts of both tags survive a reload; a damaged draft is set aside once and storage goes on', async () => {
  const page = await browser.context.newPage();
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  await page.goto(url);
  await page.evaluate(() => localStorage.setItem('sm10', JSON.stringify({ unit: 1, log: [{ id: 'r1700000000001', k: 't1' }], tpl: [] })));
  await page.reload();
  await ready(page);
  const saved = await page.evaluate(async (data) => {
    const repo = __modules.OVManufacturingStore.create(localStorage);
    await repo.writeDraft({ tag: 'current-project', data, sourceTags: ['t1'] });
    await repo.writeDraft({ tag: 'external-import', data, sourceTags: ['outside.dxf'] });
    return repo.readDraft('current-project');
  }, EMPTY_PROJECT);
  assert.equal((await raw(page, 'read')).records[0].id, 'r1700000000001', 'the stored snapshot was mirrored at start');

  await page.reload();
  await ready(page);
  const again = await page.evaluate(() => {
    const repo = __modules.OVManufacturingStore.create(localStorage);
    return [repo.readDraft('current-project'), repo.readDraft('external-import').sourceTags, OVStorage.manufacturingSetAside()];
  });
  assert.deepEqual(again, [saved, ['outside.dxf'], []]);

  const damaged = { id: 'manufacturing_draft_current', schemaVersion: 1, raw: '{"tag":"current-project"', updatedAt: 1 };
  await raw(page, 'plant', damaged);
  await page.reload();
  await ready(page);
  const after = await page.evaluate(async (data) => {
    const first = OVStorage.manufacturingSetAside();
    const second = OVStorage.manufacturingSetAside();
    const repo = __modules.OVManufacturingStore.create(localStorage);
    const none = repo.readDraftAny();
    await repo.writeDraft({ tag: 'current-project', data, sourceTags: ['again'] });
    return { first, second, none, now: repo.readDraftAny().sourceTags[0], external: repo.readDraft('external-import').tag };
  }, EMPTY_PROJECT);
  assert.equal(after.first.length, 1);
  assert.deepEqual([after.first[0].kind, after.first[0].message], ['draft', '排版工程数据损坏']);
  assert.deepEqual([after.second, after.none, after.now, after.external], [[], null, 'again', 'external-import']);
  const kept = (await raw(page, 'read')).meta.find((r) => r.id === after.first[0].id);
  assert.equal(kept.raw, damaged.raw, 'the bad text is still stored');
  await page.close();
});
