// The nesting panel's settings and orders as a user changes them quickly:
// the user's own post-processor commands across undo, a template and a
// reload; 提前/推后 pressed again before the checks come back; a refused
// trial-run value. In Chromium under the shell's policy.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, pressNestAction } = require('./page-helpers.js');
const { installToastWatcher } = require('./documents-stand-ins.js');
const { idle, waitToast, session, panelWithRectangles, openNestingPanel, toStage } = require('./nesting-three-parts.js');

const TYPED = { customName: '车间 2 号机', customHeader: 'M8; T1', customOn: 'M4', customOff: 'M6', customEnd: 'M2' };
const OWN_PROFILE = { name: '车间 2 号机', header: ['M8', 'T1'], on: 'M4', off: 'M6', end: 'M2' };

const commandFields = (page) => page.evaluate((keys) => Object.fromEntries(keys.map((k) => [k, document.querySelector('#nest-' + k).value])),
  Object.keys(TYPED));

async function setField(page, key, value) {
  const sel = '#nest-' + key;
  if (await page.evaluate((s) => document.querySelector(s).tagName === 'SELECT', sel)) await page.selectOption(sel, value);
  else await page.fill(sel, value);
  await page.dispatchEvent(sel, 'change');
}

// The fields of the process stage, where the user-defined block is, as typed.
async function typeOwnCommands(page) {
  await toStage(page, 'machine');
  await setField(page, 'postprocessor', 'plasma-custom');
  await toStage(page, 'process');
  await page.click('[data-custom-block] summary');
  for (const [k, v] of Object.entries(TYPED)) await setField(page, k, v);
  assert.deepEqual(await session(page, (s) => s.layout.machine.customProfile), OWN_PROFILE);
}

// Choosing the user-defined post-processor again gives the commands typed before.
async function chooseOwnAgain(page, when) {
  await toStage(page, 'machine');
  await setField(page, 'postprocessor', 'plasma-custom');
  assert.deepEqual(await session(page, (s) => s.layout.machine.customProfile), OWN_PROFILE, when);
  await setField(page, 'postprocessor', 'plasma-generic');
}

test('the user\'s own post-processor commands survive undo, a template load and a reload under another post-processor', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await panelWithRectangles(site);
  await typeOwnCommands(page);
  await toStage(page, 'machine');
  await setField(page, 'postprocessor', 'plasma-generic');
  assert.equal(await session(page, (s) => s.layout.machine.customProfile), undefined);

  // undo of a later change
  await setField(page, 'thickness', '2');
  await pressNestAction(page, 'undo', '.nest-stages');
  assert.equal(await session(page, (s) => s.layout.machine.thickness), 1);
  assert.deepEqual(await commandFields(page), TYPED, 'after undo');
  await chooseOwnAgain(page, 'after undo');

  // a template of the other post-processor
  await page.click('[data-stage="machine"] details.nest-block summary');
  await page.fill('#nest-templateName', '通用');
  await pressNestAction(page, 'template-save', '.nest-stages');
  await page.selectOption('#nest-template', { label: '通用' });
  await pressNestAction(page, 'template-load', '.nest-stages');
  await page.waitForFunction(() => /已调出/.test(document.querySelector('[data-template-status]').textContent));
  assert.deepEqual(await commandFields(page), TYPED, 'after a template load');
  await chooseOwnAgain(page, 'after a template load');

  // a reload
  await page.waitForFunction(() => __modules.NEST_SESSION.saveState === 'saved');
  await page.reload();
  await page.evaluate(installToastWatcher);
  await openNestingPanel(page);
  await page.click('[data-start="continue"]');
  await page.waitForSelector('[data-nestlayer]');
  await idle(page);
  assert.equal(await page.inputValue('#nest-postprocessor'), 'plasma-generic');
  assert.deepEqual(await commandFields(page), TYPED, 'after a reload');
  await chooseOwnAgain(page, 'after a reload');
  assert.deepEqual(errors, []);
});

test('提前/推后 pressed again before the checks come back move on from the order just set', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await panelWithRectangles(site);
  await toStage(page, 'main');
  await page.click('[data-stage="main"] details.nest-block:has([data-cut-order]) summary');
  await page.waitForFunction(() => document.querySelectorAll('[data-cut-order] [data-order-move]').length === 6);
  const shown = await page.evaluate(() => [...document.querySelectorAll('[data-cut-order] li')].map((li) => li.textContent.split(' · ')[1]));
  // Both presses in one task: the second comes while the first one's checks are pending.
  await page.evaluate(() => {
    const down = document.querySelector('[data-cut-order] [data-order-move="down"][data-order-index="0"]');
    down.click();
    down.click();
  });
  const pending = [shown[1], shown[0], shown[2]];
  assert.deepEqual(await session(page, (s) => s.layout.cutOrder), [shown[1], shown[2], shown[0]]);
  await page.waitForFunction((want) => [...document.querySelectorAll('[data-cut-order] li')].map((li) => li.textContent.split(' · ')[1]).join() === want,
    [shown[1], shown[2], shown[0]].join());
  // two steps back, one undo each
  await pressNestAction(page, 'undo', '.nest-stages');
  assert.deepEqual(await session(page, (s) => s.layout.cutOrder), pending);
  assert.deepEqual(errors, []);
});

test('a refused trial-run value goes back to the one in force', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await panelWithRectangles(site);
  await toStage(page, 'main');
  await pressNestAction(page, 'fullscreen', '.nest-stages');
  await page.waitForSelector('.nestfs');
  await page.click('.nestfs [data-fs="trial"]');
  await page.waitForSelector('.nestfs [data-fs-trial]:not([hidden]) [data-trial-set="rapid"]');
  const field = (which) => page.locator('[data-trial-set="' + which + '"]');
  await field('rapid').fill('6000');
  await field('rapid').dispatchEvent('change');
  const cases = [['rapid', '0', '空程速度必须大于 0', '6000'], ['rapid', '-5', '空程速度必须大于 0', '6000'],
    ['pierce', '-1', '每刀穿孔时间不能为负数', '0.5']];
  for (const [which, typed, message, kept] of cases) {
    await field(which).fill(typed);
    await field(which).dispatchEvent('change');
    await waitToast(page, new RegExp(message));
    assert.equal(await field(which).inputValue(), kept, which + ' ' + typed);
  }
  const texts = await page.locator('.nestfs [data-fs-trial]').textContent();
  assert.doesNotMatch(texts, /undefined|NaN|-0\.0\b/);
  assert.deepEqual(errors, []);
});
