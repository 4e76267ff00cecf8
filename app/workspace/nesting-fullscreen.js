// The fullscreen layout editor: one finger drags a part (snapping to the sheet
// and its neighbours) or pans, two fingers zoom, and two fingers with one on a
// part turn it. Business actions go through the panel's dispatcher.
// Its parts (drawing, drag, gestures, layer) share one state.
import { createTrial } from './nesting-trial.js';
import { createEditorState, inLayer } from './nesting-fullscreen-state.js';
import { createEditorDrawing } from './nesting-fullscreen-drawing.js';
import { createPartDrag } from './nesting-fullscreen-drag.js';
import { createEditorGestures } from './nesting-fullscreen-gestures.js';
import { createEditorLayer } from './nesting-fullscreen-layer.js';

export { snapReach, fsSnapTo, fsPickByBox, fitView, pinchView, wheelView, turnTransform } from './nesting-fullscreen-view.js';

// o: {layout, api, act, getSelected, setSelected, performAction, showTray, renderParent,
// getGap, rememberLayout, report, toast, escape, getMachine, loadPaths, simulate,
// isBusy?, busyLine?, frames?}.
function create(o) {
  const state = createEditorState();
  const frames = o.frames || { request: (f) => requestAnimationFrame(f), cancel: (id) => cancelAnimationFrame(id) };
  const drawing = createEditorDrawing(state, o, (fn) => setTimeout(fn, 0));
  const trial = createTrial({
    layout: o.layout, getMachine: o.getMachine, loadPaths: o.loadPaths, api: o.api, simulate: o.simulate,
    report: o.report, toast: o.toast, escape: o.escape, frames: o.frames,
    host: {
      panel: () => inLayer(state, '[data-fs-trial]'),
      mmGroup: () => inLayer(state, '[data-fs-mm]'),
      viewGroup: () => inLayer(state, '[data-fs-view]'),
      view: () => state.view,
      toViewGroup: (p) => ({ x: p.x, y: 2 * state.mmBounds.minY + state.mmBounds.height - p.y }),
      fit: drawing.fit,
      simulating: (on) => { if (state.layer) state.layer.classList.toggle('fs-simulating', on); },
    },
  });
  const drag = createPartDrag(state, o, frames);
  const gestures = createEditorGestures(state, o, drag, () => drawing.render(), () => trial.viewChanged());
  const layer = createEditorLayer(state, o, window, { drawing, gestures, trial });
  const isOpen = () => state.layer !== null;
  return Object.freeze({ open: layer.open, close: layer.close, destroy: layer.destroy, isOpen, back: layer.back });
}

export const OVNestingFullscreen = Object.freeze({ create });
