// The page's words reach the worker unchanged: a list value that is no
// length carries no unit, and the work sheet's parameter line names every
// field the page shows, choices included, with the value the page shows.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');
const { installDesktopSave } = require('./documents-stand-ins.js');

const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };

async function toDelivery(page) {
  const summary = page.locator('#pout .acts-more summary');
  for (let i = 0; i < 4 && !(await summary.isVisible()); i++) await page.click('#flow-nav [data-flow="next"]');
  await summary.waitFor({ state: 'visible' });
}

test('a list value without a number shows no unit', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=v6' });
  await page.waitForSelector('#flow-nav');
  await toDelivery(page);
  const rows = await page.$$eval('#pout .row', (els) => els.map((el) => el.querySelector('.v').textContent));
  assert.ok(rows.includes('不显示'), JSON.stringify(rows));
  assert.ok(rows.some((v) => /\dcm$/.test(v)), 'a length keeps its unit: ' + JSON.stringify(rows));
  assert.deepEqual(errors, []);
});

test('the work sheet lists every field the page shows, in its words', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=t1' });
  await page.setViewportSize({ width: 1300, height: 900 });
  await page.evaluate(installDesktopSave);
  // The sheet is drawn on a canvas: every text drawn on it is caught.
  await page.evaluate(() => {
    window.__drawn = [];
    const fillText = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
      window.__drawn.push(String(text));
      return fillText.call(this, text, ...rest);
    };
  });
  await page.waitForSelector('#t1_Cm');
  const shown = await page.$$eval('#pin .fields .fld', (els) => els.map((el) => {
    const box = el.querySelector('input, select');
    const value = box.tagName === 'SELECT' ? box.selectedOptions[0].textContent : (box.value || box.placeholder);
    return [el.querySelector('.lb').textContent, value];
  }));
  assert.ok(shown.some(([label, value]) => label === '份数' && value === '12'), JSON.stringify(shown));
  await toDelivery(page);
  await page.click('#pout .acts-more summary');
  await page.click('#pdfbtn');
  await page.waitForSelector('#wogo');
  await page.evaluate(() => { window.__answers.push(''); });
  await page.click('#wogo');
  await page.waitForFunction(() => window.__saves.length === 1);
  // The parameter line follows its heading, wrapped over as many lines as it needs.
  const drawn = await page.evaluate(() => window.__drawn);
  const line = drawn.slice(drawn.indexOf('参数') + 1).join('');
  for (const [label, value] of shown) assert.ok(line.includes(label + ' ' + value), `${label} ${value} in ${line}`);
  assert.deepEqual(errors, []);
});
