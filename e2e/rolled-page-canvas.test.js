// The rolled view on the component page, as the screen shows it: after a
// roll and after a drag, the canvas over the figure box holds the picture of
// the pose the page is at (painted by a worker where the browser can, on the
// page thread where the worker cannot start), fitted over the drawing it
// covers and opaque with the sheet's ground. The screenshot is compared
// with the view painted here on a plain canvas; a pose a little turned and
// tilted must not agree.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');
const { CHOSEN, drag, frames } = require('./figure-helpers.js');

const SAME_AT_MOST = 0.002;
// Views are small in the page's box: a tilted pose moves a percent or two of its pixels.
const TILTED_AT_LEAST = 0.005;

// In the page: the share of pixels of the screenshot (PNG, base64) differing
// from the view painted at the page's pose and at that pose tilted.
async function compareShown({ k, png }) {
  const { paintRolledView, inksOf } = await import('/figures/rolled-canvas.js');
  const box = document.querySelector('#figbox');
  const shown = box.querySelector('canvas');
  const { width, height } = shown.getBoundingClientRect();
  const size = { width: Math.round(width), height: Math.round(height), scale: 1 };
  const inks = inksOf(box);
  const ground = getComputedStyle(box.closest('.sheet')).backgroundColor;
  const pixelsOf = (draw) => {
    const c = document.createElement('canvas');
    c.width = size.width;
    c.height = size.height;
    const ctx = c.getContext('2d');
    draw(ctx);
    ctx.globalCompositeOperation = 'destination-over';
    ctx.fillStyle = ground;
    ctx.fillRect(0, 0, size.width, size.height);
    return ctx.getImageData(0, 0, size.width, size.height).data;
  };
  const painted = (yaw, el) => pixelsOf((ctx) => Engine.useNumbers('rolledView',
    { request: engineRequest(k), tau: S.tau[k], view: { yaw, el } },
    (view, numbers) => paintRolledView(ctx, view, numbers, size, inks)));
  const img = new Image();
  img.src = 'data:image/png;base64,' + png;
  await img.decode();
  // A box at a fraction of a pixel gives a screenshot a row or column more.
  const screen = pixelsOf((ctx) => ctx.drawImage(img, 0, 0));
  const differing = (a, b) => {
    let n = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 48) n++;
    }
    return n / (a.length / 4);
  };
  const svg = box.querySelector(':scope > svg.dwg');
  const under = svg ? svg.getBoundingClientRect() : null;
  const over = shown.getBoundingClientRect();
  let worker = true;
  try {
    worker = !shown.getContext('2d');
  } catch (e) {
    worker = true; // a canvas handed to a worker has no context here
  }
  return {
    same: differing(screen, painted(S.rot.yaw, S.rot.el)),
    tilted: differing(screen, painted(S.rot.yaw + 0.1, S.rot.el > 0.3 ? S.rot.el - 0.12 : S.rot.el + 0.12)),
    fitted: !under || ['left', 'top', 'width', 'height'].every((s) => Math.abs(under[s] - over[s]) < 1),
    worker,
  };
}

async function shownAgainstPainted(page, k) {
  // The worker's last picture lands a frame or two after the page's.
  await frames(page, 4);
  // The figure's tools sit over the box's corner.
  await page.evaluate(() => { document.querySelector('#pfig .figbar').style.visibility = 'hidden'; });
  const png = (await page.locator('#figbox canvas').screenshot()).toString('base64');
  await page.evaluate(() => { document.querySelector('#pfig .figbar').style.visibility = ''; });
  return page.evaluate(compareShown, { k, png });
}

// Rolls component k on the page and turns it; answers both comparisons.
async function rollAndTurn(page, k) {
  await page.evaluate((key) => { if (S.cur !== key) go('calc', key); }, k);
  await page.click('#roll');
  await page.waitForFunction((key) => S.tau[key] === 1 && document.querySelector('#figbox').dataset.rot === '1', k);
  const rolled = await shownAgainstPainted(page, k);
  const r = await page.locator('#figbox').boundingBox();
  await drag(page, { x: r.x + r.width / 2, y: r.y + r.height / 2 }, 60, 20);
  const turned = await shownAgainstPainted(page, k);
  return { rolled, turned };
}

test('the page shows the rolled view of its pose, painted by a worker or on the page', async (t) => {
  const site = await startSite(t);
  const runs = [
    // One page: the worker's canvas goes from one component's box to the next.
    { keys: ['r1', 's1', 'h1'], worker: true },
    // A worker script that cannot load leaves the painting to the page.
    { keys: ['t2'], worker: false, beforeGoto: (p) => p.route('**/figures/rolled-paint-worker.js', (route) => route.fulfill({ status: 404, body: '' })) },
  ];
  for (const run of runs) {
    const { page, errors } = await openPage(site, { storage: CHOSEN, query: `?screen=${run.keys[0]}`, csp: true, beforeGoto: run.beforeGoto });
    for (const k of run.keys) {
      const got = await rollAndTurn(page, k);
      for (const [when, r] of [['rolled', got.rolled], ['turned', got.turned]]) {
        const where = `${k} ${when}`;
        if (process.env.ROLL_SHARES) console.log(where, r.same.toFixed(4), r.tilted.toFixed(4));
        assert.ok(r.same <= SAME_AT_MOST, `${where}: ${(100 * r.same).toFixed(2)} % of pixels differ`);
        assert.ok(r.tilted > TILTED_AT_LEAST, `${where}: a tilted pose is not told apart (${(100 * r.tilted).toFixed(2)} %)`);
        assert.ok(r.fitted, `${where}: the canvas covers the drawing`);
        assert.equal(r.worker, run.worker, `${where}: painted by ${r.worker ? 'the worker' : 'the page'}`);
      }
    }
    assert.deepEqual(errors, [], run.keys.join());
    assert.deepEqual(await page.evaluate(() => window.__violations), [], run.keys.join());
  }
});
