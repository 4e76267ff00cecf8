// A search that finds nothing says so, and the rail names the unit the page
// computes in after an entry opens in its own unit.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

const BASE = { modeChosen: true, manufacturingMode: 'MANUAL' };
const SHELL = (p) => p.addInitScript(() => { window.__OVSM__ = { core: { invoke: async () => null } }; });

function rec(i, extra) {
  return Object.assign({ id: 'r' + (1700000000000 - i * 1000), k: 't1', t: '2026-01-01 10:0' + i, pv: '主管周长 450',
    note: '', vals: {}, unit: 0, calculationVersion: '3.21.7' }, extra);
}

test('a search without a match says so, and the sentence leaves with a match', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: Object.assign({}, BASE, { log: [rec(0), rec(1, { note: '甲班' })] }) });
  await page.evaluate(() => __modules.go('log'));
  const seen = () => page.evaluate(() => [
    Array.from(document.querySelectorAll('#app .rec'), (r) => !r.hidden),
    (document.querySelector('#app .no-match') || {}).textContent || '',
  ]);
  const cases = [
    ['锅炉房', [false, false], '没有找到与「锅炉房」相符的条目，换个词再试'],
    ['甲班', [false, true], ''],
    ['', [true, true], ''],
    ['zz', [false, false], '没有找到与「zz」相符的条目，换个词再试'],
  ];
  for (const [query, rows, note] of cases) {
    await page.fill('#app [data-list-search]', query);
    assert.deepEqual(await seen(), [rows, note], query);
  }
  assert.deepEqual(errors, []);
});

test('the rail shows the unit of a record opened in its own unit', async (t) => {
  const site = await startSite(t);
  for (const [pageUnit, recUnit, shown] of [[1, 0, 'CM'], [0, 1, 'MM']]) {
    const { page, errors } = await openPage(site, {
      storage: Object.assign({}, BASE, { unit: pageUnit, log: [rec(0, { unit: recUnit, vals: { t1_Cm: '450' } })] }),
      beforeGoto: SHELL,
    });
    await page.setViewportSize({ width: 1300, height: 900 });
    await page.waitForSelector('.navdrawer[role="navigation"]');
    await page.evaluate(() => __modules.go('log'));
    await page.click('#app [data-open]');
    await page.waitForSelector('#t1_Cm');
    assert.deepEqual(await page.evaluate(() => [document.querySelector('#unitl').textContent,
      document.querySelector('.navdrawer [data-setting="unitb"] b').textContent]), [shown, shown]);
    assert.deepEqual(errors, []);
  }
});
