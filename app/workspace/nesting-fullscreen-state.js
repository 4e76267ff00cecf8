// The state the fullscreen editor's parts share, made in one place.

export function createEditorState() {
  return {
    // The editor's element while it is open, and what had the focus before.
    layer: null,
    opener: null,
    // Drawing pixels per millimetre (k) and the offset of the sheet's frame.
    view: { k: 1, x: 0, y: 0 },
    // The layout's outlines as drawn, the drawing's frame in millimetres, and
    // what the canvas shows: {svg, W, H, bounds, stock, placed}.
    placed: [],
    mmBounds: null,
    drawn: null,
    // An idle warm-up of the layout's checks is queued.
    warming: false,
    // Fingers down (pointer id → client point), and the gesture they make:
    // one part's drag, a pan, or two fingers (pinch, and a turn when on a part).
    pointers: new Map(),
    drag: null,
    pan: null,
    two: null,
    // The frame a drag step waits for.
    frame: 0,
    // Where the panel's busy line lives while the editor borrows it.
    busyHome: null,
  };
}

export const inLayer = (state, selector) => state.layer.querySelector(selector);

export const partGroup = (state, index) => inLayer(state, '[data-fs-part="' + Number(index) + '"]');

// The hint line over the drawing; `bad` marks a refusal.
export function setHint(state, text, bad) {
  const h = inLayer(state, '[data-fs-hint]');
  if (h.textContent !== text) h.textContent = text;
  h.classList.toggle('fs-bad', !!bad);
}

export function applyView(state) {
  const g = inLayer(state, '[data-fs-view]');
  const v = state.view;
  if (g) g.setAttribute('transform', 'translate(' + v.x + ' ' + v.y + ') scale(' + v.k + ')');
}
