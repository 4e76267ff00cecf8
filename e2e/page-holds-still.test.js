// Typing a value that passes through a refused state ("3" of "380" is too
// small a main pipe): the input area does not move (Chromium's layout-shift
// entries, and each field's own box read after every key), the figure area
// keeps its size, the problem is said once, and the field that caused it is
// marked until the value is good again.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };
const SIZES = [{ width: 1300, height: 900 }, { width: 390, height: 844 }];
// Keys typed one by one; "3e" is no number, so the field's own note shows too.
const SEQUENCES = [
  { k: 't1', field: 't1_Cm', keys: ['3', '8', '0'] },
  { k: 'h1', field: 'h1_15_C', keys: ['3', '8', '0'] },
  { k: 'r1', field: 'r1_Cb', keys: ['1', '5', '0'] },
  { k: 't1', field: 't1_Cm', keys: ['3', 'e', 'Backspace', '8', '0'] },
  { k: 'h1', field: 'h1_15_hole', keys: ['1', 'e', 'Backspace', '0'] },
];

function watchShifts() {
  window.__shifts = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      const nodes = e.sources.map((s) => s.node);
      window.__shifts.push({ value: e.value, inInputs: nodes.some((n) => !n || !!(n.closest && n.closest('#pin'))) });
    }
  }).observe({ type: 'layout-shift' });
}

// Where every input of the input area and the figure area are, and what the
// page says about the refusal.
function snapshot(id) {
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return [Math.round(r.x), Math.round(r.y + scrollY), Math.round(r.width), Math.round(r.height)];
  };
  const fields = {};
  for (const el of document.querySelectorAll('#pin input, #pin select')) if (el.offsetParent) fields[el.id || el.name] = box(el);
  const fig = document.querySelector('#pfig .sheet, #pfig .fig-alert');
  const input = document.getElementById(id);
  return {
    fields,
    // The refusal's box may be wider than a drawing beside its tools; its height is what holds the inputs.
    figure: fig ? box(fig).filter((_, i) => i % 2 === 1) : null,
    invalid: input.getAttribute('aria-invalid') === 'true',
    page: document.body.innerText,
  };
}

for (const size of SIZES) {
  test(`typing through a refused value moves nothing and says it once at ${size.width} × ${size.height}`, async (t) => {
    const site = await startSite(t);
    const { page, errors } = await openPage(site, { storage: CHOSEN });
    await page.setViewportSize(size);
    await typeThroughRefusals(page, `${size.width}px`);
    assert.deepEqual(errors, []);
  });
}

async function typeThroughRefusals(page, where) {
  for (const { k, field, keys } of SEQUENCES) {
    await page.evaluate((key) => __modules.go('calc', key), k);
    await page.waitForSelector(`#${field}`);
    await page.evaluate(watchShifts);
    // After the click: it may scroll the field into view, which moves the sticky figure on the page.
    await page.click(`#${field}`);
    const before = await page.evaluate(snapshot, field);
    let refusal = null;
    for (const ch of keys) {
      await page.keyboard.press(ch);
      await page.waitForTimeout(120);
      const now = await page.evaluate(snapshot, field);
      assert.deepEqual(now.fields, before.fields, `${where} ${k} after "${ch}": the inputs stay put`);
      assert.deepEqual(now.figure, before.figure, `${where} ${k} after "${ch}": the figure area keeps its size`);
      const shown = await page.evaluate(() => [...document.querySelectorAll('#pfig .fig-refusal, #pfig .alert, #plive .liveerror')].map((e) => e.textContent));
      if (shown.length) {
        refusal = shown[shown.length - 1];
        assert.ok(now.invalid, `${k} after "${ch}": the field is marked`);
        const sentence = refusal.replace(/^.*?[：:]/, '');
        const times = now.page.split(sentence).length - 1;
        assert.ok(times <= 2, `${k} after "${ch}": "${sentence}" is said ${times} times`);
      }
    }
    assert.ok(refusal, `${k}: "${keys.join('')}" passes through a refused value`);
    const after = await page.evaluate(snapshot, field);
    assert.equal(after.invalid, false, `${k}: the mark leaves with the good value`);
    const shifts = await page.evaluate(() => window.__shifts);
    const moved = shifts.filter((s) => s.inInputs).reduce((a, s) => a + s.value, 0);
    assert.equal(moved, 0, `${where} ${k}: layout shift of the input area`);
    // Back to the default, so the next sequence starts from a good page.
    await page.fill(`#${field}`, await page.getAttribute(`#${field}`, 'placeholder'));
  }
}

test('"only digits" leaves once the value is a number again', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: CHOSEN });
  await page.evaluate(() => __modules.go('calc', 't1'));
  const digitsOnly = () => page.evaluate(() => [...document.querySelectorAll('.toast')].some((el) => el.textContent.includes('请只输入数字')));
  await page.click('#t1_Cm');
  await page.keyboard.type('3e');
  await page.waitForFunction(() => [...document.querySelectorAll('.toast')].some((el) => el.textContent.includes('请只输入数字')));
  await page.keyboard.press('Backspace');
  assert.equal(await digitsOnly(), false, 'gone when the value reads as a number');
  await page.keyboard.type('e');
  assert.equal(await digitsOnly(), true, 'back at once for the next bad key');
  assert.deepEqual(errors, []);
});
