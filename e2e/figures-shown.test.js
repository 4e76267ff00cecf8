// Every component's figures show on its page, outlined in the theme's figure
// colour; a screenshot of each figure area is kept for review.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSite, openPage } = require('./page-helpers.js');
const { native } = require('./native-answers.js');

const SHOTS = path.join(__dirname, '..', 'build', 'logs', 'figures');
const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };

test('every flat figure shows with its outline in the figure colour', async (t) => {
  const site = await startSite(t);
  const catalogue = native('catalogue', {});
  fs.mkdirSync(SHOTS, { recursive: true });
  for (const unit of [0, 1]) {
    const { page, errors } = await openPage(site, { storage: Object.assign({ unit }, CHOSEN) });
    await page.setViewportSize({ width: 1280, height: 1400 });
    for (const p of catalogue.pages) {
      await page.evaluate((k) => __modules.go('calc', k), p.k);
      // The other figures fold away until the last input step.
      for (let i = 0; i < 4 && await page.evaluate(() => {
        const more = document.getElementById('flow-fig-more');
        return !!more && more.hidden;
      }); i++) await page.click('[data-flow="next"]');
      const seen = await page.evaluate(() => {
        const more = document.getElementById('flow-fig-more');
        if (more) more.open = true;
        const probe = document.createElement('i');
        probe.style.color = 'var(--fig)';
        document.body.appendChild(probe);
        const fig = getComputedStyle(probe).color;
        probe.remove();
        return Array.from(document.querySelectorAll('#figbox svg.dwg, #figbox2 svg.dwg'), (svg) => {
          const box = svg.getBoundingClientRect();
          const outline = Array.from(svg.querySelectorAll('[stroke="var(--fig)"]'));
          return {
            box: [Math.round(box.width), Math.round(box.height)],
            outlines: outline.length,
            strokes: [...new Set(outline.map((el) => getComputedStyle(el).stroke))],
            fig,
          };
        });
      });
      const where = `${p.k} in ${['cm', 'mm'][unit]}`;
      assert.ok(seen.length >= 1, where + ': no figure');
      for (const s of seen) {
        assert.ok(s.box[0] > 100 && s.box[1] > 20, where + ' ' + JSON.stringify(s));
        assert.ok(s.outlines > 0, where + ': no outline');
        assert.deepEqual(s.strokes, [s.fig], where);
      }
      await page.locator('#pfig').screenshot({ path: path.join(SHOTS, `${p.k}-${['cm', 'mm'][unit]}.png`) });
    }
    assert.deepEqual(errors, []);
    await page.close();
  }
});
