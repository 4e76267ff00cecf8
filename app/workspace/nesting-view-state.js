// The state the nesting preview's parts share, made in one place, and the
// memo of one layout revision every render reads through.

export const NO_CHECKS = Object.freeze({ paths: [], error: null, overlap: { report: [], error: null }, lengths: [], saving: null });

export const messageOf = (e) => (e && e.message !== undefined ? String(e.message) : String(e));

// layout: the panel's layout (its view() names the revision).
export function createViewState(layout) {
  return {
    layout,
    // What a render computes from one layout revision, kept until it changes.
    memoView: null,
    memoStore: new Map(),
    // The revision whose checks were asked of the worker, and the checks last taken.
    asked: null,
    shown: NO_CHECKS,
    // The utilization last shown (see shownUtil).
    lastUtil: null,
    // The drawing on the page, the one parsed ahead, each part's markup by its path data.
    drawn: null,
    parsedPreview: null,
    partsMarkup: new WeakMap(),
    // Cut numbers made for a drawing, and the token of the latest writing of them.
    madeNumbers: null,
    numbering: 0,
    // Cut-order rows: shown, made, parsed ahead; the paths their buttons name.
    shownOrder: null,
    madeOrder: null,
    parsedOrder: null,
    orderInstalled: false,
    lastPaths: [],
    // Work done in tasks of its own after a render.
    warming: false,
    fetchingOutlines: false,
    // The fault last reported, once a layout revision.
    faultShown: null,
    // Parts' own bounds by their entity lists.
    boundsOf: new WeakMap(),
  };
}

export function memo(state, key, compute) {
  const v = state.layout.view();
  if (v !== state.memoView) {
    state.memoView = v;
    state.memoStore = new Map();
  }
  if (!state.memoStore.has(key)) state.memoStore.set(key, compute());
  return state.memoStore.get(key);
}

// Whether the memo holds `key` for the layout as it is now.
export const memoHas = (state, key) => state.memoView === state.layout.view() && state.memoStore.has(key);

// A render never stops half-way: a piece that fails is left as it was
// and its reason shown once for this layout revision.
export function createFaults(state, report) {
  function fault(e) {
    const text = messageOf(e);
    if (state.faultShown && state.faultShown.view === state.memoView && state.faultShown.text === text) return;
    state.faultShown = { view: state.memoView, text };
    if (report) report(text);
  }
  function guarded(fn) {
    try {
      return fn();
    } catch (e) {
      fault(e);
      return undefined;
    }
  }
  return { fault, guarded };
}
