// The rolled view painted by a worker: the page's canvas is handed to the
// worker once, laid over the box's drawing while a figure rolls or turns,
// and each frame only asks the engine for the pose and posts the numbers.
// The canvas waits hidden over the drawing until the worker's first picture
// of the view lands, then shows, opaque with the sheet's ground, and the
// drawing under it is hidden: the page's layout never changes. Where a
// browser cannot paint a canvas from a worker, or the worker fails, the
// canvas painted on the page thread (rolled-canvas.js) takes over.
import { createRolledCanvas, drawingHidden, hideCanvasesBut, hideDrawing, inksOf } from './rolled-canvas.js';

// One worker and one canvas for the page, made on the first rolled view.
let shared = null;

function canPaintInWorker(win) {
  return typeof win.Worker === 'function' && typeof win.OffscreenCanvas === 'function'
    && typeof win.HTMLCanvasElement.prototype.transferControlToOffscreen === 'function';
}

function fail(painter) {
  painter.failed = true;
  // Where the canvas hid the box's drawings, what it covered shows again
  // until the page paints the view: the page's own canvas where the box has
  // one (a page drawn formed in the desktop shell, whose first drawing is the
  // flat one laid ahead), else the drawing.
  const box = painter.canvas.parentNode;
  if (box && drawingHidden(box)) {
    const own = [...box.querySelectorAll(':scope > canvas.dwg-roll')].find((c) => c !== painter.canvas);
    if (own) own.style.visibility = '';
    else hideDrawing(box, false);
  }
  painter.canvas.remove();
  try { painter.worker.terminate(); } catch (e) { /* already gone */ }
}

function startPainter(doc) {
  const canvas = doc.createElement('canvas');
  canvas.className = 'dwg dwg-roll dwg-over';
  canvas.setAttribute('role', 'img');
  const offscreen = canvas.transferControlToOffscreen();
  // Found from this module's own place when first needed (a page test
  // loads the module from where no worker could start).
  const worker = new Worker(new URL('./rolled-paint-worker.js', import.meta.url), { name: 'rolled-paint' });
  // sentSize: the size the worker was last sent, with the inks and ground
  // measured beside it; waiting: the paint of a frame that came while the
  // worker had a pose still to paint, run once it has; postedKey: what the
  // last pose posted showed (keyOfPose), which the canvas holds once painted.
  const painter = {
    worker, canvas, doc, failed: false, posted: 0, postedAt: 0, painted: 0, showAt: 0, buffers: [], sentSize: null, waiting: null,
    postedKey: null,
  };
  worker.onmessage = (ev) => {
    const m = ev.data || {};
    if (m.failed) {
      fail(painter);
      return;
    }
    if (m.painted) painter.painted = m.painted;
    revealIfPainted(painter);
    for (const b of m.buffers || []) painter.buffers.push(b);
    if (painter.waiting && !busy(painter)) {
      const run = painter.waiting;
      painter.waiting = null;
      run();
    }
  };
  worker.onerror = () => fail(painter);
  worker.postMessage({ canvas: offscreen }, [offscreen]);
  return painter;
}

// The worker paints the newest pose it has, at most one a frame: a pose
// posted while it still has one to paint would be dropped unpainted, and
// each pose's numbers arrive in the worker as new memory (288 KB for h1),
// which brought the shell's script engine to collect every few frames.
// A worker silent for this long is sent the next pose all the same.
const STALLED_MS = 250;

function busy(painter) {
  return painter.painted < painter.posted && performance.now() - painter.postedAt < STALLED_MS;
}

// Shows the canvas once the picture it waits for has landed, and hides the
// drawing under it.
function revealIfPainted(painter) {
  const { canvas } = painter;
  if (!painter.showAt || painter.painted < painter.showAt) return;
  painter.showAt = 0;
  canvas.style.visibility = '';
  if (!canvas.parentNode) return;
  hideDrawing(canvas.parentNode, true);
  hideCanvasesBut(canvas.parentNode, canvas);
}

function painterFor(doc) {
  if (shared && shared.doc === doc) return shared.failed ? null : shared;
  if (!canPaintInWorker(doc.defaultView)) return null;
  try {
    shared = startPainter(doc);
  } catch (e) {
    return null;
  }
  return shared;
}

// Starts the page's painting worker ahead of its first view, so that it has
// loaded and readied its paint by the time a roll starts.
export function startRolledPainter(doc) {
  painterFor(doc);
}

// A buffer the worker gave back, big enough for n numbers, or a new one.
function numbersOf(painter, source) {
  const n = source.length;
  let buffer = null;
  while (painter.buffers.length && !buffer) {
    const b = painter.buffers.pop();
    if (b.byteLength >= 8 * n) buffer = b;
  }
  // Room to spare: a turn can add a stroke or two.
  const numbers = new Float64Array(buffer || new ArrayBuffer(8 * Math.max(Math.ceil(1.25 * n), 1024)), 0, n);
  numbers.set(source);
  return numbers;
}

// The colour showing behind the box's drawing.
function groundOf(box) {
  for (let el = box; el && el.nodeType === 1; el = el.parentElement) {
    const c = getComputedStyle(el).backgroundColor;
    if (c && c !== 'transparent' && !/^rgba\(.*,\s*0\)$/.test(c)) return c;
  }
  return '#fff';
}

// Same interface as createRolledCanvas: paint(), prepare(), show(), box.
export function createOffscreenRolledCanvas(box, draw) {
  const painter = painterFor(box.ownerDocument);
  if (!painter) return createRolledCanvas(box, draw);
  let fallback = null;
  let size = null;
  let inks = null;
  let ground = null;
  let firstId = 0;
  const canvas = painter.canvas;

  // The canvas takes the drawing's place and size, over it.
  function measure() {
    const under = box.querySelector(':scope > svg.dwg');
    const outer = box.getBoundingClientRect();
    const rect = under ? under.getBoundingClientRect() : outer;
    if (under) canvas.setAttribute('aria-label', under.getAttribute('aria-label') || '立体样');
    size = {
      width: Math.max(1, Math.round(rect.width)),
      height: Math.max(1, Math.round(rect.height)),
      scale: box.ownerDocument.defaultView.devicePixelRatio || 1,
    };
    canvas.style.left = `${Math.round(rect.left - outer.left - box.clientLeft)}px`;
    canvas.style.top = `${Math.round(rect.top - outer.top - box.clientTop)}px`;
    canvas.style.width = `${size.width}px`;
    canvas.style.height = `${size.height}px`;
    inks = inksOf(box);
    ground = groundOf(box);
  }

  // A canvas come from elsewhere, or hidden at the end of an unroll, still
  // holds the last picture it showed: it stays hidden over the drawing until
  // this view's first lands.
  function place() {
    if (canvas.parentNode === box && !canvas.style.visibility) return;
    if (canvas.parentNode !== box) {
      canvas.style.visibility = 'hidden';
      box.appendChild(canvas);
    }
    painter.showAt = firstId || painter.posted + 1;
    revealIfPainted(painter);
  }

  // The box's size, inks and ground go with the first pose after they were
  // measured, and the worker keeps them; the message and its transfer list
  // are posted again each frame, so a frame makes no objects beside the
  // numbers' view.
  const message = { id: 0, view: null, numbers: null, size: null, inks: null, ground: null };
  const transfer = [null];
  function post(view, numbers) {
    if (!size) measure();
    const copy = numbersOf(painter, numbers);
    const setUp = painter.sentSize !== size;
    painter.sentSize = size;
    painter.postedKey = keyOfPose();
    message.id = ++painter.posted;
    message.view = view;
    message.numbers = copy;
    message.size = setUp ? size : null;
    message.inks = setUp ? inks : null;
    message.ground = setUp ? ground : null;
    transfer[0] = copy.buffer;
    painter.worker.postMessage(message, transfer);
    painter.postedAt = performance.now();
    message.view = null;
    message.numbers = null;
    transfer[0] = null;
    if (!firstId) firstId = painter.posted;
  }

  // The pose of the moment with what the worker paints it in; null where
  // the pose has no name.
  function keyOfPose() {
    if (!draw.key) return null;
    const { width, height, scale } = size;
    return `${draw.key()}\u0000${width}x${height}@${scale}\u0000${inks.fig}\u0000${inks.mark}\u0000${ground}`;
  }

  function prepare() {
    if (painter.failed) return (fallback ||= createRolledCanvas(box, draw)).prepare();
    measure();
    // The canvas holds, or is about to, the picture this pose would post.
    if (painter.postedKey !== null && painter.postedKey === keyOfPose()) {
      firstId = painter.posted;
      return true;
    }
    try {
      draw(post);
    } catch (e) {
      return false;
    }
    return true;
  }

  // Lays the canvas over the drawing and the page out at once, so the
  // frames after only paint.
  function show() {
    if (painter.failed) {
      (fallback ||= createRolledCanvas(box, draw)).show();
      return;
    }
    place();
    box.getBoundingClientRect();
  }

  // A frame's paint waits while the worker has a pose to paint, and runs
  // when it has, for the pose of that moment; it then says whether the
  // pose could be painted at the next frame's.
  let failedWaiting = false;
  function paintNow() {
    try {
      draw(post);
    } catch (e) {
      return false;
    }
    place();
    return true;
  }
  // Not once the canvas was hidden (an unroll's end shows the flat drawing
  // again): shown again, it would cover that drawing with a stale pose.
  function paintWaiting() {
    const showing = painter.showAt || (canvas.parentNode === box && !canvas.style.visibility);
    if (!painter.failed && showing && !paintNow()) failedWaiting = true;
  }

  function paint() {
    if (painter.failed) return (fallback ||= createRolledCanvas(box, draw)).paint();
    if (failedWaiting) {
      failedWaiting = false;
      return false;
    }
    if (!busy(painter)) return paintNow();
    painter.waiting = paintWaiting;
    place();
    return true;
  }

  return Object.freeze({ paint, prepare, show, box, get canvas() { return fallback ? fallback.canvas : canvas; } });
}
