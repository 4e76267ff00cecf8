// Paints the rolled view off the page thread, on the canvas the page handed
// over: the page's frames then only ask the engine for the pose, and the
// raster of thousands of faces no longer holds up the page's commit.
// Messages in: {canvas} once (an OffscreenCanvas), then per pose {id, view,
// numbers, size, inks, ground} with `numbers` a transferred Float64Array.
// Only the newest pose waiting is painted, once a frame. Out: {painted: id,
// buffers} after each paint (the numbers' buffers go back for reuse) or
// {failed: message} when painting cannot start.
'use strict';

let canvas = null;
let ctx = null;
let paintRolledView = null;
let latest = null;
let scheduled = false;
let spent = [];

const nextFrame = typeof self.requestAnimationFrame === 'function'
  ? (f) => self.requestAnimationFrame(f)
  : (f) => setTimeout(f, 0);

function paintLatest() {
  scheduled = false;
  if (!latest || !ctx || !paintRolledView) return;
  const { id, view, numbers, size, inks, ground } = latest;
  latest = null;
  const width = Math.round(size.width * size.scale);
  const height = Math.round(size.height * size.scale);
  // Setting a size, even the same one, drops the canvas's pixels.
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  paintRolledView(ctx, view, numbers, size, inks);
  // Opaque, so the drawing the canvas lies over stays hidden.
  ctx.globalCompositeOperation = 'destination-over';
  ctx.fillStyle = ground;
  ctx.fillRect(0, 0, width, height);
  ctx.globalCompositeOperation = 'source-over';
  spent.push(numbers.buffer);
  const buffers = spent;
  spent = [];
  self.postMessage({ painted: id, buffers }, buffers);
}

function schedule() {
  if (scheduled || !latest || !ctx || !paintRolledView) return;
  scheduled = true;
  nextFrame(paintLatest);
}

self.onmessage = (ev) => {
  const m = ev.data || {};
  if (m.canvas) {
    canvas = m.canvas;
    ctx = canvas.getContext('2d');
  } else if (m.view) {
    // A pose not painted yet gives way to a newer one.
    if (latest) spent.push(latest.numbers.buffer);
    latest = m;
  }
  schedule();
};

import('./rolled-canvas.js').then((module) => {
  paintRolledView = module.paintRolledView;
  schedule();
}, (e) => self.postMessage({ failed: String((e && e.message) || e) }));
