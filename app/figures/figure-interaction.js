// Live figures: tap a line of a drawing to see what it measures, drag the
// formed view to turn it. Works on rendered drawings (`svg.dwg` with a
// `data-hid` naming its tap zones); page state arrives through options.
import { drawingIsHidden } from './rolled-canvas.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const HIT_PX = 24;
const TAP_MOVE_PX = 10;
const TAP_MS = 500;
const YAW_PER_PX = 0.011;
// Smaller than the yaw factor: a whole screen of dragging crosses the elevation range.
const EL_PER_PX = 0.005;
const HL_LINE_PX = 7;
const HL_DOT_PX = 12;

// Drawing units per screen pixel of a rendered drawing, or null when it is not rendered.
function screenScale(drawing) {
  const m = drawing && typeof drawing.getScreenCTM === 'function' ? drawing.getScreenCTM() : null;
  if (!m) return null;
  const len = Math.hypot(m.a, m.b);
  return { m, unitsPerPx: len > 0 ? 1 / len : 1 };
}

// A zone's segments: four numbers each (x1, y1, x2, y2) in one flat array.
function segmentDistance(px, py, segs, i) {
  const x1 = segs[i];
  const y1 = segs[i + 1];
  const x2 = segs[i + 2];
  const y2 = segs[i + 3];
  const dx = x2 - x1;
  const dy = y2 - y1;
  const len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.max(0, Math.min(1, ((px - x1) * dx + (py - y1) * dy) / len2)) : 0;
  return Math.hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

function zoneDistance(px, py, zone) {
  let best = Infinity;
  const segs = zone.segs || [];
  for (let i = 0; i + 3 < segs.length; i += 4) best = Math.min(best, segmentDistance(px, py, segs, i));
  for (const p of zone.pts || []) best = Math.min(best, Math.hypot(px - p[0], py - p[1]));
  return best;
}

// The unit a card shows after a row's value.
function rowUnit(name, value, lengthUnit) {
  if (String(value).endsWith('°')) return '';
  return String(name).includes('度') ? '°' : lengthUnit;
}

function create(options) {
  const o = options || {};
  const doc = o.document || globalThis.document;
  const hots = o.hots;
  const unit = o.unit || (() => '');
  const frame = o.requestFrame || ((f) => globalThis.requestAnimationFrame(f));
  let rafId = 0;
  // Each turning box's listeners, taken off together.
  const rotations = new WeakMap();

  function hitTest(drawing, x, y) {
    const zones = drawing && hots ? hots.get(drawing.getAttribute('data-hid')) : null;
    const sc = zones && zones.length ? screenScale(drawing) : null;
    if (!sc) return null;
    const p = new DOMPoint(x, y).matrixTransform(sc.m.inverse());
    let best = null;
    let bestD = Infinity;
    for (const z of zones) {
      const d = zoneDistance(p.x, p.y, z);
      if (d < bestD) {
        best = z;
        bestD = d;
      }
    }
    return best && bestD / sc.unitsPerPx <= HIT_PX ? best : null;
  }

  function svgEl(name, attrs) {
    const el = doc.createElementNS(SVG_NS, name);
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
    return el;
  }

  // Pixel sizes follow the drawing's current scale, so the marks keep
  // their screen size at any zoom.
  function highlight(drawing, zone) {
    if (!drawing) return;
    for (const old of drawing.querySelectorAll('g.hlx')) old.remove();
    drawing.__hlxZone = zone || null;
    if (!zone) return;
    const sc = screenScale(drawing);
    const u = sc ? sc.unitsPerPx : 1;
    const g = svgEl('g', { class: 'hlx' });
    const segs = zone.segs || [];
    for (let i = 0; i + 3 < segs.length; i += 4) {
      g.appendChild(svgEl('line', {
        x1: segs[i], y1: segs[i + 1], x2: segs[i + 2], y2: segs[i + 3],
        stroke: 'var(--accent-2)', 'stroke-opacity': 0.5, 'stroke-width': HL_LINE_PX * u, 'stroke-linecap': 'round',
      }));
    }
    for (const [cx, cy] of zone.pts || []) {
      g.appendChild(svgEl('circle', { cx, cy, r: HL_DOT_PX * u, fill: 'var(--accent-2)', 'fill-opacity': 0.22 }));
    }
    drawing.appendChild(g);
  }

  function text(tag, value, cls) {
    const el = doc.createElement(tag);
    if (cls) el.className = cls;
    el.textContent = String(value === undefined || value === null ? '' : value);
    return el;
  }

  function cardOf(zone, drawing, side, onClose) {
    const card = doc.createElement('div');
    card.className = 'pop' + (side ? ' at-' + side : '');
    const x = text('button', '×', 'px');
    x.type = 'button';
    x.setAttribute('aria-label', '关闭');
    x.addEventListener('click', (ev) => {
      ev.preventDefault();
      ev.stopPropagation();
      card.remove();
      highlight(drawing, null);
      if (onClose) onClose();
    });
    card.appendChild(x);
    card.appendChild(text('b', zone.t));
    const rows = zone.rows || [];
    if (rows.length) {
      const dl = doc.createElement('dl');
      for (const [name, value] of rows) {
        dl.appendChild(text('dt', name));
        const dd = text('dd', value);
        dd.appendChild(text('u', rowUnit(name, value, unit())));
        dl.appendChild(dd);
      }
      card.appendChild(dl);
    }
    return card;
  }

  function showPop(host, zone, drawing, side, onClose) {
    if (!host) return null;
    for (const old of host.querySelectorAll(':scope > .pop')) old.remove();
    if (!zone) return null;
    const card = cardOf(zone, drawing, side, onClose);
    host.appendChild(card);
    return card;
  }

  function inspectAt(host, drawing, x, y, side, onClose) {
    const zone = hitTest(drawing, x, y);
    highlight(drawing, zone);
    showPop(host, zone, drawing, side, onClose);
    return zone;
  }

  // Leaves the box's touch behaviour alone, so the page still scrolls
  // under a finger; a scroll cancels the pointer.
  function attachTap(box, host) {
    if (!box || box.dataset.tap === '1') return;
    box.dataset.tap = '1';
    let tap = null;
    box.addEventListener('pointerdown', (ev) => {
      if (ev.target.closest && ev.target.closest('.pop')) return;
      tap = { id: ev.pointerId, x: ev.clientX, y: ev.clientY, t: Date.now(), moved: 0 };
    });
    box.addEventListener('pointermove', (ev) => {
      if (tap && ev.pointerId === tap.id) tap.moved = Math.max(tap.moved, Math.hypot(ev.clientX - tap.x, ev.clientY - tap.y));
    });
    box.addEventListener('pointercancel', (ev) => {
      if (tap && ev.pointerId === tap.id) tap = null;
    });
    box.addEventListener('pointerup', (ev) => {
      if (!tap || ev.pointerId !== tap.id) return;
      const t = tap;
      tap = null;
      const moved = Math.max(t.moved, Math.hypot(ev.clientX - t.x, ev.clientY - t.y));
      if (moved > TAP_MOVE_PX || Date.now() - t.t > TAP_MS) return;
      // A drawing hidden under the formed view answers no taps.
      const drawing = box.querySelector('svg.dwg');
      if (drawing && drawingIsHidden(drawing)) return;
      inspectAt(host, drawing, ev.clientX, ev.clientY);
    });
  }

  // While a drag turns the view, the box's drawings keep the cursor they had
  // (the box's own, as they show it at rest): the cursor is inherited, and a
  // change on the box restyled every path of a formed drawing under it, shown
  // or hidden (30-36 ms for h1's in the shell's WebKit, at the drag's start
  // and end). Held and let go while equal to the box's, a drawing's own
  // style alone is looked at again. A hidden drawing (under the rolled
  // canvas, or the formed one a page keeps hidden once unrolled) shows no
  // cursor and takes no touch: when the box stops turning it keeps holding
  // the box's cursor and touch action (each element's effective touch action
  // follows its parent's too), so the box's change there restyles none of its
  // paths (25-50 ms for h1's formed drawing at the unroll's end). Shown
  // again, a drawing follows the box (rolled-canvas.js).
  function holdDrawings(box, hold) {
    for (const drawing of box.querySelectorAll(':scope > svg.dwg')) {
      const keep = hold || drawingIsHidden(drawing);
      const cursor = keep ? box.style.cursor : '';
      const touch = keep ? box.style.touchAction : '';
      if (drawing.style.cursor !== cursor) drawing.style.cursor = cursor;
      if (drawing.style.touchAction !== touch) drawing.style.touchAction = touch;
    }
  }

  // rot: {get() → {yaw, el}, set(yaw, el)}; elevations pass through clampEl.
  function attachRotate(box, render, rot, clampEl, save) {
    if (!box || box.dataset.rot === '1') return;
    box.dataset.rot = '1';
    box.style.touchAction = 'none';
    box.style.cursor = 'grab';
    const turning = new AbortController();
    rotations.set(box, turning);
    const on = { signal: turning.signal };
    let drag = null;
    // One callback for every frame of the turn.
    const renderFrame = () => {
      rafId = 0;
      if (!turning.signal.aborted) render();
    };
    box.addEventListener('pointerdown', (ev) => {
      const r = rot.get();
      drag = { id: ev.pointerId, x: ev.clientX, y: ev.clientY, yaw: r.yaw, el: r.el };
      holdDrawings(box, true);
      box.style.cursor = 'grabbing';
      try { box.setPointerCapture(ev.pointerId); } catch (e) { /* drag works uncaptured */ }
    }, on);
    box.addEventListener('pointermove', (ev) => {
      if (!drag || ev.pointerId !== drag.id) return;
      ev.preventDefault();
      rot.set(drag.yaw + YAW_PER_PX * (ev.clientX - drag.x), clampEl(drag.el - EL_PER_PX * (ev.clientY - drag.y)));
      if (rafId) return;
      rafId = frame(renderFrame);
    }, on);
    const end = (ev) => {
      if (!drag || ev.pointerId !== drag.id) return;
      drag = null;
      box.style.cursor = 'grab';
      holdDrawings(box, false);
      save();
    };
    box.addEventListener('pointerup', end, on);
    box.addEventListener('pointercancel', end, on);
  }

  // The box no longer turns a view: the flat drawing is back in it.
  function detachRotate(box) {
    const turning = box ? rotations.get(box) : null;
    if (!turning) return;
    turning.abort();
    rotations.delete(box);
    delete box.dataset.rot;
    holdDrawings(box, false);
    box.style.touchAction = '';
    box.style.cursor = '';
  }

  return Object.freeze({ hitTest, highlight, showPop, inspectAt, attachTap, attachRotate, detachRotate });
}

export const OVFigureInteraction = Object.freeze({
  create, screenScale, rowUnit, YAW_PER_PX, EL_PER_PX,
});
