// Rows read as rows at 1300 × 900 for every component: the input boxes of
// one row of fields line up whichever labels carry hint lines, and in the
// result lists a row's name, its note and its value never run together
// ("站 2" and "30.0°" of an elbow's station).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };

// Boxes of one row of fields start at one height; answers the rows that do not.
function misalignedFieldRows() {
  const out = [];
  for (const fields of document.querySelectorAll('.fields')) {
    const rows = new Map();
    for (const fld of fields.querySelectorAll(':scope > .fld')) {
      const box = fld.querySelector(':scope > input, :scope > select');
      if (!box || !box.offsetParent) continue;
      const top = Math.round(fld.getBoundingClientRect().top);
      if (!rows.has(top)) rows.set(top, []);
      rows.get(top).push([fld.querySelector('.lb').textContent, Math.round(box.getBoundingClientRect().top)]);
    }
    for (const boxes of rows.values())
      if (new Set(boxes.map((b) => b[1])).size > 1) out.push(JSON.stringify(boxes));
  }
  return out;
}

// A list row's note sits on its own line, below the name.
function runTogetherRows() {
  const out = [];
  for (const small of document.querySelectorAll('.row .lb small')) {
    if (!small.offsetParent) continue;
    const lb = small.parentNode;
    const range = document.createRange();
    range.setStart(lb.firstChild, 0);
    range.setEnd(lb.firstChild, lb.firstChild.textContent.length);
    const name = range.getBoundingClientRect();
    const note = small.getBoundingClientRect();
    if (note.top < name.bottom - 1) out.push(lb.textContent);
  }
  return out;
}

test('fields line up on their boxes and list rows keep name, note and value apart', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: CHOSEN });
  await page.setViewportSize({ width: 1300, height: 900 });
  const keys = await page.evaluate(() => __modules.Engine.call('catalogue', {}).pages.map((p) => p.k));
  const problems = [];
  for (const k of keys) {
    await page.evaluate((key) => __modules.go('calc', key), k);
    await page.evaluate(() => { for (const s of document.querySelectorAll('.sect')) s.hidden = false; });
    for (const row of await page.evaluate(misalignedFieldRows)) problems.push(`${k}: fields ${row}`);
    for (const row of await page.evaluate(runTogetherRows)) problems.push(`${k}: row "${row}" runs together`);
  }
  assert.deepEqual(problems, []);
  assert.deepEqual(errors, []);
});
