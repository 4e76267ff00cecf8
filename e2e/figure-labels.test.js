// Every component's figures on the delivery step at 1300 × 900, in both
// units, at defaults and at a few larger counts: no label covers another (the
// rendered boxes of the drawing's texts and bubbles), and the smallest label is
// readable (9 CSS px) or the figure says it is too dense and offers the
// fullscreen view. Screenshots of every
// figure area go to build/logs/figures/ for review.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSite, openPage } = require('./page-helpers.js');
const { native } = require('./native-answers.js');

const SHOTS = path.join(__dirname, '..', 'build', 'logs', 'figures');
const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };
const READABLE_PX = 9;
// Denser drawings than the defaults give.
const LARGER = [
  ['t1', { t1_n: '24' }], ['e1', { e1_n: '48' }], ['e2', { e2_n: '80' }], ['h1', { h1_n: '20' }],
  ['s1', { s1_n: '36' }], ['r7', { r7_s: '8' }],
];

// Screen quadrilaterals of every text of every drawing in the figure area,
// with the font size each is shown at.
function labelsOnScreen() {
  const out = [];
  for (const svg of document.querySelectorAll('#pfig svg.dwg')) {
    if (!svg.getClientRects().length) continue;
    const texts = [];
    for (const t of svg.querySelectorAll('text')) {
      const b = t.getBBox(), m = t.getScreenCTM();
      if (!m || !b.width) continue;
      const at = (x, y) => [m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f];
      texts.push({
        text: t.textContent,
        px: Number(t.getAttribute('font-size')) * Math.hypot(m.a, m.b),
        quad: [at(b.x, b.y), at(b.x + b.width, b.y), at(b.x + b.width, b.y + b.height), at(b.x, b.y + b.height)],
      });
    }
    const card = svg.closest('.sheet');
    out.push({ host: card ? card.id : '', dense: !!(card && card.parentNode.querySelector(':scope > [data-dense]')), texts });
  }
  return out;
}

function quadsOverlap(p, q) {
  for (const poly of [p, q]) {
    for (let i = 0; i < 4; i++) {
      const [x1, y1] = poly[i], [x2, y2] = poly[(i + 1) % 4];
      const n = [y1 - y2, x2 - x1];
      const a = p.map(([x, y]) => x * n[0] + y * n[1]), b = q.map(([x, y]) => x * n[0] + y * n[1]);
      // Half a pixel of contact is not a covered label.
      const slack = 0.5 * Math.hypot(n[0], n[1]);
      if (Math.max(...a) <= Math.min(...b) + slack || Math.max(...b) <= Math.min(...a) + slack) return false;
    }
  }
  return true;
}

async function toDeliveryStep(page) {
  for (let i = 0; i < 6; i++) {
    const next = page.locator('[data-flow="next"]');
    if (!(await next.count()) || !(await next.isVisible()) || await next.isDisabled()) break;
    const before = await page.evaluate(() => document.getElementById('flow-head')?.textContent);
    await next.click();
    if (before === await page.evaluate(() => document.getElementById('flow-head')?.textContent)) break;
  }
  await page.evaluate(() => {
    const more = document.getElementById('flow-fig-more');
    if (more) more.open = true;
  });
}

// Walks every component in both units on the delivery step and hands each
// figure's labels to `check`, which answers its problems.
async function sweep(t, check, shot) {
  const site = await startSite(t);
  const catalogue = native('catalogue', {});
  fs.mkdirSync(SHOTS, { recursive: true });
  const problems = [];
  for (const unit of [0, 1]) {
    const { page, errors } = await openPage(site, { storage: Object.assign({ unit }, CHOSEN) });
    await page.setViewportSize({ width: 1300, height: 900 });
    const cases = [...catalogue.pages.map((p) => [p.k, {}]), ...LARGER];
    for (const [k, vals] of cases) {
      await page.evaluate(([key, v]) => { for (const id of Object.keys(__modules.S.vals)) delete __modules.S.vals[id]; Object.assign(__modules.S.vals, v); __modules.go('calc', key); }, [k, vals]);
      await toDeliveryStep(page);
      const counts = Object.entries(vals).map(([id, v]) => `${id}=${v}`).join(',');
      const where = `${k}${counts ? ' ' + counts : ''} in ${['cm', 'mm'][unit]}`;
      for (const fig of await page.evaluate(labelsOnScreen)) problems.push(...check(`${where} ${fig.host}`, fig));
      const name = `delivery-${k}${counts ? '-' + counts.replace(/[=,]/g, '-') : ''}-${['cm', 'mm'][unit]}.png`;
      if (shot) await page.locator('#pfig').screenshot({ path: path.join(SHOTS, name) });
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
  return problems;
}

test('no figure label covers another on the delivery step', async (t) => {
  const problems = await sweep(t, (where, { texts }) => {
    const out = [];
    for (let i = 0; i < texts.length; i++)
      for (let j = i + 1; j < texts.length; j++)
        if (quadsOverlap(texts[i].quad, texts[j].quad)) out.push(`${where}: "${texts[i].text}" covers "${texts[j].text}"`);
    return out;
  }, true);
  assert.deepEqual(problems, []);
});

test('the smallest label is 9 px, or the figure says it is too dense', async (t) => {
  const problems = await sweep(t, (where, fig) => {
    const smallest = Math.min(...fig.texts.map((x) => x.px));
    return smallest < READABLE_PX && !fig.dense ? [`${where}: labels ${smallest.toFixed(1)} px`] : [];
  }, false);
  assert.deepEqual(problems, []);
});
