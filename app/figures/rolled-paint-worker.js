// Paints the rolled view off the page thread, on the canvas the page handed
// over: the page's frames then only ask the engine for the pose, and the
// raster of thousands of faces no longer holds up the page's commit.
// Messages in: {canvas} once (an OffscreenCanvas), then per pose {id, view,
// numbers, size, inks, ground} with `numbers` a transferred Float64Array;
// size, inks and ground only when they change (null: as the last pose's).
// Only the newest pose waiting is painted, once a frame: a big one partly as
// it comes and the rest in the frame (rolled-back-canvas.js). Out: {painted: id,
// buffers} after each paint (the numbers' buffers go back for reuse) or
// {failed: message} when painting cannot start.
'use strict';

let canvas = null;
let ctx = null;
let paint = null; // the module that paints
let back = null; // paints a pose, in two parts where it is big, off the shown canvas
let latest = null;
let scheduled = false;
let spent = [];
let paintedAny = false;
// The size, inks and ground the page last sent.
let setUp = null;

const nextFrame = typeof self.requestAnimationFrame === 'function'
  ? (f) => self.requestAnimationFrame(f)
  : (f) => setTimeout(f, 0);

// The paint runs as interpreted script until the script engine has seen it
// a few times: a fresh worker's first paint of h1 took 16 ms of script, a
// warm one 1.5. Once loaded, the worker paints a made-up view as big as the
// largest a few times on a canvas of one pixel, one paint a task, so a pose
// that comes meanwhile waits for one paint at most.
const WARM_PAINTS = 8;
let warmPaints = 0;
let warmView = null;

// Faces of four corners on a grid, with fill opacities of every kind and
// a few strokes of both inks, open and closed: the paths the real views take.
function madeUpView() {
  const side = 54;
  const faces = side * side;
  const strokes = 4;
  const numbers = new Float64Array(faces * 10 + strokes * 13);
  let p = 0;
  for (let f = 0; f < faces; f++, p += 10) {
    const x = (f % side) * 2;
    const y = Math.floor(f / side) * 2;
    numbers.set([4, 0.15 + 0.7 * ((f * 37) % 101) / 101, x, y, x + 1.5, y + 0.1, x + 1.4, y + 1.6, x - 0.1, y + 1.5], p);
  }
  for (let s = 0; s < strokes; s++, p += 13) {
    numbers.set([4, s % 2, 0.05, 0.5 + s / 8, s >> 1, 0, s, side, s + 1, side * 2, s, side * 2, s + 9], p);
  }
  const view = { frame: [0, 0, 2 * side], faceWidth: 0.02, faceStrokeOpacity: 0.35, faces, strokes };
  return { view, numbers, size: { width: 300, height: 150, scale: 1 }, inks: { fig: '#000', mark: '#c00' }, ctx: new OffscreenCanvas(1, 1).getContext('2d') };
}

// Both parts of a paint, as a big pose has them.
function warmOnce() {
  if (warmPaints >= WARM_PAINTS) return;
  warmView ||= madeUpView();
  const { view, numbers, size, inks, ctx: scratch } = warmView;
  try {
    const split = paint.paintRolledViewHead(scratch, view, numbers, size, inks, 0.5);
    paint.paintRolledViewRest(scratch, view, numbers, size, inks, split);
    warmPaints++;
  } catch (e) {
    warmPaints = WARM_PAINTS; // no warm-up is worth a failure
  }
  if (warmPaints < WARM_PAINTS) setTimeout(warmOnce, 0);
  else warmView = null;
}

// Sizes the canvas for a view of `size`; answers its size in device pixels.
// Setting a size, even the same one, drops the canvas's pixels and store.
// The first drawing on a canvas makes its store (about 15 ms in Chromium,
// more under load): for the first pose it is made as soon as the pose comes,
// while nothing shows the canvas, not in the frame that paints it.
function fitCanvas(size) {
  const width = Math.round(size.width * size.scale);
  const height = Math.round(size.height * size.scale);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    ctx.clearRect(0, 0, width, height);
  }
  return { width, height };
}

// A pose's first part is painted when it comes (a big pose's: see
// rolled-back-canvas.js), and its frame paints the rest; the numbers' buffer
// goes back then.
function begin(pose) {
  if (pose.begun || !back) return;
  pose.begun = true;
  back.begin(pose.view, pose.numbers, pose.size, pose.inks);
}

function paintLatest() {
  scheduled = false;
  if (!latest || !ctx || !back) return;
  const pose = latest;
  latest = null;
  fitCanvas(pose.size);
  // Opaque, so the drawing the canvas lies over stays hidden.
  back.finish(ctx, pose.view, pose.numbers, pose.size, pose.inks, pose.ground);
  paintedAny = true;
  spent.push(pose.numbers.buffer);
  const buffers = spent;
  spent = [];
  self.postMessage({ painted: pose.id, buffers }, buffers);
}

function schedule() {
  if (scheduled || !latest || !ctx || !back) return;
  scheduled = true;
  nextFrame(paintLatest);
}

self.onmessage = (ev) => {
  const m = ev.data || {};
  if (m.canvas) {
    canvas = m.canvas;
    ctx = canvas.getContext('2d');
  } else if (m.view) {
    if (m.size) setUp = { size: m.size, inks: m.inks, ground: m.ground };
    m.size = setUp.size;
    m.inks = setUp.inks;
    m.ground = setUp.ground;
    // A pose not painted yet gives way to a newer one.
    if (latest) spent.push(latest.numbers.buffer);
    latest = m;
    if (ctx && !paintedAny) fitCanvas(m.size);
    begin(m);
  }
  schedule();
};

Promise.all([import('./rolled-canvas.js'), import('./rolled-back-canvas.js')]).then(([module, backCanvas]) => {
  paint = module;
  back = backCanvas.createBackPainter((width, height) => new OffscreenCanvas(width, height));
  if (latest) begin(latest);
  schedule();
  setTimeout(warmOnce, 0);
}, (e) => self.postMessage({ failed: String((e && e.message) || e) }));
