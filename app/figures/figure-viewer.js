// The fullscreen figure viewer: one figure over the whole screen with zoom,
// pan, pinch, turning and tap inspection. Zoom and pan only move the view
// box; the drawing is redrawn only when the formed view turns or the window
// changes size.
import { buildFrame, labelRotate, markHeadHeight } from './figure-viewer-frame.js';
import { createGestures } from './figure-viewer-gestures.js';
import { FIT, S_MAX, S_MIN, applyView, clampS, paintView, zoomAbout } from './figure-viewer-view.js';

const STEP_BUTTON = 1.5;
const TOOLS_MS = 3500;
const HINT_MS = 3200;
const FIRST_PAINT_MS = 90;

// A phone host member that is missing or throws counts as absent.
function hostCall(host, name, arg) {
  try {
    if (host && typeof host[name] === 'function') host[name](arg);
  } catch (e) { /* the viewer works without the host */ }
}

// The open viewer's state, handed to its parts: base (the view box at zoom 1,
// null until painted), Z (zoom and pan), the gesture's pointers, snap, cand
// and lastTap, whether it painted or the host rotated, its timers and frame,
// and first (the markup it opened with, until painted).
function viewState(spec) {
  return {
    base: null, Z: { ...FIT }, pointers: new Map(), snap: null, lastTap: 0, cand: null,
    rotated: false, painted: false, frame: 0, toolsT: 0, hintT: 0, firstT: 0, first: spec.first,
  };
}

// Gives the host's screen and the body's scrolling back as they were.
function releasePage(doc, v, host, taken) {
  if (v.rotated) hostCall(host, 'orient', 'auto');
  hostCall(host, 'immersive', false);
  doc.body.style.overflow = taken.overflow;
}

function stopTimers(win, v) {
  clearTimeout(v.toolsT);
  clearTimeout(v.hintT);
  clearTimeout(v.firstT);
  if (v.frame) win.cancelAnimationFrame(v.frame);
}

// options: document, window, interaction (OVFigureInteraction instance),
// host() → the phone host or null, rot {get, set}, clampEl, save
function create(options) {
  const o = options || {};
  const doc = o.document || globalThis.document;
  const win = o.window || globalThis;
  const ix = o.interaction;
  let current = null;

  function isOpen() { return !!current; }

  // spec: {name, formed, draw() → markup of the figure as it should be now, first (markup, optional)}
  function open(spec) {
    if (current || doc.querySelector('.zoom')) return false;
    current = build(spec);
    return true;
  }

  function close() {
    if (current) current.close();
  }

  function build(spec) {
    const host = o.host ? o.host() : null;
    const taken = { focusBack: doc.activeElement, overflow: doc.body.style.overflow };
    const frame = buildFrame(doc, spec, !!(host && typeof host.orient === 'function'));
    const { el, box, hint } = frame;
    // Tools show from the start, so the close button can take the focus.
    el.classList.add('tools-on');
    doc.body.appendChild(el);
    frame.head.querySelector('[data-z="close"]').focus();
    const v = viewState(spec);
    markHeadHeight(frame);
    doc.body.style.overflow = 'hidden';
    hostCall(host, 'immersive', true);

    function toolsOn() {
      el.classList.add('tools-on');
      clearTimeout(v.toolsT);
      v.toolsT = setTimeout(() => el.classList.remove('tools-on'), TOOLS_MS);
    }
    toolsOn();
    v.hintT = setTimeout(() => hint.classList.add('off'), HINT_MS);

    const paint = () => paintView(v, box, ix, spec.draw);
    const fit = () => { v.Z = { ...FIT }; applyView(v, box, ix); };
    const zoomBy = (factor) => zoomAbout(v, box, ix, v.Z, clampS(v.Z.s * factor));

    function firstPaint() {
      if (v.painted || current !== api) return;
      v.painted = true;
      clearTimeout(v.firstT);
      paint();
    }
    win.requestAnimationFrame(() => win.requestAnimationFrame(firstPaint));
    v.firstT = setTimeout(firstPaint, FIRST_PAINT_MS);

    function repaintSoon() {
      if (v.frame) return;
      v.frame = win.requestAnimationFrame(() => {
        v.frame = 0;
        if (current === api) paint();
      });
    }

    function onResize() {
      const z = v.Z;
      markHeadHeight(frame);
      const d = box.querySelector('svg');
      if (d) ix.highlight(d, null);
      ix.showPop(el, null);
      if (v.painted) {
        paint();
        v.Z = z;
        applyView(v, box, ix);
      }
      labelRotate(el, win);
    }
    labelRotate(el, win);

    const ACTIONS = {
      out: () => zoomBy(1 / STEP_BUTTON),
      in: () => zoomBy(STEP_BUTTON),
      fit,
      rot: () => {
        hostCall(host, 'orient', win.innerHeight > win.innerWidth ? 'land' : 'port');
        v.rotated = true;
      },
      tools: () => {},
    };

    function onClick(ev) {
      const b = ev.target.closest && ev.target.closest('[data-z]');
      if (!b || !el.contains(b)) return;
      const what = b.getAttribute('data-z');
      if (what === 'close') {
        api.close();
        return;
      }
      toolsOn();
      if (ACTIONS[what]) ACTIONS[what]();
    }

    const g = createGestures(v, {
      box, el, formed: spec.formed, ix, rot: o.rot, clampEl: o.clampEl, save: o.save, repaintSoon, fit,
    });
    box.addEventListener('pointerdown', g.onDown);
    box.addEventListener('pointermove', g.onMove);
    box.addEventListener('pointerup', g.onUp);
    box.addEventListener('pointercancel', g.onUp);
    box.addEventListener('wheel', g.onWheel, { passive: false });
    el.addEventListener('click', onClick);
    win.addEventListener('resize', onResize);

    const api = {
      close() {
        if (current !== api) return;
        current = null;
        win.removeEventListener('resize', onResize);
        stopTimers(win, v);
        releasePage(doc, v, host, taken);
        el.remove();
        if (globalThis.__zoomClose === api.close) globalThis.__zoomClose = undefined;
        const back = taken.focusBack;
        if (back && back.focus && doc.contains(back)) back.focus();
      },
    };
    globalThis.__zoomClose = api.close;
    return api;
  }

  return Object.freeze({ open, close, isOpen });
}

export const OVFigureViewer = Object.freeze({ create, S_MIN, S_MAX });
