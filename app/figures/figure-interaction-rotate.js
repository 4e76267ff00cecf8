// Dragging a box's formed view turns it: yaw follows the horizontal drag,
// elevation the vertical one, one render a frame.
import { drawingIsHidden } from './rolled-canvas.js';

export const YAW_PER_PX = 0.011;
// Smaller than the yaw factor: a whole screen of dragging crosses the elevation range.
export const EL_PER_PX = 0.005;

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

// The angles a drag from its start has reached; elevations pass through clampEl.
export function dragAngles(drag, x, y, clampEl) {
  return [drag.yaw + YAW_PER_PX * (x - drag.x), clampEl(drag.el - EL_PER_PX * (y - drag.y))];
}

// turning: {rafId (the pending frame, shared by every box), boxes (each
// turning box's AbortController)}; frame(callback) asks for an animation frame.
export function createTurning(turning, frame) {
  // rot: {get() → {yaw, el}, set(yaw, el)}.
  function attachRotate(box, render, rot, clampEl, save) {
    if (!box || box.dataset.rot === '1') return;
    box.dataset.rot = '1';
    box.style.touchAction = 'none';
    box.style.cursor = 'grab';
    const listening = new AbortController();
    turning.boxes.set(box, listening);
    const on = { signal: listening.signal };
    let drag = null;
    // One callback for every frame of the turn.
    const renderFrame = () => {
      turning.rafId = 0;
      if (!listening.signal.aborted) render();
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
      rot.set(...dragAngles(drag, ev.clientX, ev.clientY, clampEl));
      if (turning.rafId) return;
      turning.rafId = frame(renderFrame);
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
    const listening = box ? turning.boxes.get(box) : null;
    if (!listening) return;
    listening.abort();
    turning.boxes.delete(box);
    delete box.dataset.rot;
    holdDrawings(box, false);
    box.style.touchAction = '';
    box.style.cursor = '';
  }

  return { attachRotate, detachRotate };
}
