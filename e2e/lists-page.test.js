// Records, templates and the menu in Chromium against the real page: hostile
// stored texts, opening in the other unit, the template panel by keyboard,
// the rail and the drawer leading to the lists, the shell's style policy,
// and the timed parts (save button, undo) under a fake clock.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage, untilReady } = require('./page-helpers.js');

const BASE = { modeChosen: true, manufacturingMode: 'MANUAL' };
const HOSTILE = '"><img src=x onerror=window.__pwned=1>';
const state = (extra) => Object.assign({}, BASE, extra);

function rec(i, extra) {
  return Object.assign({ id: 'r' + (1700000000000 - i * 1000), k: 't1', t: '2026-01-01 10:0' + i, pv: '主管周长 450',
    note: '', vals: {}, unit: 0, calculationVersion: '3.21.7' }, extra);
}
function tpl(i, extra) {
  return Object.assign({ id: 't' + (1700000000000 - i * 1000), name: '模板' + i, k: 't1', md: null, unit: 0,
    calculationVersion: '3.21.7', vals: {}, at: 1700000000000 - i * 1000 }, extra);
}
const storedLists = (page) => page.evaluate(() => {
  const s = JSON.parse(localStorage.getItem('sm10'));
  return [s.log.map((r) => r.id), s.tpl.map((t) => t.id)];
});

test('lists in Chromium', async (t) => {
  const site = await startSite(t);

  await t.test('hostile stored texts never run and stay readable; open and delete work', async () => {
    const bad = (s) => s + HOSTILE;
    const { page, errors } = await openPage(site, { storage: state({
      log: [{ id: bad('r1700000000000'), k: 't1', t: bad('t'), pv: bad('pv'), note: bad('n'), vals: { t1_Cm: '77' }, unit: 0,
        calculationVersion: bad('v'), projectName: bad('p') }],
      tpl: [{ id: bad('t1700000000000'), name: bad('nm'), k: 't1', md: bad('md'), unit: 0, calculationVersion: bad('v'),
        projectName: bad('p'), vals: { t1_Cm: bad('x') }, at: 1700000000000 }],
    }) });
    for (const view of ['home', 'log', 'tpl']) {
      await page.evaluate((v) => __modules.go(v), view);
      await page.waitForTimeout(100);
      const seen = await page.evaluate(() => [window.__pwned, document.querySelectorAll('#app img').length,
        document.querySelector('#app').textContent.includes('"><img src=x onerror=window.__pwned=1>')]);
      assert.deepEqual(seen, [undefined, 0, true], view);
    }
    await page.evaluate(() => __modules.go('log'));
    await page.click('#app [data-open]');
    assert.deepEqual(await page.evaluate(() => [__modules.S.view, __modules.S.vals.t1_Cm]), ['calc', '77']);
    await page.evaluate(() => __modules.go('tpl'));
    await page.click('#app [data-tpldel]');
    await page.waitForFunction(() => document.querySelectorAll('#app .rec').length === 0);
    await page.evaluate(() => __modules.go('log'));
    await page.click('#app [data-del]');
    await page.waitForFunction(() => document.querySelectorAll('#app .rec').length === 0);
    assert.deepEqual(await storedLists(page), [[], []]);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, []);
  });

  await t.test('a millimetre record and template open into a centimetre page', async () => {
    const entry = { k: 't1', unit: 1, vals: { t1_Cm: '4500' } };
    for (const [sel, extra] of [['[data-open]', { log: [rec(0, entry)] }], ['[data-tplopen]', { tpl: [tpl(0, entry)] }]]) {
      const { page } = await openPage(site, { storage: state(Object.assign({ unit: 0, vals: { r1_Cb: '450' } }, extra)) });
      await page.click('#app ' + sel);
      assert.deepEqual(await page.evaluate(() => [__modules.S.unit, __modules.S.vals.t1_Cm, __modules.S.vals.r1_Cb, document.querySelector('#unitl').textContent]),
        [1, '4500', '4500', 'MM'], sel);
      assert.equal(await page.inputValue('#t1_Cm'), '4500');
    }
    for (const unit of [2, 'mm']) {
      const { page } = await openPage(site, { storage: state({ unit: 0, vals: { r1_Cb: '450' }, log: [rec(0, { unit })] }) });
      await page.click('#app [data-open]');
      assert.match(await page.textContent('.toast.err'), /单位无法识别/);
      assert.deepEqual(await page.evaluate(() => [__modules.S.view, __modules.S.unit, __modules.S.vals.r1_Cb]), ['home', 0, '450'], String(unit));
      assert.ok(!(await page.textContent('#app .rec')).includes('undefined'));
    }
  });

  await t.test('template panel by keyboard: typing replaces the selected default, Enter saves', async () => {
    const { page } = await openPage(site, { storage: state({}) });
    await page.evaluate(() => { __modules.go('calc', 't1'); __modules.tplSave(); });
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'tplnm');
    await page.keyboard.type('二号炉 三通');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#exov', { state: 'detached' });
    assert.equal(await page.textContent('.toast'), '已存模板：二号炉 三通');
    assert.equal(await page.evaluate(() => __modules.S.tpl[0].name), '二号炉 三通');
  });

  await t.test('drawer outside the shell leads to the records, and marks the entry', async () => {
    const { page } = await openPage(site, { storage: state({ log: [rec(0)], tpl: [tpl(0)] }) });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.click('#navbtn');
    await page.click('.navdrawer [data-navview="log"]');
    await page.waitForSelector('.navov', { state: 'detached' });
    assert.equal(await page.evaluate(() => __modules.S.view), 'log');
    assert.equal(await page.textContent('#title'), '工程记录' + '手动');
    await page.click('#navbtn');
    assert.equal(await page.getAttribute('.navdrawer [data-navview="log"]', 'aria-current'), 'page');
    await page.click('.navdrawer [data-navview="tpl"]');
    assert.equal(await page.evaluate(() => __modules.S.view), 'tpl');
  });

  await t.test('the drawer on the real page: removes a toast, switches the unit in place, Escape returns the focus', async () => {
    const { page, errors } = await openPage(site, { storage: state({ unit: 0 }) });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.evaluate(() => __modules.toast('旧提示'));
    await page.click('#navbtn');
    assert.equal(await page.$('.toast'), null);
    await page.waitForFunction(() => document.activeElement && document.activeElement.matches('.navclose'));
    await page.click('.navdrawer [data-navsettings]');
    await page.click('.navdrawer [data-setting="unitb"]');
    assert.deepEqual(await page.evaluate(() => [__modules.S.unit, document.querySelector('#unitl').textContent,
      document.querySelector('[data-setting="unitb"] b').textContent, !!document.querySelector('.navov')]), [1, 'MM', 'MM', true]);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.navov', { state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'navbtn');
    assert.deepEqual(errors, []);
  });

  await t.test('the rail in the desktop shell stays through entries and marks each view', async () => {
    const { page } = await openPage(site, {
      storage: state({ log: [rec(0)], tpl: [tpl(0)] }),
      beforeGoto: (p) => p.addInitScript(() => { window.__OVSM__ = { core: { invoke: async () => null } }; }),
    });
    await page.setViewportSize({ width: 800, height: 900 });
    await page.waitForSelector('.navdrawer[role="navigation"]');
    // A bridge that arrives after the first draw still gets the shell's title.
    await page.waitForFunction(() => document.querySelector('#title').textContent.startsWith('形态库'));
    const current = () => page.evaluate(() => Array.from(document.querySelectorAll('.navitem[aria-current="page"]'),
      (e) => e.getAttribute('data-navview')));
    for (const view of ['tpl', 'log', 'home']) {
      await page.click(`.navdrawer [data-navview="${view}"]`);
      assert.equal(await page.evaluate(() => __modules.S.view), view);
      assert.deepEqual(await current(), [view]);
      assert.ok(await page.isVisible('.navdrawer'), 'the rail stays');
    }
    assert.equal(await page.isVisible('#navbtn'), false);
    await page.click('#app [data-open]');
    assert.deepEqual(await current(), ['home'], 'the component page belongs to the catalogue');
  });

  await t.test("every list view, the template panel and a toast under the shell's style policy", async () => {
    const { page, errors } = await openPage(site, { csp: true, storage: state({ log: [rec(0), rec(1, { k: 'gone' })],
      tpl: [tpl(0), tpl(1, { sync_conflict: true })] }) });
    for (const view of ['home', 'log', 'tpl']) await page.evaluate((v) => __modules.go(v), view);
    await page.evaluate(() => { __modules.go('calc', 't1'); __modules.tplSave(); });
    await page.click('#tplgo');
    await page.evaluate(() => __modules.go('log'));
    await page.click('#app [data-del]');
    await page.waitForSelector('.toast.action');
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.deepEqual(errors, []);
  });
});

test('timed list behaviour under a fake clock', async (t) => {
  const site = await startSite(t);

  await t.test('the save button says 已存 for 1400 ms', async () => {
    const { page } = await openPage(site, { storage: state({}), clock: true, noWait: true });
    await untilReady(page);
    await page.evaluate(() => __modules.go('calc', 't1'));
    const label = () => page.evaluate(() => [document.querySelector('#savebtn').textContent,
      document.querySelector('#savebtn').classList.contains('ok')]);
    await page.evaluate(() => __modules.addLog());
    assert.deepEqual(await label(), ['已存', true]);
    await page.clock.runFor(1399);
    assert.deepEqual(await label(), ['已存', true]);
    await page.clock.runFor(2);
    assert.deepEqual(await label(), ['保存工程记录', false]);
  });

  await t.test('deleting the second of three and undoing within 7 s puts it back second', async () => {
    const three = [rec(0), rec(1), rec(2)];
    const { page } = await openPage(site, { storage: state({ log: three }), clock: true, noWait: true });
    await untilReady(page);
    await page.evaluate(() => __modules.go('log'));
    const rows = () => page.evaluate(() => Array.from(document.querySelectorAll('#app .rec'), (r) => r.getAttribute('data-id')));
    await page.click(`#app [data-del="${three[1].id}"]`);
    for (let i = 0; i < 50 && (await rows()).length !== 2; i++) await page.clock.runFor(10);
    assert.deepEqual(await rows(), [three[0].id, three[2].id]);
    await page.clock.runFor(6900);
    await page.click('.toast button');
    for (let i = 0; i < 50 && (await rows()).length !== 3; i++) await page.clock.runFor(10);
    assert.deepEqual(await rows(), three.map((r) => r.id));
    assert.deepEqual((await storedLists(page))[0], three.map((r) => r.id));

    await page.click(`#app [data-del="${three[1].id}"]`);
    for (let i = 0; i < 50 && !(await page.$('.toast.action')); i++) await page.clock.runFor(10);
    await page.clock.runFor(7001);
    assert.equal(await page.$('.toast'), null, 'the undo is gone after 7 s');
  });
});
