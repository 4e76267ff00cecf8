// A short still tap on a box's drawing inspects the line under it. The
// box's touch behaviour is left alone, so the page still scrolls under a
// finger; a scroll cancels the pointer.
import { drawingIsHidden } from './rolled-canvas.js';

const TAP_MOVE_PX = 10;
const TAP_MS = 500;

// inspectAt(host, drawing, x, y) shows what the tap touched in host; now() → ms.
export function attachTap(box, host, inspectAt, now = Date.now) {
  if (!box || box.dataset.tap === '1') return;
  box.dataset.tap = '1';
  let tap = null;
  box.addEventListener('pointerdown', (ev) => {
    if (ev.target.closest && ev.target.closest('.pop')) return;
    tap = { id: ev.pointerId, x: ev.clientX, y: ev.clientY, t: now(), moved: 0 };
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
    if (moved > TAP_MOVE_PX || now() - t.t > TAP_MS) return;
    // A drawing hidden under the formed view answers no taps.
    const drawing = box.querySelector('svg.dwg');
    if (drawing && drawingIsHidden(drawing)) return;
    inspectAt(host, drawing, ev.clientX, ev.clientY);
  });
}
