// The rolled view painted on a canvas while a figure rolls or turns: the
// engine answers the faces and strokes as numbers (its `rolledView`), and the
// canvas draws them as the markup would (same order, fill and stroke
// opacities, round joins), in the box the figure already has, so nothing
// around it moves. Rebuilding thousands of paths a frame costs too much.
import { createFaceRaster } from './face-raster.js';

// Faces: [count, fill opacity, x, y…]; strokes: [count, ink, width, opacity, closed, x, y…].
function tracePath(ctx, numbers, at, count, closed) {
  ctx.beginPath();
  ctx.moveTo(numbers[at], numbers[at + 1]);
  for (let i = 1; i < count; i++) ctx.lineTo(numbers[at + 2 * i], numbers[at + 2 * i + 1]);
  if (closed) ctx.closePath();
}

// Below this many faces the canvas's own paths are the quicker paint in
// the browsers we run; from it the coverage raster may be, by how fast the
// browser's canvas and script are, so the live canvas tries both.
export const RASTER_FACES = 1200;

// A raster per canvas, remade when the canvas changes size.
const RASTERS = new WeakMap();

function rasterFor(canvas) {
  let raster = RASTERS.get(canvas);
  if (!raster || raster.width !== canvas.width || raster.height !== canvas.height) {
    raster = createFaceRaster(canvas.width, canvas.height);
    RASTERS.set(canvas, raster);
  }
  return raster;
}

// [r, g, b] of a CSS colour, as the context reads it; the last one is kept.
let lastInk = { colour: null, rgb: null };
function inkRgb(ctx, colour) {
  if (lastInk.colour === colour) return lastInk.rgb;
  ctx.fillStyle = '#000';
  ctx.fillStyle = colour;
  const text = String(ctx.fillStyle);
  const rgb = text[0] === '#'
    ? [1, 3, 5].map((i) => parseInt(text.slice(i, i + 2), 16))
    : (text.match(/[\d.]+/g) || ['0', '0', '0']).slice(0, 3).map(Number);
  lastInk = { colour, rgb };
  return rgb;
}

// The faces path by path, in order: each filled, then its outline stroked.
function paintFacePaths(ctx, view, numbers) {
  ctx.lineWidth = view.faceWidth;
  let at = 0;
  for (let f = 0; f < view.faces; f++) {
    const count = numbers[at];
    tracePath(ctx, numbers, at + 2, count, true);
    ctx.globalAlpha = numbers[at + 1];
    ctx.fill();
    ctx.globalAlpha = view.faceStrokeOpacity;
    ctx.stroke();
    at += 2 + 2 * count;
  }
  return at;
}

// Paints `view` ({frame, faceWidth, faceStrokeOpacity, faces, strokes}) with
// its numbers on a context already sized to width × height (CSS pixels times
// scale), centred and fitted as the markup's square viewBox is.
export function paintRolledView(ctx, view, numbers, size, inks, options = {}) {
  const { width, height, scale } = size;
  const [fx, fy, side] = view.frame;
  const k = (Math.min(width, height) / side) * scale;
  const tx = (width * scale) / 2 - (fx + side / 2) * k;
  const ty = (height * scale) / 2 - (fy + side / 2) * k;
  const byRaster = view.faces >= (options.rasterFaces ?? RASTER_FACES);
  let at;
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  ctx.fillStyle = inks.fig;
  ctx.strokeStyle = inks.fig;
  if (byRaster) {
    const raster = rasterFor(ctx.canvas);
    at = raster.paint(numbers, view.faces, k, tx, ty, view.faceWidth * k, view.faceStrokeOpacity, inkRgb(ctx, inks.fig));
    ctx.putImageData(raster.image, 0, 0);
    ctx.setTransform(k, 0, 0, k, tx, ty);
  } else {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, width * scale, height * scale);
    ctx.setTransform(k, 0, 0, k, tx, ty);
    at = paintFacePaths(ctx, view, numbers);
  }
  for (let s = 0; s < view.strokes; s++) {
    const count = numbers[at];
    ctx.strokeStyle = numbers[at + 1] === 1 ? inks.mark : inks.fig;
    ctx.lineWidth = numbers[at + 2];
    ctx.globalAlpha = numbers[at + 3];
    tracePath(ctx, numbers, at + 5, count, numbers[at + 4] === 1);
    ctx.stroke();
    at += 5 + 2 * count;
  }
  ctx.globalAlpha = 1;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
}

// The page's colours for the view's two inks, read where the figure sits.
export function inksOf(el) {
  const style = getComputedStyle(el);
  return { fig: style.getPropertyValue('--fig').trim() || '#000', mark: style.getPropertyValue('--mark').trim() || '#c00' };
}

// Which face paint is quicker in this browser, found on the first frames
// with many faces: each is tried in turn, the last pixel read back so the
// time includes the canvas's deferred drawing, and the quicker per face kept.
const PAINT_TRIALS = 3;
const paintTimes = { paths: [], raster: [] };

function facePaintFor(faces) {
  if (faces < RASTER_FACES) return 'paths';
  const { paths, raster } = paintTimes;
  if (paths.length < PAINT_TRIALS || raster.length < PAINT_TRIALS) return paths.length > raster.length ? 'raster' : 'paths';
  return Math.min(...raster) < Math.min(...paths) ? 'raster' : 'paths';
}

function paintTimed(ctx, view, numbers, size, inks) {
  const how = facePaintFor(view.faces);
  const trying = view.faces >= RASTER_FACES && paintTimes[how].length < PAINT_TRIALS;
  const t0 = trying ? performance.now() : 0;
  paintRolledView(ctx, view, numbers, size, inks, { rasterFaces: how === 'raster' ? 0 : Infinity });
  if (trying) {
    ctx.getImageData(0, 0, 1, 1);
    paintTimes[how].push((performance.now() - t0) / view.faces);
  }
}

// The raster is slow until the script engine has compiled it, a few frames
// in: a cold first frame of thousands of faces took hundreds of
// milliseconds. Small paints of a made-up grid while the page is idle, one
// a task, get that done before a roll needs it; once a page load.
const WARM_PAINTS = 24;
let warming = false;

function warmGrid() {
  const numbers = [];
  for (let i = 0; i < 8; i++) {
    for (let j = 0; j < 8; j++) {
      const x = 4 * i;
      const y = 4 * j;
      numbers.push(4, 0.4, x, y, x + 3.7, y + 0.3, x + 3.5, y + 3.9, x + 0.2, y + 3.4);
    }
  }
  return Float64Array.from(numbers);
}

export function warmFacePaint(win = globalThis) {
  if (warming || typeof win.setTimeout !== 'function' || typeof win.ImageData !== 'function') return;
  warming = true;
  const later = typeof win.requestIdleCallback === 'function'
    ? (fn) => win.requestIdleCallback(fn, { timeout: 2000 }) : (fn) => win.setTimeout(fn, 50);
  const raster = createFaceRaster(32, 32);
  const numbers = warmGrid();
  let left = WARM_PAINTS;
  const step = () => {
    raster.paint(numbers, 64, 1, 0, 0, 1.4, 0.35, [0, 0, 0]);
    if (--left > 0) later(step);
  };
  later(step);
}

// One canvas taking the place of a box's drawing. `draw(paintWith)` makes the
// engine call for the pose of the moment and hands its answer to
// paintWith(view, numbers) while the numbers are still valid; paint()
// answers false when it throws, and the last picture stays up.
export function createRolledCanvas(box, draw) {
  const doc = box.ownerDocument;
  let canvas = box.querySelector(':scope > canvas.dwg-roll');
  let size = null;
  let inks = null;

  // The canvas takes the drawing's rendered box, so the page keeps its layout.
  function mount() {
    const old = box.querySelector(':scope > svg.dwg');
    const rect = (old || canvas || box).getBoundingClientRect();
    if (!canvas) {
      canvas = doc.createElement('canvas');
      canvas.className = 'dwg dwg-roll';
      canvas.setAttribute('role', 'img');
    }
    if (old) canvas.setAttribute('aria-label', old.getAttribute('aria-label') || '立体样');
    const scale = doc.defaultView.devicePixelRatio || 1;
    size = { width: Math.max(1, Math.round(rect.width)), height: Math.max(1, Math.round(rect.height)), scale };
    canvas.width = Math.round(size.width * scale);
    canvas.height = Math.round(size.height * scale);
    canvas.style.width = `${size.width}px`;
    canvas.style.height = `${size.height}px`;
    canvas.style.display = 'block';
    if (canvas.parentNode !== box || box.children.length !== 1) box.replaceChildren(canvas);
    inks = inksOf(box);
  }

  function paintWith(view, numbers) {
    if (!size || !canvas || canvas.parentNode !== box) mount();
    paintTimed(canvas.getContext('2d'), view, numbers, size, inks);
  }

  function paint() {
    try {
      draw(paintWith);
    } catch (e) {
      return false;
    }
    return true;
  }

  return Object.freeze({ paint, get canvas() { return canvas; } });
}
