// Pointer input on the nesting preview: select, pick, drag with a live
// placement check, and a double tap that opens the fullscreen editor.
import { placementAt, showDragged, clearDragged } from './nesting-drag.js';

const DRAG_STEP_MM = 0.25;
const TAP_PX = 8;
const DOUBLE_TAP_MS = 360;
const DOUBLE_TAP_PX = 28;

const one = (v) => Number(v).toFixed(1);

function attachPreview(o) {
  const el = o.element;
  let drag = null;
  let lastTap = null;

  function toSheet(svgGroup, ev) {
    const m = svgGroup.getScreenCTM();
    if (!m) return null;
    const p = new DOMPoint(ev.clientX, ev.clientY).matrixTransform(m.inverse());
    return { x: p.x, y: p.y };
  }

  function partGroup(index) {
    return el.querySelector('[data-part-index="' + Number(index) + '"]');
  }

  function onDown(ev) {
    if (drag || (o.isBusy && o.isBusy())) return;
    const g = ev.target.closest && ev.target.closest('[data-part-index]');
    const press = { x: ev.clientX, y: ev.clientY, time: Date.now() };
    if (!g) {
      drag = { id: null, press };
      return;
    }
    const id = o.partIdAt(Number(g.getAttribute('data-part-index')));
    if (id === undefined) return;
    if (!o.pickMode()) o.select(id);
    const flip = el.querySelector('[data-flip]');
    const part = o.layout.part(id);
    if (!flip || !part) return;
    drag = {
      id, press, flip, index: Number(g.getAttribute('data-part-index')),
      start: toSheet(flip, ev), from: { x: part.transform.dx, y: part.transform.dy },
      last: { x: part.transform.dx, y: part.transform.dy }, ok: true, reason: '', moved: false,
    };
    try { el.setPointerCapture(ev.pointerId); } catch (_) { /* a pointer that cannot be captured still drags */ }
    el.classList.add('dragging');
  }

  function onMove(ev) {
    if (!drag || drag.id === null || !drag.start) return;
    const p = toSheet(drag.flip, ev);
    if (!p) return;
    const cand = { x: drag.from.x + p.x - drag.start.x, y: drag.from.y + p.y - drag.start.y };
    if (Math.hypot(cand.x - drag.last.x, cand.y - drag.last.y) < DRAG_STEP_MM) return;
    drag.last = cand;
    drag.moved = true;
    const verdict = placementAt(o.layout, drag.id, cand.x, cand.y, o.getGap);
    drag.ok = verdict.ok;
    drag.reason = verdict.reason;
    showDragged(partGroup(drag.index), drag.from, cand, drag.ok, 'nest-bad');
    o.setStatus(drag.ok
      ? '拖动 ' + o.escape(drag.id) + '：X ' + one(cand.x) + ' / Y ' + one(cand.y) + '（松开落位）'
      : '<span class="warn">这个位置不能用：' + o.escape(drag.reason || '会重叠或出板') + '；松手回原位</span>');
  }

  function clearMarks() {
    el.classList.remove('dragging');
    if (!drag || drag.index === undefined) return;
    clearDragged(partGroup(drag.index), 'nest-bad');
  }

  function tap(ev) {
    const now = Date.now();
    if (lastTap && now - lastTap.time <= DOUBLE_TAP_MS
      && Math.hypot(ev.clientX - lastTap.x, ev.clientY - lastTap.y) <= DOUBLE_TAP_PX) {
      lastTap = null;
      o.openFullscreen();
      return;
    }
    lastTap = { time: now, x: ev.clientX, y: ev.clientY };
  }

  function onUp(ev) {
    if (!drag) return;
    const d = drag;
    clearMarks();
    drag = null;
    const isTap = Math.hypot(ev.clientX - d.press.x, ev.clientY - d.press.y) <= TAP_PX;
    if (isTap) {
      if (d.id !== null && o.pickMode()) {
        o.togglePick(d.id);
        lastTap = null;
        return;
      }
      o.render(false);
      tap(ev);
      return;
    }
    lastTap = null;
    if (d.id === null || !d.moved || !d.ok) {
      o.render(false);
      return;
    }
    try {
      o.act('move', { id: d.id, dx: d.last.x, dy: d.last.y });
      o.render(false);
      o.toast('已移动 ' + d.id + '：X ' + one(d.last.x) + ' / Y ' + one(d.last.y));
    } catch (e) {
      o.render(false);
      o.report(e);
    }
  }

  function onCancel() {
    if (!drag) return;
    clearMarks();
    drag = null;
    lastTap = null;
    o.render(false);
  }

  el.addEventListener('pointerdown', onDown);
  el.addEventListener('pointermove', onMove);
  el.addEventListener('pointerup', onUp);
  el.addEventListener('pointercancel', onCancel);

  return function detach() {
    drag = null;
    lastTap = null;
    el.removeEventListener('pointerdown', onDown);
    el.removeEventListener('pointermove', onMove);
    el.removeEventListener('pointerup', onUp);
    el.removeEventListener('pointercancel', onCancel);
  };
}

export const OVNestingGestures = Object.freeze({ attachPreview });
