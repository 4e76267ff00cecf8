// The step bar at the foot of a component page: it stays at the bottom edge,
// a section opened near it (工程信息, 更多保存与导出) is brought out from under
// it, and every focus stop of the page can be seen.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };
const SHELL = (p) => p.addInitScript(() => { window.__OVSM__ = { core: { invoke: async () => null } }; });
const SETUPS = [
  { name: 'desktop shell 1300 × 900', size: [1300, 900], beforeGoto: SHELL },
  { name: 'browser 390 × 844', size: [390, 844] },
];

// The bar's box, and whether the element is seen: its middle is not under the bar.
function seen(selector) {
  const el = typeof selector === 'string' ? document.querySelector(selector) : document.activeElement;
  const bar = document.querySelector('#flow-nav').getBoundingClientRect();
  const r = el.getBoundingClientRect();
  const x = r.left + r.width / 2;
  const y = r.top + Math.min(r.height, 40) / 2;
  const top = document.elementFromPoint(x, y);
  return { bar: [bar.top, bar.bottom], height: innerHeight, box: [r.top, r.bottom],
    shown: !!top && (el === top || el.contains(top) || top.contains(el)), what: el.tagName + ' ' + (el.textContent || '').trim().slice(0, 12) };
}

for (const setup of SETUPS) {
  test(`the step bar stays at the bottom edge and covers nothing just opened (${setup.name})`, async (t) => {
    const site = await startSite(t);
    const { page, errors } = await openPage(site, { storage: CHOSEN, beforeGoto: setup.beforeGoto });
    await page.setViewportSize({ width: setup.size[0], height: setup.size[1] });
    for (const k of ['t1', 'e3']) {
      await page.evaluate((key) => __modules.go('calc', key), k);
      await page.waitForSelector('#flow-nav [data-flow="next"]');
      const first = await page.evaluate(seen, '#flow-nav');
      assert.ok(Math.abs(first.bar[1] - first.height) <= 1, `${k}: the bar at the bottom edge ${JSON.stringify(first)}`);
    }
    await page.evaluate(() => __modules.go('calc', 't1'));
    await page.waitForSelector('.project-meta summary');
    await page.click('.project-meta summary');
    await page.waitForTimeout(300);
    const meta = await page.evaluate(seen, '.project-meta');
    assert.ok(meta.box[1] <= meta.bar[0] + 1, `工程信息 opened in the clear ${JSON.stringify(meta)}`);
    await page.click('#flow-nav [data-flow="next"]');
    await page.waitForSelector('#pout .acts-more summary', { state: 'visible' });
    await page.click('#pout .acts-more summary');
    await page.waitForTimeout(300);
    const more = await page.evaluate(seen, '#pout .acts-more');
    assert.ok(more.box[1] <= more.bar[0] + 1, `更多保存与导出 opened in the clear ${JSON.stringify(more)}`);
    const bar = await page.evaluate(seen, '#flow-nav');
    assert.ok(Math.abs(bar.bar[1] - bar.height) <= 1, `delivery: the bar at the bottom edge ${JSON.stringify(bar)}`);
    assert.deepEqual(errors, []);
  });
}

test('every focus stop of a component page can be seen', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: CHOSEN, beforeGoto: SHELL });
  await page.setViewportSize({ width: 1300, height: 900 });
  await page.evaluate(() => __modules.go('calc', 't1'));
  await page.waitForSelector('#t1_Cm');
  const stops = [];
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press('Tab');
    const at = await page.evaluate(seen, null);
    if (at.what.startsWith('BODY')) break;
    stops.push(at);
  }
  assert.ok(stops.some((s) => s.what.startsWith('SUMMARY 工程信息')), JSON.stringify(stops.map((s) => s.what)));
  for (const s of stops) assert.ok(s.shown, `${s.what} is seen: ${JSON.stringify(s)}`);
  assert.deepEqual(errors, []);
});

// In the shell the page is the whole window: Tab past the last stop comes back
// to the first (and Shift+Tab the other way) instead of leaving the focus on
// the window, where nothing shows it. A browser keeps its own way out.
test('Tab wraps round the page in the shell, not in a browser', async (t) => {
  const site = await startSite(t);
  const ends = () => {
    const stops = [...document.querySelectorAll('button, input, select, summary, a[href]')]
      .filter((el) => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length && !el.closest('[inert], details:not([open]) > :not(summary)'));
    const name = (el) => el && (el.id || el.textContent.trim().slice(0, 12));
    return { first: name(stops[0]), last: name(stops[stops.length - 1]), active: name(document.activeElement) };
  };
  for (const shell of [true, false]) {
    const { page, errors } = await openPage(site, { storage: CHOSEN, beforeGoto: shell ? SHELL : undefined });
    await page.setViewportSize({ width: 1300, height: 900 });
    await page.evaluate(() => __modules.go('calc', 't1'));
    await page.waitForSelector('#t1_Cm');
    const { first, last } = await page.evaluate(ends);
    await page.keyboard.press('Tab');
    assert.equal((await page.evaluate(ends)).active, first);
    await page.keyboard.press('Shift+Tab');
    const back = (await page.evaluate(ends)).active;
    if (shell) assert.equal(back, last, 'Shift+Tab from the first stop goes to the last');
    else assert.notEqual(back, last, 'a browser lets the focus leave the page');
    await page.keyboard.press('Tab');
    const round = (await page.evaluate(ends)).active;
    if (shell) assert.equal(round, first, 'Tab from the last stop comes back to the first');
    assert.deepEqual(errors, []);
  }
});
