// The rolled view painted on a canvas is the picture the engine's markup
// draws: for every rolled component at several poses, Chromium renders the
// markup (as an image) and the canvas side by side and the two must agree
// pixel for pixel up to edge smoothing. A pose a little tilted must not
// agree, so the comparison can tell pictures apart.
/* global SheetmetalEngine -- the engine's factory, page-wide where the page loads it as a script */
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite } = require('./page-helpers.js');

const SIZE = 240;
const INKS = { fig: '#1f5fa8', mark: '#d9481c' };
const POSES = [
  { tau: 1, yaw: -0.62, el: 0.3 },
  { tau: 0.5, yaw: 1.2, el: 0.1 },
  { tau: 1, yaw: 2.6, el: 0.52 },
  { tau: 0.2, yaw: -2.1, el: 0.45 },
];
// Share of pixels differing by more than a smoothed edge does.
const SAME_AT_MOST = 0.002;

// In the page: both renderings of one pose, compared. Answers the share of
// differing pixels for the pose and for the pose tilted a little.
async function compare({ request, pose, size, inks }) {
  const { paintRolledView } = await import('/figures/rolled-canvas.js');
  const engine = window.__engine;
  const fresh = () => {
    const c = document.createElement('canvas');
    c.width = size;
    c.height = size;
    const ctx = c.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, size, size);
    return { c, ctx };
  };
  const call = (name, args) => {
    const a = JSON.parse(engine.call(name, JSON.stringify(args)));
    if (!a.ok) throw new Error(a.message);
    return a.value;
  };
  const canvasOf = (p) => {
    const view = call('rolledView', { request, tau: p.tau, view: { yaw: p.yaw, el: p.el } });
    const numbers = engine.numbers().slice();
    const { ctx } = fresh();
    paintRolledView(ctx, view, numbers, { width: size, height: size, scale: 1 }, inks);
    // The canvas clears itself before it paints: white goes underneath.
    ctx.globalCompositeOperation = 'destination-over';
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, size, size);
    return ctx.getImageData(0, 0, size, size).data;
  };
  const markupOf = async (p) => {
    const svg = call('figure', { request, tau: p.tau, view: { yaw: p.yaw, el: p.el } }).svg
      .replaceAll('var(--fig)', inks.fig).replaceAll('var(--mark)', inks.mark).replaceAll('var(--panel)', '#fff')
      .replace('<svg ', `<svg width="${size}" height="${size}" `);
    const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
    const img = new Image();
    img.src = url;
    await img.decode();
    const { ctx } = fresh();
    ctx.drawImage(img, 0, 0, size, size);
    URL.revokeObjectURL(url);
    return ctx.getImageData(0, 0, size, size).data;
  };
  const differing = (a, b) => {
    let n = 0;
    let inked = 0;
    for (let i = 0; i < a.length; i += 4) {
      const d = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]));
      if (d > 48) n++;
      if (a[i] < 250 || b[i] < 250) inked++;
    }
    return { share: n / (a.length / 4), inked: inked / (a.length / 4) };
  };
  const markup = await markupOf(pose);
  return {
    same: differing(markup, canvasOf(pose)),
    tilted: differing(markup, canvasOf({ ...pose, el: pose.el > 0.3 ? pose.el - 0.12 : pose.el + 0.12 })),
  };
}

// A blank page of the test site with the engine loaded as window.__engine,
// and the requests of every component that rolls.
async function enginePage(t, browserArgs = []) {
  const site = await startSite(t, browserArgs);
  const page = await site.context.newPage();
  await page.route(site.base + '/blank.html', (r) => r.fulfill({ body: '<!doctype html><title>t</title>', contentType: 'text/html' }));
  await page.goto(site.base + '/blank.html');
  await page.addScriptTag({ url: '/engine/engine.js' });
  await page.evaluate(async () => {
    window.__engine = await SheetmetalEngine({ locateFile: (f) => '/engine/' + f });
  });
  const pages = await page.evaluate(() => JSON.parse(window.__engine.call('catalogue', '{}')).value.pages);
  const requests = [];
  for (const p of pages.filter((x) => x.ready)) {
    const request = { k: p.k, vals: {}, unit: 'cm', machining: 'MANUAL' };
    const rolls = await page.evaluate((r) => JSON.parse(window.__engine.call('rolledView', JSON.stringify({ request: r, tau: 1 }))).ok, request);
    if (rolls) requests.push(request);
  }
  return { page, requests };
}

test('the canvas paints the rolled view the markup draws', async (t) => {
  const { page, requests } = await enginePage(t);
  const problems = [];
  let compared = 0;
  for (const request of requests) {
    for (const pose of POSES) {
      const { same, tilted } = await page.evaluate(compare, { request, pose, size: SIZE, inks: INKS });
      compared++;
      const where = `${request.k} at ${JSON.stringify(pose)}`;
      assert.ok(same.inked > 0.02, `${where}: something is drawn`);
      if (same.share > SAME_AT_MOST) problems.push(`${where}: ${(100 * same.share).toFixed(2)} % of pixels differ`);
      if (tilted.share <= 5 * SAME_AT_MOST) problems.push(`${where}: a tilted pose is not told apart (${(100 * tilted.share).toFixed(2)} %)`);
      if (process.env.ROLL_SHARES) console.log(where, same.share.toFixed(4), tilted.share.toFixed(4));
    }
  }
  assert.ok(compared > 0, 'some component rolls');
  assert.deepEqual(problems, []);
});

// In the page: the view painted by paintRolledView, which batches faces,
// against the same view painted face by face, far to near, as the markup
// orders them. Answers the largest difference in any channel and the share
// of pixels differing by more than `rounding`.
async function batchedAgainstOneByOne({ request, pose, size, inks, rounding }) {
  const { paintRolledView } = await import('/figures/rolled-canvas.js');
  const engine = window.__engine;
  const a = JSON.parse(engine.call('rolledView', JSON.stringify({ request, tau: pose.tau, view: { yaw: pose.yaw, el: pose.el } })));
  if (!a.ok) throw new Error(a.message);
  const view = a.value;
  const numbers = engine.numbers().slice();
  const onWhite = (paint) => {
    const c = document.createElement('canvas');
    c.width = size;
    c.height = size;
    const ctx = c.getContext('2d');
    paint(ctx);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'destination-over';
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, size, size);
    return ctx.getImageData(0, 0, size, size).data;
  };
  const oneByOne = (ctx) => {
    const [fx, fy, side] = view.frame;
    const k = size / side;
    ctx.setTransform(k, 0, 0, k, size / 2 - (fx + side / 2) * k, size / 2 - (fy + side / 2) * k);
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    const trace = (at, count, closed) => {
      ctx.beginPath();
      ctx.moveTo(numbers[at], numbers[at + 1]);
      for (let i = 1; i < count; i++) ctx.lineTo(numbers[at + 2 * i], numbers[at + 2 * i + 1]);
      if (closed) ctx.closePath();
    };
    let at = 0;
    ctx.fillStyle = inks.fig;
    ctx.strokeStyle = inks.fig;
    ctx.lineWidth = view.faceWidth;
    for (let f = 0; f < view.faces; f++) {
      trace(at + 2, numbers[at], true);
      ctx.globalAlpha = numbers[at + 1];
      ctx.fill();
      ctx.globalAlpha = view.faceStrokeOpacity;
      ctx.stroke();
      at += 2 + 2 * numbers[at];
    }
    for (let s = 0; s < view.strokes; s++) {
      ctx.strokeStyle = numbers[at + 1] === 1 ? inks.mark : inks.fig;
      ctx.lineWidth = numbers[at + 2];
      ctx.globalAlpha = numbers[at + 3];
      trace(at + 5, numbers[at], numbers[at + 4] === 1);
      ctx.stroke();
      at += 5 + 2 * numbers[at];
    }
  };
  const batched = onWhite((ctx) => paintRolledView(ctx, view, numbers, { width: size, height: size, scale: 1 }, inks));
  const reference = onWhite(oneByOne);
  let most = 0;
  let over = 0;
  for (let i = 0; i < batched.length; i += 4) {
    const d = Math.max(Math.abs(batched[i] - reference[i]), Math.abs(batched[i + 1] - reference[i + 1]), Math.abs(batched[i + 2] - reference[i + 2]));
    most = Math.max(most, d);
    if (d > rounding) over++;
  }
  return { most, over: over / (batched.length / 4) };
}

// Painting order within one ink only moves 8-bit rounding, and a face alone
// is smoothed as a convex shape, a batch as a general path: a few levels at
// edges. Faces of a batch that met would darken whole shared edges.
const ROUNDING = 16;
const EDGE_PIXELS_AT_MOST = 0.001;

test('faces painted in batches give the picture painted face by face', async (t) => {
  const { page, requests } = await enginePage(t);
  const problems = [];
  // Small and large: the batches depend on how many pixels part the faces.
  for (const size of [SIZE, 700]) {
    for (const request of requests) {
      for (const pose of POSES) {
        const { most, over } = await page.evaluate(batchedAgainstOneByOne, { request, pose, size, inks: INKS, rounding: ROUNDING });
        if (process.env.ROLL_SHARES) console.log(request.k, size, JSON.stringify(pose), most, over.toFixed(5));
        if (over > EDGE_PIXELS_AT_MOST) problems.push(`${request.k} at ${size} px, ${JSON.stringify(pose)}: ${(100 * over).toFixed(3)} % of pixels differ (up to ${most})`);
      }
    }
  }
  assert.ok(requests.length > 0, 'some component rolls');
  assert.deepEqual(problems, []);
});

// In the page: one canvas of the page's shape painted pose after pose, each
// paint clearing only what the last one inked, against each pose painted on
// a fresh canvas. Answers, per pose, the largest difference in any channel.
async function keptAgainstFresh({ request, poses, width, height, scale, inks }) {
  const { paintRolledView } = await import('/figures/rolled-canvas.js');
  const engine = window.__engine;
  const size = { width, height, scale };
  const canvasOf = () => {
    const c = document.createElement('canvas');
    c.width = width * scale;
    c.height = height * scale;
    return c.getContext('2d');
  };
  const kept = canvasOf();
  const drawn = new Float64Array([NaN, NaN, NaN, NaN]);
  const most = [];
  for (const pose of poses) {
    const a = JSON.parse(engine.call('rolledView', JSON.stringify({ request, tau: pose.tau, view: { yaw: pose.yaw, el: pose.el } })));
    if (!a.ok) throw new Error(a.message);
    const numbers = engine.numbers().slice();
    paintRolledView(kept, a.value, numbers, size, inks, drawn);
    const fresh = canvasOf();
    paintRolledView(fresh, a.value, numbers, size, inks);
    const x = kept.getImageData(0, 0, width * scale, height * scale).data;
    const y = fresh.getImageData(0, 0, width * scale, height * scale).data;
    let d = 0;
    for (let i = 0; i < x.length; i++) d = Math.max(d, Math.abs(x[i] - y[i]));
    most.push(d);
  }
  return most;
}

// A roll from nearly flat, where the drawing is widest, to formed, then turns.
const ROLL_AND_TURN = [
  { tau: 0.02, yaw: -0.62, el: 0.3 }, { tau: 0.3, yaw: -0.62, el: 0.3 }, { tau: 1, yaw: -0.62, el: 0.3 },
  { tau: 1, yaw: 1.2, el: 0.1 }, { tau: 1, yaw: 2.6, el: 0.52 }, { tau: 0.2, yaw: -2.1, el: 0.45 },
];

test('a canvas cleared only where the last pose inked shows each pose as a fresh one does', async (t) => {
  const { page, requests } = await enginePage(t);
  const problems = [];
  // The page's wide box, a tall one, where the figure spans the width, and a
  // screen of two device pixels to a CSS pixel.
  for (const [width, height, scale] of [[696, 150, 1], [150, 260, 1], [348, 75, 2]]) {
    for (const request of requests) {
      const most = await page.evaluate(keptAgainstFresh, { request, poses: ROLL_AND_TURN, width, height, scale, inks: INKS });
      most.forEach((d, i) => {
        if (d > 0) problems.push(`${request.k} at ${width}×${height} × ${scale}, pose ${i}: differs by up to ${d}`);
      });
    }
  }
  assert.ok(requests.length > 0, 'some component rolls');
  assert.deepEqual(problems, []);
});

// In the page: poses painted in two parts on a back canvas and copied onto a
// shown one (as the painting worker does), against each pose painted at once
// on a fresh canvas over the same ground. Answers, per pose, whether the shown
// canvas changed between the two parts and the largest difference once finished.
async function twoPartsAgainstFresh({ request, poses, width, height, scale, inks, splitAt }) {
  const { paintRolledView } = await import('/figures/rolled-canvas.js');
  const { createBackPainter } = await import('/figures/rolled-back-canvas.js');
  const engine = window.__engine;
  const size = { width, height, scale };
  const ground = '#f4f1ea';
  const canvasOf = (w = width * scale, h = height * scale) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    return c;
  };
  const pixels = (ctx) => ctx.getImageData(0, 0, width * scale, height * scale).data;
  const shown = canvasOf().getContext('2d');
  const back = createBackPainter((w, h) => canvasOf(w, h), splitAt);
  const out = [];
  for (const pose of poses) {
    const a = JSON.parse(engine.call('rolledView', JSON.stringify({ request, tau: pose.tau, view: { yaw: pose.yaw, el: pose.el } })));
    if (!a.ok) throw new Error(a.message);
    const numbers = engine.numbers().slice();
    const before = pixels(shown);
    back.begin(a.value, numbers, size, inks);
    const between = pixels(shown);
    back.finish(shown, a.value, numbers, size, inks, ground);
    const fresh = canvasOf().getContext('2d');
    paintRolledView(fresh, a.value, numbers, size, inks);
    fresh.globalCompositeOperation = 'destination-over';
    fresh.fillStyle = ground;
    fresh.fillRect(0, 0, width * scale, height * scale);
    const x = pixels(shown);
    const y = pixels(fresh);
    let most = 0;
    for (let i = 0; i < x.length; i++) most = Math.max(most, Math.abs(x[i] - y[i]));
    out.push({ changedBetween: before.some((v, i) => v !== between[i]), most });
  }
  return out;
}

test('a pose painted in two parts off the shown canvas shows only once finished, as painted at once', async (t) => {
  const { page, requests } = await enginePage(t);
  const problems = [];
  // Every view split (one face or more), and split only where it is big.
  for (const splitAt of [1, undefined]) {
    for (const [width, height, scale] of [[696, 150, 1], [348, 75, 2]]) {
      for (const request of requests) {
        const got = await page.evaluate(twoPartsAgainstFresh, { request, poses: ROLL_AND_TURN, width, height, scale, inks: INKS, splitAt });
        got.forEach(({ changedBetween, most }, i) => {
          const where = `${request.k} at ${width}×${height} × ${scale}, split at ${splitAt || 'the default'}, pose ${i}`;
          if (changedBetween) problems.push(`${where}: the shown canvas changed before the pose was finished`);
          if (most > 0) problems.push(`${where}: differs by up to ${most}`);
        });
      }
    }
  }
  assert.ok(requests.length > 0, 'some component rolls');
  assert.deepEqual(problems, []);
});

// In the page: bytes of script heap each paint of one view leaves behind
// (the median of several paints; a collection in between shows as less),
// painted at once or `inParts`, as the painting worker paints a big view.
async function heapPerPaint({ request, pose, inks, inParts }) {
  const { paintRolledView, paintRolledViewHead, paintRolledViewRest } = await import('/figures/rolled-canvas.js');
  const engine = window.__engine;
  const a = JSON.parse(engine.call('rolledView', JSON.stringify({ request, tau: pose.tau, view: { yaw: pose.yaw, el: pose.el } })));
  if (!a.ok) throw new Error(a.message);
  const numbers = engine.numbers().slice();
  const c = document.createElement('canvas');
  c.width = 696;
  c.height = 150;
  const ctx = c.getContext('2d');
  const size = { width: 696, height: 150, scale: 1 };
  const paint = inParts
    ? () => paintRolledViewRest(ctx, a.value, numbers, size, inks, paintRolledViewHead(ctx, a.value, numbers, size, inks, 0.5))
    : () => paintRolledView(ctx, a.value, numbers, size, inks);
  // Warm first: the first paints run before the script is compiled.
  for (let i = 0; i < 10; i++) paint();
  const grown = [];
  for (let i = 0; i < 15; i++) {
    const before = performance.memory.usedJSHeapSize;
    paint();
    grown.push(performance.memory.usedJSHeapSize - before);
  }
  grown.sort((x, y) => x - y);
  return { bytes: grown[7], faces: a.value.faces };
}

// A frame's garbage brings a collection every few frames of a roll, and a
// loaded machine stretches each one past a frame. Until the paint is
// compiled by the top tier (the first rolls after a page opens, measured
// here), coordinates handed to the canvas as fractions are boxed one by one
// (about 100 bytes a face). Whole numbers leave a few bytes a face here, up
// to about 25 on a slower machine whose compiler tiers come later: the bound
// sits between the two.
const GARBAGE_BYTES_A_FACE_AT_MOST = 40;

test('painting a rolled view leaves next to no garbage', async (t) => {
  // Exact heap sizes instead of rounded ones.
  const { page, requests } = await enginePage(t, ['--enable-precise-memory-info']);
  const problems = [];
  for (const request of requests) {
    for (const inParts of [false, true]) {
      const { bytes, faces } = await page.evaluate(heapPerPaint, { request, pose: POSES[0], inks: INKS, inParts });
      if (process.env.ROLL_SHARES) console.log(request.k, inParts, faces, bytes);
      if (bytes > GARBAGE_BYTES_A_FACE_AT_MOST * faces + 4096) problems.push(`${request.k}${inParts ? ' in two parts' : ''}: ${bytes} bytes a paint for ${faces} faces`);
    }
  }
  assert.deepEqual(problems, []);
});
