// The figure's tools never stand on the drawing: in the fullscreen viewer the
// drawing's box starts below the toolbar at every roll and angle, and at phone
// width the roll and fullscreen buttons sit beside the small figure.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };
const rect = (el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
};
const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

test('the fullscreen drawing starts below its toolbar at every roll and angle', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: CHOSEN });
  for (const [width, height] of [[1300, 900], [390, 844]]) {
    await page.setViewportSize({ width, height });
    for (const [k, tau, yaw, el] of [['t1', 0, 0, 0], ['t1', 1, 0.6, 0.5], ['t1', 1, -2.4, -0.9], ['r1', 1, 1.2, 1.1]]) {
      const where = `${k} ${width}px tau ${tau} yaw ${yaw}`;
      await page.evaluate(([key, f, y, e]) => {
        __modules.go('calc', key);
        __modules.S.tau[key] = f;
        __modules.S.rot = { yaw: y, el: e };
        __modules.redraw();
      }, [k, tau, yaw, el]);
      await page.click('#zoomb');
      await page.waitForSelector('.zoom #zbox > *');
      await page.waitForTimeout(100);
      const seen = await page.evaluate(`(() => {
        const rect = ${rect.toString()};
        return { bar: rect(document.querySelector('.zoom .zbar')), box: rect(document.querySelector('#zbox')),
          drawing: rect(document.querySelector('#zbox > svg, #zbox > canvas')) };
      })()`);
      assert.ok(seen.box.top >= seen.bar.bottom - 0.5, `${where}: ${JSON.stringify(seen)}`);
      assert.ok(seen.drawing.top >= seen.bar.bottom - 0.5, `${where}: ${JSON.stringify(seen)}`);
      await page.click('.zoom [data-z="close"]');
      await page.waitForSelector('.zoom', { state: 'detached' });
    }
  }
  assert.deepEqual(errors, []);
});

test('at phone width the figure tools do not cover the drawing', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: CHOSEN });
  await page.setViewportSize({ width: 390, height: 844 });
  for (const k of ['t1', 'r1', 'h1', 'v6']) {
    await page.evaluate((key) => __modules.go('calc', key), k);
    await page.waitForSelector('#pfig svg.dwg');
    const seen = await page.evaluate(`(() => {
      const rect = ${rect.toString()};
      return { drawing: rect(document.querySelector('#pfig svg.dwg')),
        tools: Array.from(document.querySelectorAll('#pfig .figbar button'), rect) };
    })()`);
    assert.ok(seen.tools.length > 0, k);
    for (const tool of seen.tools) assert.ok(!overlap(tool, seen.drawing), `${k}: ${JSON.stringify([tool, seen.drawing])}`);
  }
  assert.deepEqual(errors, []);
});
