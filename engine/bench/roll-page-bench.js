// Rolling and turning figures on the page in Chromium: the longest animation
// frame while a figure rolls and while it is dragged, and the engine's share
// (one rolled view answered as numbers for the canvas). Prints numbers and ratios to the 16 ms frame;
// asserts nothing. Usage: node engine/bench/roll-page-bench.js   (after make wasm)
'use strict';
const path = require('node:path');
const { serve } = require('../../e2e/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');

const CASES = ['r1', 't1', 't2', 'e1', 's1', 'v1', 'h1'];
const FRAME = 16;

// Frame lengths from requestAnimationFrame while `act` runs in the test.
async function framesDuring(page, act) {
  await page.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    window.__frameLoop = true;
    const tick = (t) => {
      window.__frames.push(t - last);
      last = t;
      if (window.__frameLoop) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await act();
  await page.waitForTimeout(400);
  return page.evaluate(() => {
    window.__frameLoop = false;
    return window.__frames.slice(1);
  });
}

(async () => {
  const server = await serve(path.join(__dirname, '..', '..', 'app'), 0);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.bringToFront();
    await page.setViewportSize({ width: 1300, height: 900 });
    await page.addInitScript(() => {
      if (!localStorage.getItem('sm10')) localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'MANUAL' }));
    });
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    for (const k of CASES) {
      await page.evaluate((key) => { S.tau[key] = 0; go('calc', key); }, k);
      if (!(await page.$('#roll'))) {
        console.log(`${k.padEnd(4)} no rolled view`);
        continue;
      }
      const engineMs = await page.evaluate((key) => {
        // What a frame asks of the engine: the rolled view as numbers for the canvas.
        const call = () => Engine.callNumbers('rolledView', { request: engineRequest(key), tau: 1, view: { yaw: 0.6, el: 0.3 } });
        call();
        const t0 = performance.now();
        for (let i = 0; i < 5; i++) call();
        return (performance.now() - t0) / 5;
      }, k);
      const rolling = await framesDuring(page, () => page.click('#roll'));
      await page.waitForFunction(() => !document.querySelector('#roll') || document.querySelector('#roll').classList.contains('on'));
      const box = await page.locator('#figbox').boundingBox();
      const dragging = await framesDuring(page, async () => {
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        for (let i = 1; i <= 20; i++) await page.mouse.move(box.x + box.width / 2 + i * 6, box.y + box.height / 2 + i * 2);
        await page.mouse.up();
      });
      const roll = Math.max(...rolling);
      const drag = Math.max(...dragging);
      const worst = Math.max(roll, drag);
      console.log(`${k.padEnd(4)} roll ${roll.toFixed(1)} ms, drag ${drag.toFixed(1)} ms, engine ${engineMs.toFixed(1)} ms `
        + `(share ${(engineMs / worst).toFixed(2)}), ratio to ${FRAME} ms ${(worst / FRAME).toFixed(2)}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
})();
