// One finger dragging a part in the fullscreen editor: the part lifted onto
// a drawing of its own, snapped to the sheet and its neighbours, checked
// once a frame where the finger last was, and moved on release.
import { placementAt, showDragged } from './nesting-drag.js';
import { snapTargets, snapWith } from './nesting-fullscreen-view.js';
import { inLayer, partGroup, setHint } from './nesting-fullscreen-state.js';
import { showSelection } from './nesting-fullscreen-drawing.js';

const DRAG_STEP_MM = 0.25;
const TAP_PX = 4;
const TAP_MM = 0.01;
const SVG_NS = 'http://www.w3.org/2000/svg';

// Sheet millimetres of a client point by the view alone, from the drawing's
// corner read once: no layout read while a finger moves.
function sheetAt(state, corner, p) {
  const { view, mmBounds } = state;
  return { x: (p.clientX - corner.x - view.x) / view.k, y: 2 * mmBounds.minY + mmBounds.height - (p.clientY - corner.y - view.y) / view.k };
}

// guides: {x, y} in millimetres, null for none.
export function drawGuides(state, guides, stock) {
  const drag = state.drag;
  const g = drag && drag.lifted ? drag.lifted.guides : inLayer(state, '[data-fs-guides]');
  // no guides leave no mark: the drawing then reads as a fresh one
  const key = guides.x === null && guides.y === null ? '' : guides.x + ' ' + guides.y;
  if (!g || (g.dataset.shown || '') === key) return;
  if (key) g.dataset.shown = key;
  else delete g.dataset.shown;
  g.innerHTML = (guides.x !== null ? '<line x1="' + guides.x + '" y1="0" x2="' + guides.x + '" y2="' + stock.height + '"/>' : '')
    + (guides.y !== null ? '<line x1="0" y1="' + guides.y + '" x2="' + stock.width + '" y2="' + guides.y + '"/>' : '');
}

// The dragged part and the guides move on a drawing of their own laid over
// the sheet with the same view, so a drag step repaints only that.
function liftPart(state, index) {
  const part = partGroup(state, index);
  const drawing = inLayer(state, '.fs-canvas svg');
  const live = state.layer.ownerDocument.createElementNS(SVG_NS, 'svg');
  live.setAttribute('class', 'fs-live');
  for (const a of ['viewBox', 'width', 'height']) live.setAttribute(a, drawing.getAttribute(a));
  live.innerHTML = '<g transform="' + inLayer(state, '[data-fs-view]').getAttribute('transform') + '"><g transform="'
    + inLayer(state, '[data-fs-mm]').getAttribute('transform') + '"><g data-fs-guides></g></g></g>';
  const copy = part.cloneNode(true);
  copy.removeAttribute('data-fs-part');
  for (const hit of copy.querySelectorAll('.fs-hit')) hit.remove();
  const mm = live.firstChild.firstChild;
  mm.insertBefore(copy, mm.firstChild);
  drawing.after(live);
  part.style.visibility = 'hidden';
  return { live, copy, part, guides: mm.lastChild };
}

export function dropPart(lifted) {
  if (!lifted) return;
  lifted.live.remove();
  lifted.part.style.visibility = '';
}

// o: {layout, getSelected, setSelected, getGap, act, toast, report};
// frames: {request(fn), cancel(id)}.
export function createPartDrag(state, o, frames) {
  function start(ev, index) {
    const p = state.placed[index];
    if (p.id !== o.getSelected()) {
      o.setSelected(p.id);
      showSelection(state, p.id);
    }
    const t = o.layout.part(p.id).transform;
    const svg = inLayer(state, '.fs-canvas svg').getBoundingClientRect();
    const corner = { x: svg.left, y: svg.top };
    state.drag = {
      id: p.id, index, corner, start: sheetAt(state, corner, ev), screen: { x: ev.clientX, y: ev.clientY }, from: { x: t.dx, y: t.dy },
      angle: t.angle, base: { minX: p.bounds.minX - t.dx, maxX: p.bounds.maxX - t.dx, minY: p.bounds.minY - t.dy, maxY: p.bounds.maxY - t.dy },
      last: { x: t.dx, y: t.dy }, ok: true, reason: '', snapHint: '', pending: null, targets: null,
    };
    inLayer(state, '.fs-canvas').classList.add('dragging');
  }

  function cancelFrame() {
    if (state.frame) frames.cancel(state.frame);
    state.frame = 0;
  }

  function end() {
    if (!state.drag) return;
    dropPart(state.drag.lifted);
    state.drag = null;
    cancelFrame();
  }

  function move(ev) {
    const drag = state.drag;
    const p = sheetAt(state, drag.corner, ev);
    if (!p || !drag.start) return;
    const raw = { x: drag.from.x + p.x - drag.start.x, y: drag.from.y + p.y - drag.start.y };
    if (!drag.targets) drag.targets = snapTargets(state.placed.filter((x) => x.id !== drag.id), o.layout.stock, o.getGap());
    const snap = snapWith(drag.targets, drag.base, raw.x, raw.y, state.view.k);
    if (!drag.lifted) drag.lifted = liftPart(state, drag.index);
    drawGuides(state, snap.guides, o.layout.stock);
    drag.snapHint = snap.hint;
    // Below a step the last verdict stands, and so does its red reason.
    if (Math.hypot(snap.dx - drag.last.x, snap.dy - drag.last.y) < DRAG_STEP_MM) {
      setHint(state, drag.ok ? snap.hint : drag.reason, !drag.ok);
      return;
    }
    drag.last = { x: snap.dx, y: snap.dy };
    const v = placementAt(o.layout, drag.id, snap.dx, snap.dy, o.getGap);
    drag.ok = v.ok;
    drag.reason = v.reason || '这个位置不能用，松手回原位';
    showDragged(drag.lifted.copy, drag.from, drag.last, drag.ok, 'fs-badpart');
    setHint(state, drag.ok ? snap.hint : drag.reason, !drag.ok);
  }

  function flush() {
    state.frame = 0;
    const drag = state.drag;
    if (!drag || !drag.pending) return;
    const at = drag.pending;
    drag.pending = null;
    try {
      move(at);
    } catch (e) {
      o.report(e);
    }
  }

  // A drag follows the finger once a frame, at the last place it reported.
  function queue(ev) {
    state.drag.pending = { clientX: ev.clientX, clientY: ev.clientY };
    if (!state.frame) state.frame = frames.request(flush);
  }

  // The finger's last place counts even when its frame has not come yet.
  function flushNow() {
    cancelFrame();
    flush();
  }

  // A released drag d: a tap or a refused place changes nothing.
  function finish(d, ev) {
    const tap = Math.hypot(ev.clientX - d.screen.x, ev.clientY - d.screen.y) <= TAP_PX
      || (Math.abs(d.last.x - d.from.x) < TAP_MM && Math.abs(d.last.y - d.from.y) < TAP_MM);
    if (tap || !d.ok) return false;
    o.act('move', { id: d.id, dx: d.last.x, dy: d.last.y });
    o.toast('已移动 ' + d.id);
    return true;
  }

  return { start, queue, flushNow, cancelFrame, end, finish };
}
