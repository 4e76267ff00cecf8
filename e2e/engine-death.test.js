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
  view: S.view, cur: S.cur, unit: S.unit, vals: JSON.stringify(S.vals), stored: localStorage.getItem('sm10'),
}));

test('the page survives its engine and computes again', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: { modeChosen: true, manufacturingMode: 'MANUAL', log: [RECORD] } });
  await page.evaluate(() => go('calc', 't1'));
  await page.fill('#t1_Cm', '88');
  await page.dispatchEvent('#t1_Cm', 'input');
  await page.waitForTimeout(1500); // the delayed save of the edit
  const before = await pageState(page);
  const answer = await page.evaluate(() => Engine.call('run', { k: 't1', unit: S.unit, machining: 'MANUAL', vals: S.vals }));

  const said = await page.evaluate(() => { try { Engine.call('engine.abort', {}); return null; } catch (e) { return e.message; } });
  assert.equal(said, DIED);
  assert.deepEqual(await pageState(page), before, 'nothing of the page changed');

  await page.evaluate(() => Engine.whenReady());
  const again = await page.evaluate(() => Engine.call('run', { k: 't1', unit: S.unit, machining: 'MANUAL', vals: S.vals }));
  assert.deepEqual(again, answer);
  // The page's own paths work on the new engine: a redraw and opening the record.
  await page.evaluate(() => { go('home'); go('calc', 't1'); });
  assert.equal(await page.inputValue('#t1_Cm'), '88');
  await page.evaluate(() => go('log'));
  await page.click('#app [data-open]');
  assert.deepEqual(await page.evaluate(() => [S.view, S.vals.t1_Cm]), ['calc', '77']);
  assert.deepEqual(errors, []);
});
