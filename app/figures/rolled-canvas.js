// The rolled view painted on a canvas while a figure rolls or turns: the
// engine answers the faces and strokes as numbers (its `rolledView`), and the
// canvas paints the picture the markup draws (same faces, fill and stroke
// opacities, round joins, strokes last), in the box the figure already has,
// so nothing around it moves. Rebuilding thousands of paths a frame costs too
// much.
import { isDesktopShell } from '../platform/host.js';

// Faces: [count, fill opacity, x, y…]; strokes: [count, ink, width, opacity, closed, x, y…].

// Points go to the canvas as whole numbers of 1/SUBPIXEL of a device pixel:
// until the paint is compiled by the script engine's top tier (about a
// hundred paints, so the first rolls after a page opens), every fractional
// number handed to the canvas is boxed on the script heap; h1's 23,000
// coordinates a frame made about 300 KB of garbage, a collection every few
// frames. A 256th of a pixel is below what edge smoothing shows.
const SUBPIXEL = 256;

// From the view's units to whole subpixels: x · k + ox, y · k + oy; kept in
// a typed array, since fractions passed between functions are boxed too.
const place = new Float64Array(3);

// Adds a polyline to a context's path.
function addPath(path, numbers, at, count, closed) {
  const k = place[0];
  const ox = place[1];
  const oy = place[2];
  path.moveTo(Math.round(numbers[at] * k + ox), Math.round(numbers[at + 1] * k + oy));
  for (let i = 1; i < count; i++) {
    path.lineTo(Math.round(numbers[at + 2 * i] * k + ox), Math.round(numbers[at + 2 * i + 1] * k + oy));
  }
  if (closed) path.closePath();
}

// Every face is filled and stroked in the one ink `--fig`, and painting one
// colour over itself with source-over commutes (what shows through is the
// product of (1 - alpha) over the paints), so faces may be painted in any
// order. Faces whose fill alpha is the same once made 8-bit (as the raster
// stores it) and whose painted pixels cannot meet share one path: one fill
// and one stroke for a batch instead of one per face. Thousands of small
// paths a frame cost the raster more than their pixels; one huge path costs
// more again, so batches stay small.
const BATCH_MOST = 12;
const TRIES = 3;

// Scratch arrays kept from frame to frame, grown as views get bigger.
const scratch = { size: 0, at: null, box: null, next: null, groupOf: null, head: null, tail: null, count: null, alpha: null, before: null };
const lastOfAlpha = new Int32Array(256);

function room(n) {
  if (scratch.size >= n) return;
  const size = Math.max(n, 2 * scratch.size, 256);
  scratch.size = size;
  scratch.at = new Int32Array(size);
  scratch.box = new Float64Array(4 * size);
  scratch.next = new Int32Array(size);
  scratch.head = new Int32Array(size);
  scratch.tail = new Int32Array(size);
  scratch.count = new Int32Array(size);
  scratch.alpha = new Uint8Array(size);
  scratch.before = new Int32Array(size);
}

const alpha8 = (opacity) => Math.max(0, Math.min(255, Math.round(opacity * 255)));

// Boxes of faces f and g (grown by the margin) leave a gap between them.
function apart(box, f, g) {
  return box[4 * f + 2] < box[4 * g] || box[4 * g + 2] < box[4 * f]
    || box[4 * f + 3] < box[4 * g + 1] || box[4 * g + 3] < box[4 * f + 1];
}

// What a paint inks, in the view's units, [x0, y0, x1, y1]: batchFaces
// starts it with the faces, the paint grows it by the strokes.
const inked = new Float64Array(4);

function emptyBox(b) {
  b[0] = Infinity;
  b[1] = Infinity;
  b[2] = -Infinity;
  b[3] = -Infinity;
}

// Grows `inked` by the points of the stroke at p, each reaching `reach` around.
function inkStroke(numbers, p, count, reach) {
  for (let i = 0, q = p + 5; i < count; i++, q += 2) {
    const x = numbers[q];
    const y = numbers[q + 1];
    if (x - reach < inked[0]) inked[0] = x - reach;
    if (y - reach < inked[1]) inked[1] = y - reach;
    if (x + reach > inked[2]) inked[2] = x + reach;
    if (y + reach > inked[3]) inked[3] = y + reach;
  }
}

// Sorts the view's faces into batches; answers the number of batches, whose
// members are chained in scratch.head / scratch.next (-1 ends a chain).
// `margin` is half the gap, in the view's units, that keeps two faces'
// smoothed edges and strokes off each other's pixels.
export function batchFaces(view, numbers, margin) {
  const n = view.faces;
  room(n);
  const { at, box, next, head, tail, count, alpha, before } = scratch;
  lastOfAlpha.fill(-1);
  emptyBox(inked);
  let batches = 0;
  let p = 0;
  for (let f = 0; f < n; f++) {
    const points = numbers[p];
    at[f] = p;
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (let i = 0, q = p + 2; i < points; i++, q += 2) {
      const x = numbers[q];
      const y = numbers[q + 1];
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
    box[4 * f] = x0 - margin;
    box[4 * f + 1] = y0 - margin;
    box[4 * f + 2] = x1 + margin;
    box[4 * f + 3] = y1 + margin;
    if (x0 - margin < inked[0]) inked[0] = x0 - margin;
    if (y0 - margin < inked[1]) inked[1] = y0 - margin;
    if (x1 + margin > inked[2]) inked[2] = x1 + margin;
    if (y1 + margin > inked[3]) inked[3] = y1 + margin;
    next[f] = -1;
    const a = alpha8(numbers[p + 1]);
    let home = -1;
    for (let g = lastOfAlpha[a], tries = 0; g >= 0 && tries < TRIES; g = before[g], tries++) {
      if (count[g] >= BATCH_MOST) continue;
      let clear = true;
      for (let m = head[g]; m >= 0 && clear; m = next[m]) clear = apart(box, f, m);
      if (clear) {
        home = g;
        break;
      }
    }
    if (home < 0) {
      home = batches++;
      head[home] = f;
      count[home] = 1;
      alpha[home] = a;
      before[home] = lastOfAlpha[a];
      lastOfAlpha[a] = home;
    } else {
      next[tail[home]] = f;
      count[home]++;
    }
    tail[home] = f;
    p += 2 + 2 * points;
  }
  return batches;
}

// Clears what the last paint inked (`drawn`, in device pixels), or the whole
// canvas when that is not known. A figure fills a square in a wider box:
// clearing only what was inked keeps the browser from repainting the rest of
// the box every frame (about a third of a frame's rendering in WebKit).
function clearInked(ctx, drawn, width, height) {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  if (!drawn || !(drawn[0] <= drawn[2])) {
    ctx.clearRect(0, 0, width, height);
    return;
  }
  const x0 = Math.max(0, drawn[0]);
  const y0 = Math.max(0, drawn[1]);
  const x1 = Math.min(width, drawn[2]);
  const y1 = Math.min(height, drawn[3]);
  if (x1 > x0 && y1 > y0) ctx.clearRect(x0, y0, x1 - x0, y1 - y0);
}

// Fits `view` ({frame, faceWidth, faceStrokeOpacity, faces, strokes}) to a
// context sized to width × height (CSS pixels times scale), centred as the
// markup's square viewBox is: sets `place` and `fitted` ([pixels a unit,
// x offset, y offset], device pixels), and batches the faces.
const fitted = new Float64Array(3);
function fitView(view, numbers, size) {
  const { width, height, scale } = size;
  const [fx, fy, side] = view.frame;
  const k = (Math.min(width, height) / side) * scale;
  fitted[0] = k;
  fitted[1] = (width * scale) / 2 - (fx + side / 2) * k;
  fitted[2] = (height * scale) / 2 - (fy + side / 2) * k;
  place[0] = k * SUBPIXEL;
  place[1] = fitted[1] * SUBPIXEL;
  place[2] = fitted[2] * SUBPIXEL;
  // Smoothing reaches under a pixel's diagonal past an edge.
  return batchFaces(view, numbers, view.faceWidth / 2 + 0.75 / k);
}

// Where the view's strokes start in its numbers, once its faces are batched.
function strokesAt(view, numbers) {
  const { at } = scratch;
  return view.faces > 0 ? at[view.faces - 1] + 2 + 2 * numbers[at[view.faces - 1]] : 0;
}

// What a paint inked (`inked`), in device pixels, a pixel more each side for rounding.
function inkedPixels(out) {
  const [k, ox, oy] = fitted;
  out[0] = Math.floor(inked[0] * k + ox) - 1;
  out[1] = Math.floor(inked[1] * k + oy) - 1;
  out[2] = Math.ceil(inked[2] * k + ox) + 1;
  out[3] = Math.ceil(inked[3] * k + oy) + 1;
  return out;
}

// Clears the canvas (see clearInked) and sets it up for paths in whole subpixels.
function beginPaint(ctx, drawn, width, height, inks, faceWidth) {
  clearInked(ctx, drawn, width, height);
  // Not known again until this paint ends.
  if (drawn) drawn.fill(NaN);
  setUpFaces(ctx, inks, faceWidth);
}

function setUpFaces(ctx, inks, faceWidth) {
  ctx.setTransform(1 / SUBPIXEL, 0, 0, 1 / SUBPIXEL, 0, 0);
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  ctx.fillStyle = inks.fig;
  ctx.strokeStyle = inks.fig;
  ctx.lineWidth = faceWidth;
}

function endPaint(ctx) {
  ctx.globalAlpha = 1;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
}

// Paints `view` with its numbers on a context sized as `size` says, fitted
// as fitView does. The canvas is cleared first: all of it, or, given `drawn`
// (a Float64Array(4) the caller keeps for this canvas, NaN at first), only
// what the last paint with it inked; `drawn` then holds what this paint
// inked. Only a caller that alone paints its canvas may pass one.
export function paintRolledView(ctx, view, numbers, size, inks, drawn = null) {
  const batches = fitView(view, numbers, size);
  beginPaint(ctx, drawn, size.width * size.scale, size.height * size.scale, inks, view.faceWidth * place[0]);
  paintBatches(ctx, view, numbers, 0, batches);
  paintStrokes(ctx, view, numbers, inks, drawn);
  endPaint(ctx);
  if (drawn) inkedPixels(drawn);
}

// The same paint in two parts, which may run in two tasks on a canvas no
// other paint touches meanwhile: the canvas cleared and the first `share`
// of the face batches (answers where it stopped), then the other batches
// and the strokes. Each part batches the faces again (the same batches):
// nothing is kept between the two, and nothing made that the next frame
// has to collect.
export function paintRolledViewHead(ctx, view, numbers, size, inks, share) {
  const batches = fitView(view, numbers, size);
  const split = Math.round(share * batches);
  beginPaint(ctx, null, size.width * size.scale, size.height * size.scale, inks, view.faceWidth * place[0]);
  paintBatches(ctx, view, numbers, 0, split);
  endPaint(ctx);
  return split;
}

export function paintRolledViewRest(ctx, view, numbers, size, inks, split) {
  const batches = fitView(view, numbers, size);
  setUpFaces(ctx, inks, view.faceWidth * place[0]);
  paintBatches(ctx, view, numbers, split, batches);
  paintStrokes(ctx, view, numbers, inks, null);
  endPaint(ctx);
}

// Batches [from, to) of the faces fitView batched last.
function paintBatches(ctx, view, numbers, from, to) {
  const { at, next, head, alpha } = scratch;
  for (let b = from; b < to; b++) {
    ctx.beginPath();
    for (let f = head[b]; f >= 0; f = next[f]) addPath(ctx, numbers, at[f] + 2, numbers[at[f]], true);
    ctx.globalAlpha = alpha[b] / 255;
    ctx.fill();
    ctx.globalAlpha = view.faceStrokeOpacity;
    ctx.stroke();
  }
}

function paintStrokes(ctx, view, numbers, inks, drawn) {
  const ks = place[0];
  let p = strokesAt(view, numbers);
  for (let s = 0; s < view.strokes; s++) {
    const count = numbers[p];
    ctx.strokeStyle = numbers[p + 1] === 1 ? inks.mark : inks.fig;
    ctx.lineWidth = numbers[p + 2] * ks;
    ctx.globalAlpha = numbers[p + 3];
    ctx.beginPath();
    addPath(ctx, numbers, p + 5, count, numbers[p + 4] === 1);
    ctx.stroke();
    if (drawn) inkStroke(numbers, p, count, numbers[p + 2] / 2 + 0.75 / fitted[0]);
    p += 5 + 2 * count;
  }
}

// The page's colours for the view's two inks, read where the figure sits.
export function inksOf(el) {
  const style = getComputedStyle(el);
  return { fig: style.getPropertyValue('--fig').trim() || '#000', mark: style.getPropertyValue('--mark').trim() || '#c00' };
}

// The last canvas made, taken again once it has left the page: same size,
// same store, nothing to set up on the next roll.
let spare = null;

function spareCanvas(doc) {
  return spare && spare.ownerDocument === doc && !spare.isConnected ? spare : null;
}

// The box's drawing, shown or hidden under a rolled canvas: its first. In the
// desktop shell a box drawn formed holds the flat drawing first, laid ahead
// hidden, and the formed one after it, which stays hidden once unrolled
// (figure-page.js): taking it out cost the shell's WebKit a repaint of the
// whole page.
function drawingUnder(box) {
  return box.querySelector(':scope > svg.dwg');
}

function drawingsUnder(box) {
  return box.querySelectorAll(':scope > svg.dwg');
}

// How a drawing under the canvas is hidden. Visibility is inherited, and
// hiding a drawing with it restyles each of its paths (h1's formed drawing,
// 2,880: 9-28 ms in Chromium, in an unroll's frame); a browser makes the
// drawing wholly transparent instead, which changes its own style alone, and
// paints nothing of it. The shell's WebKit keeps visibility: there a drawing
// made transparent, its contents skipped or the drawing taken out made the
// frames around an unroll or drag 45-75 ms (a repaint of the page), where
// the restyle cost less.
function hidesByOpacity() {
  return !isDesktopShell();
}

export function drawingIsHidden(el) {
  return el.getAttribute('aria-hidden') === 'true';
}

// A drawing shown again follows the box's cursor and touch action: hidden,
// it may have held the box's (figure-interaction-rotate.js).
function setHidden(el, hidden) {
  if (drawingIsHidden(el) === hidden) return;
  if (hidden) {
    if (hidesByOpacity()) el.style.opacity = '0';
    else el.style.visibility = 'hidden';
    el.setAttribute('aria-hidden', 'true');
    return;
  }
  if (el.style.opacity) el.style.opacity = '';
  if (el.style.visibility) el.style.visibility = '';
  el.removeAttribute('aria-hidden');
  if (el.style.cursor) el.style.cursor = '';
  if (el.style.touchAction) el.style.touchAction = '';
}

// Whether a rolled canvas lies over the box's drawings and hides them.
export function drawingHidden(box) {
  const all = drawingsUnder(box);
  return all.length > 0 && [...all].every(drawingIsHidden);
}

// Hides the drawings under a rolled canvas, or shows the first again (any
// after it stay hidden), without changing the page's layout: the shell's
// WebKit repaints the whole page (some 50 ms a frame there) when an element
// in the figure's flow comes or goes, and only the box when one is hidden
// or shown.
export function hideDrawing(box, hidden) {
  const all = drawingsUnder(box);
  all.forEach((el, i) => setHidden(el, hidden || i > 0));
}

// Hides a box's rolled canvas and shows its drawing again. The canvas stays
// in the box for the next roll: taking it out made the shell's WebKit repaint
// the whole page.
export function hideRolledCanvas(box) {
  hideCanvasesBut(box, null);
  hideDrawing(box, false);
}

// A box drawn formed in the desktop shell holds two rolled canvases: the
// page's, painted as the page is drawn, and the worker's, which goes over it
// once its first picture lands and hides it (figure-page.js).
export function hideCanvasesBut(box, shown) {
  for (const canvas of box.querySelectorAll(':scope > canvas.dwg-roll')) {
    if (canvas !== shown && !canvas.style.visibility) canvas.style.visibility = 'hidden';
  }
}

// One canvas laid over a box's drawing, which it hides while it shows.
// `draw(paintWith)` makes the engine call for the pose of the moment and
// hands its answer to paintWith(view, numbers) while the numbers are still
// valid; paint() answers false when it throws, and the last picture stays
// up. prepare() measures the box and paints the pose of the moment on the
// canvas before showing it, so a caller can do that before it changes the
// page, and the first frame finds the engine, the canvas and the painting
// code warm; show() then lays it over the drawing.
export function createRolledCanvas(box, draw) {
  const doc = box.ownerDocument;
  // Found when first measured: a page drawn formed in the desktop shell puts
  // its own canvas in the box after the turning one is made (figure-page.js).
  let canvas = null;
  let ctx = null;
  let size = null;
  let inks = null;
  // What the last paint inked on this canvas; not known for a canvas taken again.
  const drawn = new Float64Array([NaN, NaN, NaN, NaN]);

  // The canvas takes the drawing's rendered box, over it, so the page keeps
  // its layout; without a drawing it fills the box (in the flow, as its only child).
  function measure() {
    const under = drawingUnder(box);
    const outer = box.getBoundingClientRect();
    const rect = (under || box).getBoundingClientRect();
    if (!canvas) canvas = box.querySelector(':scope > canvas.dwg-roll') || spareCanvas(doc);
    if (!canvas) {
      canvas = doc.createElement('canvas');
      canvas.className = 'dwg dwg-roll dwg-over';
      canvas.setAttribute('role', 'img');
      spare = canvas;
    }
    if (under) canvas.setAttribute('aria-label', under.getAttribute('aria-label') || '立体样');
    const scale = doc.defaultView.devicePixelRatio || 1;
    size = { width: Math.max(1, Math.round(rect.width)), height: Math.max(1, Math.round(rect.height)), scale };
    // Setting a size, even the same one, drops the canvas's pixels and store.
    const width = Math.round(size.width * scale);
    const height = Math.round(size.height * scale);
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    canvas.style.left = `${Math.round(rect.left - outer.left - box.clientLeft)}px`;
    canvas.style.top = `${Math.round(rect.top - outer.top - box.clientTop)}px`;
    canvas.style.width = `${size.width}px`;
    canvas.style.height = `${size.height}px`;
    ctx = canvas.getContext('2d');
    inks = inksOf(box);
  }

  function place() {
    if (canvas.parentNode !== box) box.appendChild(canvas);
    if (canvas.style.visibility) canvas.style.visibility = '';
    if (!drawingHidden(box)) hideDrawing(box, true);
  }

  // Answers whether the pose could be painted.
  function prepare() {
    measure();
    try {
      draw((view, numbers) => paintRolledView(ctx, view, numbers, size, inks, drawn));
    } catch (e) {
      return false; // the first frame says whether the view can be drawn
    }
    return true;
  }

  // Lays the canvas over the drawing and the page out at once, so the frames
  // after only paint.
  function show() {
    place();
    box.getBoundingClientRect();
  }

  function paintWith(view, numbers) {
    if (!size) measure();
    paintRolledView(ctx, view, numbers, size, inks, drawn);
    place();
  }

  function paint() {
    try {
      draw(paintWith);
    } catch (e) {
      return false;
    }
    return true;
  }

  return Object.freeze({ paint, prepare, show, box, get canvas() { return canvas; } });
}
