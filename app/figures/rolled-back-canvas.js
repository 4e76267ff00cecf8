// A rolled view with many faces painted in two tasks, on a canvas nobody
// sees: half its face batches as the pose comes, the rest and its strokes
// in the frame, and the finished picture then copied whole onto the shown
// canvas, which so only ever gets finished pictures. Painted in one task,
// h1's nearly flat poses took the painting worker's frame 16-25 ms, nearly
// all of it the raster of its faces.
import { paintRolledViewHead, paintRolledViewRest } from './rolled-canvas.js';

// Views of fewer faces paint in a few ms: all of it goes in the frame.
const SPLIT_FACES = 1000;

// makeCanvas(width, height) answers a canvas no page shows (an OffscreenCanvas);
// views of splitFaces faces or more are painted in two parts.
export function createBackPainter(makeCanvas, splitFaces = SPLIT_FACES) {
  let back = null;
  let ctx = null;
  // The numbers of the pose whose first part the back canvas holds, and
  // where that part stopped.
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

  // Paints the first part of a pose; its raster is done here, in this task,
  // not left for the frame.
  function begin(view, numbers, size, inks) {
    fit(Math.round(size.width * size.scale), Math.round(size.height * size.scale));
    split = paintRolledViewHead(ctx, view, numbers, size, inks, view.faces >= splitFaces ? 0.5 : 0);
    // Drawing is recorded until the canvas is read or shown.
    if (split > 0) ctx.getImageData(0, 0, 1, 1);
    begun = numbers;
  }

  // Paints the rest of the pose (all of it if its first part is not on the
  // back canvas) and puts the finished picture, opaque with the ground,
  // on the shown canvas's context.
  function finish(shown, view, numbers, size, inks, ground) {
    if (begun !== numbers) begin(view, numbers, size, inks);
    begun = null;
    paintRolledViewRest(ctx, view, numbers, size, inks, split);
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
