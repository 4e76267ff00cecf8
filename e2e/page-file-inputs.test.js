// The page's file fields speak the page's language in an English browser:
// the browser's own "Choose File" stays unseen, the page's button opens the
// chooser by pointer and by keyboard, and the field keeps its label.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

const AUTO = { modeChosen: true, manufacturingMode: 'AUTO' };
const FIELDS = [
  ['[data-dxf-file]', '追加 DXF R12（毫米）', '选择 DXF 文件'],
  ['[data-project-file]', '打开排版工程（替换当前排版，可撤销）', '选择工程文件'],
];

async function importStage(page) {
  await page.waitForSelector('#flow-nav');
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nest="layer-import"]', { state: 'attached' });
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  await page.waitForSelector('[data-stage="import"]:not([hidden])');
}

test('the nesting file fields show the page\'s own button and open the chooser by pointer and keyboard', async (t) => {
  const site = await startSite(t, ['--lang=en-US']);
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  await page.setViewportSize({ width: 1300, height: 900 });
  // One listener for the whole check keeps the browser's chooser intercepted;
  // a wait per press re-arms it late under load and the chooser slips by.
  const choosers = [];
  page.on('filechooser', (chooser) => choosers.push(chooser));
  const nextChooser = async (act) => {
    const before = choosers.length;
    await act();
    for (let waited = 0; choosers.length === before; waited += 50) {
      assert.ok(waited < 20000, 'no file chooser opened');
      await page.waitForTimeout(50);
    }
    return choosers[choosers.length - 1];
  };
  await importStage(page);
  for (const [input, label, button] of FIELDS) {
    const field = await page.$eval(input, (el) => {
      const box = el.getBoundingClientRect();
      const shown = el.parentElement.querySelector('.filebtn');
      const seen = shown.getBoundingClientRect();
      return { label: el.labels.length === 1 ? el.labels[0].querySelector('.lb').textContent : null,
        button: shown.textContent, inputSeen: box.width > 1 || box.height > 1 || getComputedStyle(el).opacity !== '0',
        buttonSeen: seen.width > 40 && seen.height >= 30 };
    });
    assert.deepEqual(field, { label, button, inputSeen: false, buttonSeen: true }, input);
    const filebtn = page.locator('label:has(' + input + ') .filebtn');
    const byPointer = await nextChooser(() => filebtn.click());
    assert.equal(await byPointer.element().evaluate((el, sel) => el.matches(sel), input), true);
    await page.focus(input);
    const byKey = await nextChooser(() => page.keyboard.press('Space'));
    assert.equal(await byKey.element().evaluate((el, sel) => el.matches(sel), input), true);
  }
  assert.deepEqual(errors, []);
});
