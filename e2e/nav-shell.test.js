// The navigation shell in Chromium with the real style sheet and a fake model.
/* global fake, NAV -- the fake page's names (e2e/pages/nav-fake.js); page.evaluate runs there */
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { serve } = require('../config/static-server.js');
const { launchBrowser } = require('./browser.js');

let server;
let browser;
test.before(async () => {
  server = await serve(path.join(__dirname, '..'), 0);
  browser = await launchBrowser();
});
test.after(async () => { await browser.close(); server.close(); });

async function openFake({ desktop = false, width = 1400, height = 900, clock = false, inside = browser } = {}) {
  const page = await inside.context.newPage();
  await page.setViewportSize({ width, height });
  await page.goto(`http://127.0.0.1:${server.address().port}/e2e/pages/nav-fake.html${desktop ? '?desktop=1' : ''}`);
  await page.waitForFunction(() => document.documentElement.dataset.navReady === '1');
  // from here time moves only by runFor
  if (clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  return page;
}

test('rail or drawer follows the desktop marker, never the width', async () => {
  const cases = [
    { desktop: true, width: 800, rail: true },
    { desktop: false, width: 1400, rail: false },
  ];
  for (const c of cases) {
    const page = await openFake(c);
    await page.waitForTimeout(50);
    const seen = await page.evaluate(() => {
      const ov = document.querySelector('.navov');
      const aside = ov && ov.querySelector('.navdrawer');
      const box = aside && aside.getBoundingClientRect();
      return {
        present: Boolean(ov), role: aside && aside.getAttribute('role'), x: box && box.x, w: box && box.width,
        navbtn: getComputedStyle(document.getElementById('navbtn')).display !== 'none',
        navOpen: document.body.classList.contains('nav-open'),
      };
    });
    if (c.rail) {
      assert.deepEqual(seen, { present: true, role: 'navigation', x: 0, w: 240, navbtn: false, navOpen: false });
    } else {
      assert.deepEqual({ present: seen.present, navbtn: seen.navbtn }, { present: false, navbtn: true });
      await page.click('#navbtn');
      await page.waitForFunction(() => document.querySelector('.navov.open'));
      const drawer = await page.evaluate(() => ({
        role: document.querySelector('.navdrawer').getAttribute('role'),
        z: getComputedStyle(document.querySelector('.navov')).zIndex,
        navOpen: document.body.classList.contains('nav-open'),
        focused: document.activeElement.className,
      }));
      assert.deepEqual(drawer, { role: 'dialog', z: '90', navOpen: true, focused: 'navclose' });
    }
    await page.close();
  }
});

test('notices open 210 ms after the click; the drawer is gone by then, the rail stays', async (t) => {
  // The fake clock belongs to a whole browser context: give it one of its own.
  const own = await launchBrowser();
  t.after(() => own.close());
  await own.context.clock.install();
  for (const desktop of [false, true]) {
    const page = await openFake({ desktop, clock: true, inside: own });
    if (!desktop) {
      await page.click('#navbtn');
      await page.clock.runFor(20);
    }
    await page.click('[data-navnotices]');
    const at = await page.evaluate(() => performance.now());
    await page.clock.runFor(209);
    assert.equal(await page.evaluate(() => calls.filter((c) => c[0] === 'onNotices').length), 0);
    assert.equal(await page.locator('.navov').count(), 1, 'still sliding out');
    await page.clock.runFor(1);
    const calls = await page.evaluate(() => calls.filter((c) => c[0] === 'onNotices'));
    assert.equal(calls.length, 1);
    assert.ok(calls[0][1] - at >= 210);
    assert.equal(await page.locator('.navov').count(), desktop ? 1 : 0);
    await page.close();
  }
});

test('Tab wraps inside the drawer; Escape closes it and gives the focus back', async () => {
  const page = await openFake();
  await page.focus('#navbtn');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement && document.activeElement.classList.contains('navclose'));
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.workmode), 'auto', 'Shift+Tab on the first goes to the last');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'navclose', 'Tab on the last wraps');
  // the hidden settings row takes no part in the cycle until it is shown
  await page.click('[data-navsettings]');
  await page.focus('[data-workmode="auto"]');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'navclose');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.navov'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'navbtn');
  await page.close();
});

test('the unit setting switches the page unit and its own label, the menu stays open', async () => {
  const page = await openFake();
  await page.click('#navbtn');
  await page.click('[data-navsettings]');
  await page.click('[data-setting="unitb"]');
  assert.equal(await page.textContent('[data-setting="unitb"] b'), 'CM');
  assert.equal(await page.textContent('#unitl'), 'CM');
  assert.equal(await page.locator('.navov').count(), 1);
  await page.close();
});

test('in the rail: entries keep it, the component page marks home, close(true) removes it', async () => {
  const page = await openFake({ desktop: true, width: 1300 });
  await page.click('[data-navview="log"]');
  assert.equal(await page.getAttribute('[data-navview="log"]', 'aria-current'), 'page');
  await page.evaluate(() => { fake.view = 'calc'; NAV.markActive(); });
  assert.equal(await page.getAttribute('[data-navview="home"]', 'aria-current'), 'page');
  await page.evaluate(() => { fake.statusLabel = '查看账号状态'; NAV.close(); });
  assert.equal(await page.textContent('[data-navstatus]'), '查看账号状态');
  await page.click('[data-workmode="auto"]');
  assert.equal(await page.getAttribute('.navmodetrack', 'data-manufacturing-mode'), 'AUTO');
  assert.equal(await page.locator('.navov').count(), 1);
  await page.evaluate(() => NAV.close(true));
  await page.waitForFunction(() => !document.querySelector('.navov'));
  await page.close();
});
