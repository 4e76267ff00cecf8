// The account panel's words and focus in Chromium, as a user meets them: the
// phone field has its label, the sync line keeps the page's 24-hour clock in
// an English browser, and the deletion dialog waits with the focus in its input.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../service-standin/server.js');
const { newProfile, lineIs, openAccount, logInBySms, switchSyncOn } = require('./account-page.js');

const PHONE = '13612345678';

test('account panel: labelled phone field, 24-hour sync time, the deletion dialog focuses its input', async (t) => {
  const s = await start({ port: 0, testMode: true, print: () => {} });
  t.after(() => s.close());
  const { page, errors } = await newProfile(t, s.origin, { browserArgs: ['--lang=en-US'] });
  await openAccount(page);
  const phoneLabels = await page.$eval('#vphone', (el) => Array.from(el.labels, (l) => l.textContent));
  assert.deepEqual(phoneLabels, ['1手机号']);
  const codeLabels = await page.$eval('#vcode', (el) => [el.labels.length, el.getAttribute('aria-label')]);
  assert.deepEqual(codeLabels, [1, '六位短信验证码']);

  await logInBySms(page, s, PHONE);
  await switchSyncOn(page);
  await lineIs(page, '#vsyncstatus', /^已同步 · \d\d:\d\d$/);

  await page.click('#vdelete');
  await page.waitForSelector('#vdelconfirm');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'vdelconfirm', null, { timeout: 3000 });
  // The phrase typed straight away enables the button; nothing is deleted here.
  const phrase = await page.getAttribute('#vdelconfirm', 'placeholder');
  await page.keyboard.type(phrase);
  assert.equal(await page.$eval('#vdelgo', (b) => b.disabled), false);
  const shown = await page.$eval('.dlgov', (el) => el.textContent);
  assert.ok(!/undefined|NaN/.test(shown), shown);
  assert.deepEqual(errors, []);
});
