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
const { rolledPictureShares } = require('./rolled-picture.js');

const SAME_AT_MOST = 0.002;
// Views are small in the page's box: a tilted pose moves a percent or two of its pixels.
const TILTED_AT_LEAST = 0.005;

// In the page: the shares of pixels of the screenshot (PNG, base64)
// differing from the view painted at the page's pose and at that pose
// tilted (rolled-picture.js), and whether the canvas covers the drawing.
async function compareShown({ k, png }) {
  const box = document.querySelector('#figbox');
  // A page drawn formed in the desktop shell keeps the page's canvas hidden under the worker's.
  const shown = [...box.querySelectorAll('canvas')].find((c) => getComputedStyle(c).visibility === 'visible');
  const img = new Image();
  img.src = 'data:image/png;base64,' + png;
  await img.decode();
  const shares = await window.rolledPictureShares(k, shown, img);
  const svg = box.querySelector(':scope > svg.dwg');
  const under = svg ? svg.getBoundingClientRect() : null;
  const over = shown.getBoundingClientRect();
  return { ...shares, fitted: !under || ['left', 'top', 'width', 'height'].every((s) => Math.abs(under[s] - over[s]) < 1) };
}

async function shownAgainstPainted(page, k) {
  // The worker's last picture lands a frame or two after the page's.
  await frames(page, 4);
  // The figure's tools sit over the box's corner.
  await page.evaluate(() => { document.querySelector('#pfig .figbar').style.visibility = 'hidden'; });
  const png = (await page.locator('#figbox canvas:visible').screenshot()).toString('base64');
  await page.evaluate(() => { document.querySelector('#pfig .figbar').style.visibility = ''; });
  await page.evaluate(`window.rolledPictureShares = ${rolledPictureShares}`);
  return page.evaluate(compareShown, { k, png });
}

// Rolls component k on the page and turns it; answers both comparisons.
async function rollAndTurn(page, k) {
  await page.evaluate((key) => { if (__modules.S.cur !== key) __modules.go('calc', key); }, k);
  await page.click('#roll');
  await page.waitForFunction((key) => __modules.S.tau[key] === 1 && document.querySelector('#figbox').dataset.rot === '1', k);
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

// Before the page's scripts: a log of the poses the page posts to its
// workers and of the pictures they answer, [what, pose id, time].
function watchPoses() {
  const log = [];
  window.__poses = log;
  const Base = window.Worker;
  window.Worker = class extends Base {
    constructor(...args) {
      super(...args);
      // Ahead of the page's own handler, which may post the next pose.
      this.addEventListener('message', (ev) => {
        if (ev.data && ev.data.painted) log.push(['painted', ev.data.painted, performance.now()]);
      });
    }

    postMessage(m, transfer) {
      if (m && m.view) log.push(['posted', m.id, performance.now()]);
      return super.postMessage(m, transfer);
    }
  };
}

// The worker paints the newest pose it has: one posted while it still had
// one to paint would be dropped, its numbers sent for nothing. Poses after
// the first wait for the picture before (a worker silent for 250 ms is sent
// one all the same), and the last pose of a drag is the one shown.
// h1's page with `watch` run before its scripts, rolled to its formed view.
async function rolledH1(t, watch) {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=h1', beforeGoto: (p) => p.addInitScript(watch) });
  await page.click('#roll');
  await page.waitForFunction(() => __modules.S.tau.h1 === 1 && document.querySelector('#figbox').dataset.rot === '1');
  await frames(page, 6);
  return { page, errors };
}

test('a drag posts the worker a pose only once it has painted the one before, and shows the last', async (t) => {
  const { page, errors } = await rolledH1(t, watchPoses);
  await page.evaluate(() => { window.__poses.length = 0; });
  const r = await page.locator('#figbox').boundingBox();
  const from = { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= 30; i++) await page.mouse.move(from.x + 3 * i, from.y + i);
  await page.mouse.up();
  const shown = await shownAgainstPainted(page, 'h1');
  const log = await page.evaluate(() => window.__poses);
  const posts = log.filter(([what]) => what === 'posted');
  assert.ok(posts.length >= 5, `the drag posted ${posts.length} poses`);
  let painted = 0;
  let postedAt = -Infinity;
  const early = [];
  for (const [what, id, at] of log) {
    if (what === 'painted') painted = Math.max(painted, id);
    else {
      if (painted < id - 1 && at - postedAt < 250) early.push(`pose ${id} posted with ${id - 1 - painted} unpainted`);
      postedAt = at;
    }
  }
  assert.deepEqual(early, []);
  assert.ok(painted >= posts[posts.length - 1][1], 'the last pose is painted');
  assert.ok(shown.same <= SAME_AT_MOST, `${(100 * shown.same).toFixed(2)} % of pixels differ from the last pose`);
  assert.deepEqual(errors, []);
});

// Clicks the roll button; answers how many poses its own task posted.
async function posesOfClick(page) {
  return page.evaluate(() => {
    const from = window.__poses.length;
    document.querySelector('#roll').click();
    return window.__poses.slice(from).filter(([what]) => what === 'posted').length;
  });
}

// A roll's click posts no pose the worker's canvas already holds or is
// about to (the one painted ahead of a roll from flat, the turn's last for an
// unroll), and posts the pose once it is another (the view turned since).
test('a roll posts at its click only a pose the worker does not hold, and shows its pose', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=t1', beforeGoto: (p) => p.addInitScript(watchPoses) });
  // The pose the page paints ahead of a roll, posted and painted.
  const paintedAhead = (from) => page.waitForFunction((at) => {
    const log = window.__poses.slice(at);
    const posted = log.find(([what]) => what === 'posted');
    return !!posted && log.some(([what, id]) => what === 'painted' && id >= posted[1]);
  }, from);
  const settled = (tau) => page.waitForFunction((x) => __modules.S.tau[__modules.S.cur] === x && !!document.querySelector('#figbox').dataset.rot === (x === 1), tau);
  const cases = [
    { k: 't1', turn: 0, click: 0, unclick: 0 },
    { k: 'h1', turn: 0.4, click: 1, unclick: 0 },
  ];
  for (const c of cases) {
    // The log from the page's opening, or from the page drawn for k.
    const from = await page.evaluate((k) => {
      if (__modules.S.cur === k) return 0;
      __modules.go('calc', k);
      return window.__poses.length;
    }, c.k);
    await paintedAhead(from);
    await frames(page, 4);
    if (c.turn) await page.evaluate((d) => { __modules.S.rot = { yaw: __modules.S.rot.yaw + d, el: __modules.S.rot.el }; }, c.turn);
    assert.equal(await posesOfClick(page), c.click, `${c.k}: poses posted by the roll's click`);
    await settled(1);
    const rolled = await shownAgainstPainted(page, c.k);
    assert.ok(rolled.same <= SAME_AT_MOST, `${c.k}: ${(100 * rolled.same).toFixed(2)} % of pixels differ`);
    assert.equal(await posesOfClick(page), c.unclick, `${c.k}: poses posted by the unroll's click`);
    await settled(0);
  }
  assert.deepEqual(errors, []);
});

// Before the page's scripts: the workers' pictures held back from the page
// while window.__holdPictures is set, until window.__releasePictures().
function holdPictures() {
  const held = [];
  window.__holdPictures = false;
  window.__releasePictures = () => {
    window.__holdPictures = false;
    for (const deliver of held.splice(0)) deliver();
  };
  window.Worker = class extends window.Worker {
    get onmessage() {
      return super.onmessage;
    }

    set onmessage(handler) {
      super.onmessage = (ev) => {
        if (window.__holdPictures && ev.data && ev.data.painted) held.push(() => handler.call(this, ev));
        else handler.call(this, ev);
      };
    }
  };
}

// A frame whose paint waited for a slow worker's picture must not paint once
// the unroll has ended: its canvas would cover the flat drawing again.
test('a paint still waiting for the worker when an unroll ends leaves the flat drawing shown', async (t) => {
  const { page, errors } = await rolledH1(t, holdPictures);
  await page.evaluate(() => { window.__holdPictures = true; });
  await page.click('#roll');
  await page.waitForFunction(() => __modules.S.tau.h1 === 0 && !document.querySelector('#figbox').dataset.rot);
  await frames(page, 2);
  await page.evaluate(() => window.__releasePictures());
  await frames(page, 8);
  const shown = await page.evaluate(() => {
    const box = document.querySelector('#figbox');
    const seen = (el) => getComputedStyle(el).visibility === 'visible' && Number(getComputedStyle(el).opacity) > 0;
    return {
      drawing: seen(box.querySelector(':scope > svg.dwg')),
      canvases: [...box.querySelectorAll(':scope > canvas')].filter(seen).length,
    };
  });
  assert.deepEqual(shown, { drawing: true, canvases: 0 });
  assert.deepEqual(errors, []);
});

// Whoever paints the rolled view, a worker or the page (here the worker
// cannot load), its canvas lies over the flat drawing, which stays in the box
// hidden: a roll and its unroll leave the box where and as big as it was and
// show the same drawing again, the hidden drawing answers no taps, and the
// box stops turning once flat.
const PAINTERS = [
  { worker: true },
  { worker: false, beforeGoto: (p) => p.route('**/figures/rolled-paint-worker.js', (route) => route.fulfill({ status: 404, body: '' })) },
];

for (const painter of PAINTERS) {
  test(`a roll and its unroll keep the flat drawing and the layout, painted ${painter.worker ? 'by a worker' : 'on the page'}`, async (t) => {
    await rollAndUnroll(t, painter);
  });
}

async function rollAndUnroll(t, painter) {
  const site = await startSite(t);
  const k = 't2';
  const { page, errors } = await openPage(site, { storage: CHOSEN, query: `?screen=${k}`, csp: true, beforeGoto: painter.beforeGoto });
  const state = () => page.evaluate(() => {
    const box = document.querySelector('#figbox');
    const svg = box.querySelector(':scope > svg.dwg');
    const canvas = box.querySelector(':scope > canvas');
    const r = box.getBoundingClientRect();
    // Shown: neither invisible nor wholly transparent.
    const seen = (el) => (getComputedStyle(el).visibility === 'visible' && Number(getComputedStyle(el).opacity) > 0 ? 'visible' : 'hidden');
    return {
      box: [r.left, r.top, r.width, r.height].map(Math.round),
      same: !!svg && svg.__first === true,
      drawing: svg ? [seen(svg), svg.getAttribute('aria-hidden')] : null,
      // What the drawing's paths inherit: a change there restyles each of them.
      inherited: svg ? getComputedStyle(svg.querySelector('path')).visibility : null,
      pointer: svg ? [getComputedStyle(svg).cursor, getComputedStyle(svg).touchAction] : null,
      canvas: canvas ? canvas.style.visibility || 'visible' : null,
      pop: !!document.querySelector('#popslot .pop'),
      yaw: __modules.S.rot.yaw,
    };
  });
  // A point on the flat drawing's first tap zone, on screen.
  const onLine = await page.evaluate(() => {
    const svg = document.querySelector('#figbox > svg.dwg');
    svg.__first = true;
    const zone = __modules.HOTS.get(svg.getAttribute('data-hid')).find((z) => z.segs && z.segs.length >= 4);
    const p = new DOMPoint(zone.segs[0], zone.segs[1]).matrixTransform(svg.getScreenCTM());
    return { x: p.x, y: p.y };
  });
  const tap = async () => {
    await page.evaluate(() => { for (const p of document.querySelectorAll('#popslot .pop')) p.remove(); });
    await page.mouse.click(onLine.x, onLine.y);
  };
  await tap();
  const flat = await state();
  assert.ok(flat.pop, 'a tap on the flat drawing shows its card');

  await page.click('#roll');
  await page.waitForFunction((key) => __modules.S.tau[key] === 1 && document.querySelector('#figbox').dataset.rot === '1', k);
  // The worker's last picture lands a frame or two after the page's.
  await frames(page, 4);
  await tap();
  const formed = await state();
  assert.deepEqual(formed.box, flat.box, 'the box stays as it was when rolled');
  assert.ok(formed.same, 'the flat drawing stays in the box');
  assert.deepEqual([formed.drawing, formed.canvas], [['hidden', 'true'], 'visible']);
  assert.equal(formed.inherited, 'visible', 'hiding the drawing changes nothing its paths inherit');
  assert.equal(formed.pop, false, 'the hidden drawing answers no tap');

  await page.click('#roll');
  await page.waitForFunction((key) => __modules.S.tau[key] === 0 && !document.querySelector('#figbox').dataset.rot, k);
  const box = await page.locator('#figbox').boundingBox();
  await drag(page, { x: box.x + box.width / 2, y: box.y + box.height / 2 }, 60, 20);
  await tap();
  const unrolled = await state();
  assert.deepEqual(unrolled.box, flat.box, 'the box stays as it was when unrolled');
  assert.ok(unrolled.same, 'the same flat drawing is shown again');
  assert.deepEqual([unrolled.drawing, unrolled.canvas], [['visible', null], 'hidden']);
  assert.equal(unrolled.yaw, formed.yaw, 'a drag on the flat drawing turns nothing');
  assert.ok(unrolled.pop, 'the drawing answers taps again');
  assert.deepEqual(unrolled.pointer, flat.pointer, 'the drawing shows the cursor and takes the touches it did before the roll');

  // The canvas kept hidden in the box shows the next roll's pose.
  const again = await rollAndTurn(page, k);
  for (const [when, r] of [['rolled again', again.rolled], ['turned again', again.turned]]) {
    assert.ok(r.same <= SAME_AT_MOST, `${when}: ${(100 * r.same).toFixed(2)} % of pixels differ`);
    assert.ok(r.fitted, `${when}: the canvas covers the drawing`);
    assert.equal(r.worker, painter.worker, `${when}: painted by ${r.worker ? 'the worker' : 'the page'}`);
  }
  assert.deepEqual(errors, []);
}

// A page drawn formed (opened after a formed view was kept) unrolls to the
// flat drawing a page drawn flat shows: the same markup, the same pixels, in
// the box's place, answering taps; the formed drawing no longer shows nor
// speaks. The desktop shell (marked so here) shows the formed view on a
// canvas from the task that draws the page, readies the flat drawing in the
// box ahead and keeps the box; at the input steps the drawings keep one
// height, at the last step a drawing's height follows its shape and the box
// takes the flat one's, as it does in a browser.
const FLOW_STEPS = [
  { kind: 'input', shell: true, keepsBox: true },
  { kind: 'export', shell: true, keepsBox: false },
  { kind: 'input', shell: false, keepsBox: false },
];

// The share of pixels two screenshots (PNG) differ in, decoded in the page,
// and the box around them (text lands a little differently where the page
// scrolled, a few pixels).
async function shotsDiffer(page, a, b) {
  return page.evaluate(async ([pa, pb]) => {
    const pixels = async (png) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + png;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, data: ctx.getImageData(0, 0, img.width, img.height).data };
    };
    const [x, y] = [await pixels(pa), await pixels(pb)];
    if (x.w !== y.w || x.h !== y.h) return { share: 1, size: [x.w, x.h, y.w, y.h] };
    let n = 0;
    const at = [Infinity, Infinity, -1, -1];
    for (let i = 0; i < x.data.length; i += 4) {
      if (x.data[i] === y.data[i] && x.data[i + 1] === y.data[i + 1] && x.data[i + 2] === y.data[i + 2]) continue;
      n++;
      const px = (i / 4) % x.w;
      const py = Math.floor(i / 4 / x.w);
      at[0] = Math.min(at[0], px); at[1] = Math.min(at[1], py); at[2] = Math.max(at[2], px); at[3] = Math.max(at[3], py);
    }
    return { share: n / (x.w * x.h), at };
  }, [a.toString('base64'), b.toString('base64')]);
}

for (const step of FLOW_STEPS) {
  test(`a page drawn formed unrolls to the flat drawing, at the ${step.kind} step${step.shell ? ' in the desktop shell' : ''}`, async (t) => {
    const site = await startSite(t);
    const k = 'h1';
    const { page, errors } = await openPage(site, { storage: CHOSEN, query: `?screen=${k}`, csp: true });
    if (step.shell) await page.evaluate(() => document.documentElement.setAttribute('data-shell', 'desktop'));
    for (let i = 0; i < 6 && await page.evaluate(() => document.querySelector('main').dataset.flowKind) !== step.kind; i++) {
      await page.click('[data-flow="next"]');
    }
    assert.equal(await page.evaluate(() => document.querySelector('main').dataset.flowKind), step.kind);
    // The figure's tools sit over the box's corner, and the pointer leaves the roll's button.
    const boxShot = async () => {
      await page.mouse.move(0, 0);
      await page.evaluate(() => { document.querySelector('#pfig .figbar').style.visibility = 'hidden'; });
      const png = await page.locator('#figbox').screenshot();
      await page.evaluate(() => { document.querySelector('#pfig .figbar').style.visibility = ''; });
      return png;
    };
    const boxRect = () => page.evaluate(() => {
      const r = document.querySelector('#figbox').getBoundingClientRect();
      return [r.left, r.top, r.width, r.height].map(Math.round);
    });
    // The page drawn flat, as the unroll must end.
    const flatRect = await boxRect();
    const flatShot = await boxShot();

    // What shows once the task that draws the page ends: in the shell the
    // formed view is on a canvas already, its drawing hidden from the start.
    const drawn = await page.evaluate((key) => {
      __modules.S.tau[key] = 1;
      __modules.redraw();
      const seen = (el) => (getComputedStyle(el).visibility === 'visible' && Number(getComputedStyle(el).opacity) > 0 ? 'visible' : 'hidden');
      const box = document.querySelector('#figbox');
      return {
        drawings: [...new Set([...box.querySelectorAll(':scope > svg.dwg')].map(seen))],
        canvases: [...box.querySelectorAll(':scope > canvas')].map(seen),
      };
    }, k);
    assert.deepEqual(drawn, step.shell ? { drawings: ['hidden'], canvases: ['visible'] } : { drawings: ['visible'], canvases: [] });
    await page.waitForFunction(() => document.querySelector('#figbox').dataset.rot === '1');
    // Idle time, in which the page readies its unroll.
    await page.evaluate(() => new Promise((resolve) => requestIdleCallback(() => requestAnimationFrame(() => resolve()))));
    const formedRect = await boxRect();
    // What the check below tells apart: the formed drawing is not the flat one.
    const formedShot = await boxShot();
    assert.ok((await shotsDiffer(page, formedShot, flatShot)).share > 20 * SAME_AT_MOST, 'the formed drawing differs from the flat one');
    if (step.shell) {
      // There the formed view waits on the canvas a drag turns, at the page's pose.
      const shown = await shownAgainstPainted(page, k);
      assert.ok(shown.same <= SAME_AT_MOST && shown.tilted >= TILTED_AT_LEAST && shown.fitted, `the canvas shows the page's pose: ${JSON.stringify(shown)}`);
      assert.ok(await page.evaluate(() => {
        const seen = (el) => (getComputedStyle(el).visibility === 'visible' && Number(getComputedStyle(el).opacity) > 0 ? 'visible' : 'hidden');
        return [...document.querySelectorAll('#figbox > svg.dwg')].every((d) => seen(d) === 'hidden');
      }), 'the drawings under the canvas are hidden');
    }
    await page.click('#roll');
    await page.waitForFunction((key) => __modules.S.tau[key] === 0 && !document.querySelector('#figbox').dataset.rot, k);
    await frames(page, 4);

    const shown = await page.evaluate((key) => {
      const box = document.querySelector('#figbox');
      const drawings = [...box.querySelectorAll(':scope > svg.dwg')];
      const seen = (el) => (getComputedStyle(el).visibility === 'visible' && Number(getComputedStyle(el).opacity) > 0 ? 'visible' : 'hidden');
      const visible = drawings.filter((d) => seen(d) === 'visible');
      // Each render names its figure and patterns afresh.
      const bare = (svg) => {
        const c = svg.cloneNode(true);
        c.removeAttribute('style');
        const names = new Map();
        return c.outerHTML.replace(/\bg\d+\b/g, (name) => {
          if (!names.has(name)) names.set(name, `n${names.size}`);
          return names.get(name);
        });
      };
      const fresh = document.createElement('div');
      fresh.innerHTML = __modules.renderFigure(key, 'fig', 0);
      const canvas = box.querySelector(':scope > canvas');
      return {
        visible: visible.length,
        first: visible[0] === drawings[0],
        sameMarkup: visible.length === 1 && bare(visible[0]) === bare(fresh.firstElementChild),
        hiddenSilent: drawings.filter((d) => !visible.includes(d)).every((d) => d.getAttribute('aria-hidden') === 'true'),
        canvas: canvas ? getComputedStyle(canvas).visibility : 'none',
        // Neither the box's turning cursor nor its hold on touches.
        pointer: visible.map((d) => [getComputedStyle(d).cursor, getComputedStyle(d).touchAction]),
      };
    }, k);
    assert.deepEqual(shown, {
      visible: 1, first: true, sameMarkup: true, hiddenSilent: true, canvas: step.keepsBox ? 'hidden' : 'none', pointer: [['auto', 'auto']],
    });
    const unrolledRect = await boxRect();
    assert.deepEqual(unrolledRect.slice(2), flatRect.slice(2), 'the box is as big as the flat page\'s');
    if (step.keepsBox) assert.deepEqual(unrolledRect, formedRect, 'the box stays where it was');
    const d1 = await shotsDiffer(page, await boxShot(), flatShot);
    assert.ok(d1.share <= SAME_AT_MOST, `the box shows what the page drawn flat shows: ${JSON.stringify(d1)}`);

    // The shown drawing answers taps.
    const onLine = await page.evaluate(() => {
      const svg = document.querySelector('#figbox > svg.dwg');
      const zone = __modules.HOTS.get(svg.getAttribute('data-hid')).find((z) => z.segs && z.segs.length >= 4);
      const p = new DOMPoint(zone.segs[0], zone.segs[1]).matrixTransform(svg.getScreenCTM());
      return { x: p.x, y: p.y };
    });
    await page.mouse.click(onLine.x, onLine.y);
    assert.ok(await page.evaluate(() => !!document.querySelector('#popslot .pop')), 'a tap on the flat drawing shows its card');

    // It rolls and turns again, and unrolls to the same drawing.
    const again = await rollAndTurn(page, k);
    for (const [when, r] of [['rolled again', again.rolled], ['turned again', again.turned]]) {
      assert.ok(r.same <= SAME_AT_MOST, `${when}: ${(100 * r.same).toFixed(2)} % of pixels differ`);
      assert.ok(r.fitted, `${when}: the canvas covers the drawing`);
    }
    await page.click('#roll');
    await page.waitForFunction((key) => __modules.S.tau[key] === 0 && !document.querySelector('#figbox').dataset.rot, k);
    await frames(page, 4);
    await page.evaluate(() => { for (const p of document.querySelectorAll('#popslot .pop')) p.remove(); });
    const d2 = await shotsDiffer(page, await boxShot(), flatShot);
    assert.ok(d2.share <= SAME_AT_MOST, `unrolled again, the box shows the flat drawing: ${JSON.stringify(d2)}`);
    assert.deepEqual(errors, []);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  });
}

// A painting worker that fails leaves the page painting the rolled view: in
// the desktop shell a page drawn formed then shows it on the page's one
// canvas, never the flat drawing laid ahead under it, whether the worker
// failed before the page was drawn (at the flat page's warm-up, its first
// pose) or once its canvas lay over the formed view (the formed page's).
const WORKER_FAILS_AT = [
  { pose: 1, when: 'before the page is drawn' },
  { pose: 2, when: 'over the formed view' },
];

for (const fails of WORKER_FAILS_AT) {
  test(`in the desktop shell a page drawn formed shows its formed view when the worker fails ${fails.when}`, async (t) => {
    const site = await startSite(t);
    const k = 'h1';
    const failing = (p) => p.route('**/figures/rolled-paint-worker.js', (route) => route.fulfill({
      status: 200,
      contentType: 'text/javascript',
      body: `let poses = 0; self.onmessage = (ev) => { if (ev.data && ev.data.view && ++poses >= ${fails.pose}) throw new Error('no paint'); };`,
    }));
    const { page } = await openPage(site, { storage: CHOSEN, query: `?screen=${k}`, csp: true, beforeGoto: failing });
    await page.evaluate(() => document.documentElement.setAttribute('data-shell', 'desktop'));
    const idle = () => page.evaluate(() => new Promise((resolve) => requestIdleCallback(() => requestAnimationFrame(() => resolve()))));
    // The flat page's warm-up sends the worker its first pose.
    await idle();
    await page.evaluate((key) => { __modules.S.tau[key] = 1; __modules.redraw(); }, k);
    await page.waitForFunction(() => document.querySelector('#figbox').dataset.rot === '1');
    // Idle time, in which the worker's canvas goes over the page's.
    await idle();
    await frames(page, 4);
    const seen = await page.evaluate(() => {
      const visible = (el) => getComputedStyle(el).visibility === 'visible' && Number(getComputedStyle(el).opacity) > 0;
      const box = document.querySelector('#figbox');
      return {
        drawings: [...box.querySelectorAll(':scope > svg.dwg')].filter(visible).length,
        canvases: [...box.querySelectorAll(':scope > canvas')].filter(visible).length,
      };
    });
    assert.deepEqual(seen, { drawings: 0, canvases: 1 }, 'the formed view shows on one canvas, no drawing');
    const shown = await shownAgainstPainted(page, k);
    assert.ok(shown.same <= SAME_AT_MOST && shown.fitted && !shown.worker, `the page's canvas shows the page's pose: ${JSON.stringify(shown)}`);
    // A drag turns the view on the page's canvas.
    const r = await page.locator('#figbox').boundingBox();
    await drag(page, { x: r.x + r.width / 2, y: r.y + r.height / 2 }, 60, 20);
    const turned = await shownAgainstPainted(page, k);
    assert.ok(turned.same <= SAME_AT_MOST && turned.tilted > TILTED_AT_LEAST && !turned.worker, `turned: ${JSON.stringify(turned)}`);
  });
}
