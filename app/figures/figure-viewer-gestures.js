// The viewer's gestures on its screen box: one finger pans (or turns a
// formed view), two pinch, a short still touch inspects a line, a second
// one soon after fits the view, the wheel zooms about the cursor.
// Works on the viewer's state `v` (pointers, snap, cand, lastTap, Z, base, painted).
import { dragAngles } from './figure-interaction-rotate.js';
import { clampS, pannedBy, zoomAbout, applyView } from './figure-viewer-view.js';

const STEP_WHEEL = 1.15;
const TAP_MOVE_PX = 10;
const TAP_MS = 500;
const DOUBLE_TAP_MS = 300;
const LANDSCAPE_RATIO = 1.15;

// Where the card goes so it leaves the tapped point clear: beside it on a wide box, above it on a tall one.
export function cardSide(rect, x, y) {
  if (rect.width > LANDSCAPE_RATIO * rect.height) return x < rect.left + rect.width / 2 ? 'right' : 'left';
  return y > rect.top + rect.height / 2 ? 'top' : '';
}

const midpoint = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

// What the gesture started from: two fingers' spread and zoom, or one finger's place, pan and angles.
function snapshot(v, rot) {
  const ps = Array.from(v.pointers.values());
  if (ps.length >= 2) {
    const [a, b] = ps;
    v.snap = { two: true, d: Math.hypot(b.x - a.x, b.y - a.y) || 1, mid: midpoint(a, b), Z: Object.assign({}, v.Z) };
  } else if (ps.length === 1) {
    const r = rot.get();
    v.snap = { two: false, x: ps[0].x, y: ps[0].y, ox: v.Z.ox, oy: v.Z.oy, yaw: r.yaw, el: r.el };
  } else {
    v.snap = null;
  }
}

// deps: box and el (the screen box and the viewer), formed, ix (the
// interaction), rot {get, set}, clampEl, save(), repaintSoon(), fit(), now() → ms.
export function createGestures(v, deps) {
  const { box, el, ix, rot } = deps;
  const now = deps.now || Date.now;
  const drawing = () => box.querySelector('svg');

  function pinch() {
    if (!v.snap.two) snapshot(v, rot);
    const [a, b] = Array.from(v.pointers.values());
    const s = clampS(v.snap.Z.s * Math.hypot(b.x - a.x, b.y - a.y) / v.snap.d);
    zoomAbout(v, box, ix, v.snap.Z, s, v.snap.mid, midpoint(a, b));
  }

  function drag(p) {
    if (v.snap.two) snapshot(v, rot);
    const dx = p.x - v.snap.x;
    const dy = p.y - v.snap.y;
    if (deps.formed) {
      rot.set(...dragAngles(v.snap, p.x, p.y, deps.clampEl));
      deps.repaintSoon();
    } else if (v.base) {
      v.Z = pannedBy(v.base, v.Z, v.snap, dx, dy, box.getBoundingClientRect().width);
      applyView(v, box, ix);
    }
  }

  function tapAt(x, y) {
    const t = now();
    if (v.lastTap && t - v.lastTap < DOUBLE_TAP_MS) {
      v.lastTap = 0;
      deps.fit();
      return;
    }
    v.lastTap = t;
    if (!deps.formed && drawing()) ix.inspectAt(el, drawing(), x, y, cardSide(box.getBoundingClientRect(), x, y));
  }

  function onDown(ev) {
    if (ev.target.closest && ev.target.closest('.pop')) return;
    try { box.setPointerCapture(ev.pointerId); } catch (e) { /* gestures work uncaptured */ }
    v.pointers.set(ev.pointerId, { x: ev.clientX, y: ev.clientY });
    v.cand = v.pointers.size === 1 ? { x: ev.clientX, y: ev.clientY, t: now(), moved: 0 } : null;
    snapshot(v, rot);
  }

  function onMove(ev) {
    const p = v.pointers.get(ev.pointerId);
    if (!p || !v.painted) return;
    ev.preventDefault();
    p.x = ev.clientX;
    p.y = ev.clientY;
    if (v.cand) v.cand.moved = Math.max(v.cand.moved, Math.hypot(p.x - v.cand.x, p.y - v.cand.y));
    if (!v.snap) snapshot(v, rot);
    if (v.pointers.size >= 2) pinch();
    else drag(p);
  }

  function onUp(ev) {
    if (!v.pointers.has(ev.pointerId)) return;
    v.pointers.delete(ev.pointerId);
    const c = v.cand;
    if (ev.type === 'pointerup' && !v.pointers.size && c) {
      const moved = Math.max(c.moved, Math.hypot(ev.clientX - c.x, ev.clientY - c.y));
      if (moved < TAP_MOVE_PX && now() - c.t < TAP_MS) tapAt(ev.clientX, ev.clientY);
    }
    v.cand = null;
    snapshot(v, rot);
    if (!v.pointers.size) deps.save();
  }

  function onWheel(ev) {
    ev.preventDefault();
    // A sideways swipe carries no vertical movement and zooms nothing.
    if (!ev.deltaY) return;
    const at = { x: ev.clientX, y: ev.clientY };
    zoomAbout(v, box, ix, v.Z, clampS(v.Z.s * (ev.deltaY < 0 ? STEP_WHEEL : 1 / STEP_WHEEL)), at, at);
  }

  return { onDown, onMove, onUp, onWheel };
}
