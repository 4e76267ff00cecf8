// A dead engine in Chromium: a forced abort inside WebAssembly, then the same
// page computes again with its state, records and drafts as they were.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

const DIED = '计算引擎出错，这一步没有完成；引擎已重新启动，请再试一次';
const RECORD = { id: 'r1700000000000', k: 't1', t: '2026-01-01 10:00', pv: '主管周长 450', note: '', vals: { t1_Cm: '77' },
  unit: 0, calculationVersion: '3.21.7' };

const pageState = (page) => page.evaluate(() => ({
  view: __modules.S.view, cur: __modules.S.cur, unit: __modules.S.unit, vals: JSON.stringify(__modules.S.vals), stored: localStorage.getItem('sm10'),
}));

test('the page survives its engine and computes again', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: { modeChosen: true, manufacturingMode: 'MANUAL', log: [RECORD] } });
  await page.evaluate(() => __modules.go('calc', 't1'));
  await page.fill('#t1_Cm', '88');
  await page.dispatchEvent('#t1_Cm', 'input');
  await page.waitForTimeout(1500); // the delayed save of the edit
  const before = await pageState(page);
  const answer = await page.evaluate(() => __modules.Engine.call('run', { k: 't1', unit: __modules.S.unit, machining: 'MANUAL', vals: __modules.S.vals }));

  const said = await page.evaluate(() => { try { __modules.Engine.call('engine.abort', {}); return null; } catch (e) { return e.message; } });
  assert.equal(said, DIED);
  assert.deepEqual(await pageState(page), before, 'nothing of the page changed');

  await page.evaluate(() => __modules.Engine.whenReady());
  const again = await page.evaluate(() => __modules.Engine.call('run', { k: 't1', unit: __modules.S.unit, machining: 'MANUAL', vals: __modules.S.vals }));
  assert.deepEqual(again, answer);
  // The page's own paths work on the new engine: a redraw and opening the record.
  await page.evaluate(() => { __modules.go('home'); __modules.go('calc', 't1'); });
  assert.equal(await page.inputValue('#t1_Cm'), '88');
  await page.evaluate(() => __modules.go('log'));
  await page.click('#app [data-open]');
  assert.deepEqual(await page.evaluate(() => [__modules.S.view, __modules.S.vals.t1_Cm]), ['calc', '77']);
  assert.deepEqual(errors, []);
});
