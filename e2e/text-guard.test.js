// The text guard every page check carries: broken values in the places a user
// reads messages fail the check, wherever they flash by; other text passes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser } = require('./browser.js');

async function shownOn(markup, change) {
  const browser = await launchBrowser();
  const page = await browser.context.newPage();
  await page.setContent(markup);
  await page.evaluate(change);
  await page.waitForTimeout(200);
  try {
    await browser.close();
    return null;
  } catch (e) {
    return e.message;
  }
}

test('a broken value in a toast, status line or panel fails the check; elsewhere it does not', async () => {
  const cases = [
    { name: 'a toast gone at once', want: /div\.toast: 已排 undefined 件/, change: () => {
      const t = document.createElement('div');
      t.className = 'toast';
      t.textContent = '已排 undefined 件';
      document.body.appendChild(t);
      setTimeout(() => t.remove(), 0);
    } },
    { name: 'a status line', want: /利用率 NaN%/, change: () => { document.querySelector('[role="status"]').textContent = '利用率 NaN%'; } },
    { name: 'a panel', want: /#exov: 长度 \[object Object\]/, change: () => {
      document.body.insertAdjacentHTML('beforeend', '<div id="exov"><p>长度 ' + String({}) + '</p></div>');
    } },
    { name: 'a bare null in a live region', want: /仍有 null 条/, change: () => { document.querySelector('[aria-live]').textContent = '仍有 null 条'; } },
    { name: 'the same words outside the guarded places', want: null, change: () => {
      document.querySelector('#plain').textContent = 'undefined NaN Infinity null';
    } },
    { name: 'words that only contain them', want: null, change: () => {
      document.querySelector('[role="status"]').textContent = 'nullable · NaNometer';
    } },
  ];
  const markup = '<p id="plain"></p><p role="status">就绪</p><div aria-live="polite"></div>';
  for (const c of cases) {
    const said = await shownOn(markup, c.change);
    if (c.want) assert.match(String(said), c.want, c.name);
    else assert.equal(said, null, c.name);
  }
});
