// A rolled view with many faces painted in two tasks, on a canvas nobody
// sees: part of its face batches as the pose comes, the rest and its strokes
// in the frame, and the finished picture then copied whole onto the shown
// canvas, which so only ever gets finished pictures. Painted in one task,
// h1's nearly flat poses took the painting worker's frame 18-25 ms, nearly
// all of it the raster of its faces.
import { paintTracedHead, paintTracedRest } from './rolled-canvas.js';

// Fewer batches than this paint in a few ms: all of it goes in the frame.
const SPLIT_BATCHES = 400;
// The first part also made the pose's paths (2-4 ms for h1): it takes fewer batches.
const FIRST_SHARE = 0.4;

// makeCanvas(width, height) answers a canvas no page shows (an OffscreenCanvas);
// views of splitAt face batches or more are painted in two parts.
export function createBackPainter(makeCanvas, splitAt = SPLIT_BATCHES) {
  let back = null;
  let ctx = null;
  // The pose whose first part the back canvas holds, and where it stopped.
  let begun = null;
  let split = 0;

  function fit(width, height) {
    if (!back) {
      back = makeCanvas(width, height);
      // Read back in every paint: a canvas kept in memory.
      ctx = back.getContext('2d', { willReadFrequently: true });
      return;
    }
    if (back.width !== width) back.width = width;
    if (back.height !== height) back.height = height;
  }

  // Paints the first part of a pose traced by traceRolledView; its raster
  // is done here, in this task, not left for the frame.
  function begin(traced, inks) {
    fit(Math.round(traced.width), Math.round(traced.height));
    const batches = traced.faces.length;
    split = batches >= splitAt ? Math.round(FIRST_SHARE * batches) : 0;
    paintTracedHead(ctx, traced, inks, split);
    // Drawing is recorded until the canvas is read or shown.
    if (split > 0) ctx.getImageData(0, 0, 1, 1);
    begun = traced;
  }

  // Paints the rest of the pose (all of it if its first part is not on the
  // back canvas) and puts the finished picture, opaque with the ground,
  // on the shown canvas's context.
  function finish(shown, traced, inks, ground) {
    if (begun !== traced) begin(traced, inks);
    begun = null;
    paintTracedRest(ctx, traced, inks, split);
    ctx.globalCompositeOperation = 'destination-over';
    ctx.fillStyle = ground;
    ctx.fillRect(0, 0, back.width, back.height);
    ctx.globalCompositeOperation = 'source-over';
    shown.globalCompositeOperation = 'copy';
    shown.drawImage(back, 0, 0);
    shown.globalCompositeOperation = 'source-over';
  }

  return Object.freeze({ begin, finish });
}
