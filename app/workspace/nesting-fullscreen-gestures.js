// The fullscreen editor's fingers and wheel: one finger drags a part or pans,
// two fingers zoom, and two fingers with one on a part turn it.
import { fsPickByBox, pinchView, turnTransform, wheelView } from './nesting-fullscreen-view.js';
import { applyView, inLayer, partGroup, setHint } from './nesting-fullscreen-state.js';
import { dropPart, drawGuides } from './nesting-fullscreen-drag.js';

const MIN_TURN_DEG = 0.5;

// Drawing pixels of a client point: the origin of the view's offset is the drawing's corner.
function toDrawing(state, p) {
  const svg = inLayer(state, '.fs-canvas svg');
  const r = svg ? svg.getBoundingClientRect() : { left: 0, top: 0 };
  return { x: p.x - r.left, y: p.y - r.top };
}

function toSheet(state, ev) {
  const g = inLayer(state, '[data-fs-mm]');
  const m = g && g.getScreenCTM && g.getScreenCTM();
  if (!m) return null;
  const p = new DOMPoint(ev.clientX, ev.clientY).matrixTransform(m.inverse());
  return { x: p.x, y: p.y };
}

const midpoint = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

// Two fingers down: a pinch, and a turn of the part one of them dragged.
function startTwo(state) {
  const [a, b] = [...state.pointers.values()];
  const drag = state.drag;
  state.two = {
    dist: Math.max(1, Math.hypot(b.x - a.x, b.y - a.y)), angle: Math.atan2(b.y - a.y, b.x - a.x),
    view: Object.assign({}, state.view), mid: toDrawing(state, midpoint(a, b)), ids: [...state.pointers.keys()],
    part: drag ? { id: drag.id, index: drag.index, from: drag.from, angle: drag.angle, cand: drag.angle, ok: true } : null,
  };
}

// o: {layout, getGap, isBusy?, act, toast, report, rememberLayout};
// drag: createPartDrag(...); render(); viewChanged(): the view moved by the wheel.
export function createEditorGestures(state, o, drag, render, viewChanged) {
  function onDown(ev) {
    // Long work in the worker will replace the layout: no drags meanwhile.
    if (o.isBusy && o.isBusy()) return;
    try { inLayer(state, '.fs-canvas').setPointerCapture(ev.pointerId); } catch (_) { /* an uncapturable pointer still works */ }
    state.pointers.set(ev.pointerId, { x: ev.clientX, y: ev.clientY });
    if (state.pointers.size === 1) {
      const g = ev.target.closest && ev.target.closest('[data-fs-part]');
      let index = g ? Number(g.getAttribute('data-fs-part')) : -1;
      if (index < 0) {
        const id = fsPickByBox(state.placed, toSheet(state, ev));
        index = id === null ? -1 : state.placed.findIndex((p) => p.id === id);
      }
      if (index >= 0) drag.start(ev, index);
      else state.pan = { x: ev.clientX, y: ev.clientY, view: Object.assign({}, state.view) };
      return;
    }
    if (state.pointers.size === 2) {
      startTwo(state);
      drag.end();
      state.pan = null;
    }
  }

  function moveTwo() {
    const two = state.two;
    const [a, b] = two.ids.map((id) => state.pointers.get(id));
    if (!a || !b) return;
    const dist = Math.max(1, Math.hypot(b.x - a.x, b.y - a.y));
    state.view = pinchView(two.view, two.mid, toDrawing(state, midpoint(a, b)), dist / two.dist);
    applyView(state);
    if (!two.part) return;
    const turn = -(Math.atan2(b.y - a.y, b.x - a.x) - two.angle) * 180 / Math.PI;
    two.part.turn = turn;
    two.part.cand = two.part.angle + turn;
    // Check and draw the pose the session's turn will give (about the part's box centre).
    let v;
    try {
      v = o.layout.turnCheck(two.part.id, two.part.cand, { gap: o.getGap() });
    } catch (e) {
      v = { ok: false, reason: e.message };
    }
    two.part.ok = v.ok === true;
    setHint(state, two.part.ok ? '' : (v.reason || '这个角度不能用，松手回原角度'), !two.part.ok);
    const g = partGroup(state, two.part.index);
    if (g && v.pose) g.setAttribute('transform', turnTransform(two.part.from, v.pose, turn));
    if (g) g.classList.toggle('fs-badpart', !two.part.ok);
  }

  function onMove(ev) {
    if (!state.pointers.has(ev.pointerId)) return;
    state.pointers.set(ev.pointerId, { x: ev.clientX, y: ev.clientY });
    try {
      if (state.two) moveTwo();
      else if (state.drag) drag.queue(ev);
      else if (state.pan) {
        const pan = state.pan;
        state.view = { k: state.view.k, x: pan.view.x + ev.clientX - pan.x, y: pan.view.y + ev.clientY - pan.y };
        applyView(state);
      }
    } catch (e) {
      o.report(e);
    }
  }

  function finishTurn(p) {
    if (Math.abs(p.turn || 0) < MIN_TURN_DEG || !p.ok) return false;
    o.act('rotate', { id: p.id, angle: p.cand });
    o.toast('已转动 ' + p.id + '：' + Math.round(p.cand % 360) + '°');
    return true;
  }

  // The gesture's marks taken off the drawing: the lifted part, a turned pose, guides and hint.
  function clearMarks(d, t) {
    if (d) dropPart(d.lifted);
    if (t && t.part) {
      const g = partGroup(state, t.part.index);
      if (g) { g.removeAttribute('transform'); g.classList.remove('fs-badpart'); }
    }
    drawGuides(state, { x: null, y: null }, o.layout.stock);
    setHint(state, '', false);
    inLayer(state, '.fs-canvas').classList.remove('dragging');
  }

  function onUp(ev) {
    if (!state.pointers.has(ev.pointerId)) return;
    state.pointers.delete(ev.pointerId);
    const up = ev.type === 'pointerup';
    if (state.drag && state.drag.pending && up) drag.flushNow();
    drag.cancelFrame();
    const [d, t] = [state.drag, state.two];
    state.drag = null;
    state.two = null;
    if (state.pointers.size === 0) state.pan = null;
    clearMarks(d, t);
    try {
      const changed = (d && up && drag.finish(d, ev)) || (t && t.part && up && finishTurn(t.part));
      // A tap, a refused drop or turn and a pinch change nothing: the drawing is current once the marks are gone.
      if (changed) render();
      if (changed) o.rememberLayout();
    } catch (e) {
      render();
      o.report(e);
    }
  }

  // Over the drawing (which takes no pointers while a trial run plays) the
  // wheel zooms; elsewhere it scrolls as usual. Fingers on the drawing win.
  function onWheel(ev) {
    const r = inLayer(state, '.fs-canvas').getBoundingClientRect();
    if (ev.clientX < r.left || ev.clientX > r.right || ev.clientY < r.top || ev.clientY > r.bottom) return;
    ev.preventDefault();
    if (state.pointers.size > 0) return;
    state.view = wheelView(state.view, toDrawing(state, { x: ev.clientX, y: ev.clientY }), ev, r.height);
    applyView(state);
    viewChanged();
  }

  return { onDown, onMove, onUp, onWheel };
}
