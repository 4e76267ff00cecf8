// The preview's work in tasks of its own: what a render needs made ahead a
// task's worth a step (prepare), and the layout's checks readied after it.
import { memo, memoHas } from './nesting-view-state.js';

// Parts whose path data the first task reads after "auto" (about 4 KB each
// at 200 duct parts); later tasks read as many as the last one's pace fits
// in PATHS_TASK_MS (parts differ a hundredfold in size).
const FIRST_PATHS_PER_TASK = 20;
const PATHS_TASK_MS = 12;
// What the layout's placement check and utilization keep per part (outlines,
// areas on the sheet) is readied this many parts a first task, then by pace.
const FIRST_WARM_PER_TASK = 20;
const WARM_TASK_MS = 8;
// Outline bounds read after "auto" in a first task, then by pace.
const FIRST_BOUNDS_PER_TASK = 100;
const BOUNDS_TASK_MS = 8;
// Part groups of the drawing parsed ahead in a first task; later tasks
// parse as many as the last one's pace fits in GROUPS_TASK_MS.
const FIRST_GROUPS_PER_TASK = 100;
const GROUPS_TASK_MS = 8;

// Steps of work a fill(count) does up to `count` parts of and answers how
// much is left (fill(0) only asks): a first task does `first` parts, later
// ones as many as the last one's pace fits in `taskMs`.
export function* pacedSteps(fill, first, taskMs, now = () => performance.now()) {
  let left = fill(0);
  let count = first;
  while (left > 0) {
    yield () => {
      const t0 = now();
      const before = left;
      left = fill(count);
      const perPart = Math.max(now() - t0, 0.1) / Math.max(before - left, 1);
      count = Math.max(1, Math.min(count * 2, Math.floor(taskMs / perPart)));
    };
  }
}

// o: {layout, panel, outlinesLater?}; later(fn): a task of its own
// (setTimeout on the page); parts: the view's summary, drawing and order parts.
export function createLoading(state, o, later, parts) {
  const { layout, panel } = o;
  const { summary, drawing, order } = parts;

  // What the layout's checks keep per part, readied a task's worth a step:
  // after a whole new layout (a worker's, a restored draft, an opened
  // project) the first drag step or move would otherwise make it for every
  // part at once.
  function* warmSteps() {
    if (typeof layout.warmChecks === 'function') yield* pacedSteps((n) => layout.warmChecks(n), FIRST_WARM_PER_TASK, WARM_TASK_MS);
  }

  // The same in tasks of their own after a render, one run at a time.
  function warmLater() {
    if (state.warming) return;
    state.warming = true;
    const steps = warmSteps();
    const next = () => {
      let more = false;
      try {
        const step = panel.isConnected ? steps.next() : { done: true };
        if (!step.done) {
          step.value();
          more = true;
        }
      } catch (_) {
        // A step that failed leaves the rest to the check that needs it.
      }
      if (more) later(next);
      else {
        state.warming = false;
        fetchOutlines();
      }
    };
    later(next);
  }

  // A huge part's outline (a long task to make) comes from the checking
  // worker and is taken here, so the first drag step need not make it.
  function fetchOutlines() {
    if (state.fetchingOutlines || !o.outlinesLater || typeof layout.outlinesWanted !== 'function') return;
    if (!panel.isConnected || layout.outlinesWanted() === 0) return;
    state.fetchingOutlines = true;
    o.outlinesLater().then((given) => {
      state.fetchingOutlines = false;
      if (!given || !panel.isConnected) return;
      try {
        // the next warming readies the outline for the first drag step
        if (layout.takeOutlines(given) > 0) warmLater();
      } catch (_) {
        // Outlines that cannot be taken are made by the first check that needs them.
      }
    });
  }

  // The render's own computing for the layout as it is now, in steps a caller
  // may run a task apart (after a worker's layout is taken in), so the render
  // that follows writes markup and computes little.
  function* prepare() {
    // Outline bounds and path data the view left out, a few parts a task, before anything draws.
    if (typeof layout.fillBounds === 'function') yield* pacedSteps((n) => layout.fillBounds(n), FIRST_BOUNDS_PER_TASK, BOUNDS_TASK_MS);
    if (typeof layout.fillPathData === 'function') yield* pacedSteps((n) => layout.fillPathData(n), FIRST_PATHS_PER_TASK, PATHS_TASK_MS);
    yield () => summary.utilNow(summary.placedNow());
    yield* warmSteps();
    yield () => { for (const p of summary.placedNow()) drawing.partMarkup(p); };
    const checked = () => memoHas(state, 'checks');
    const checks = () => memo(state, 'checks');
    yield () => {
      if (!checked()) return;
      const placed = summary.placedNow();
      memo(state, 'status', () => summary.status(placed, checks(), summary.utilNow(placed)));
    };
    // the cut-order rows' texts, a few hundred a task
    if (checked()) yield* order.orderRowSteps(checks());
    yield () => { if (checked()) memo(state, 'order', () => order.orderRows(checks().paths, checks().lengths)); };
    // the drawing and the cut-order rows parsed, so the render only puts them in
    yield () => { if (checked()) drawing.writePreview(summary.placedNow(), layout.stock, checks().paths); };
    yield* pacedSteps(drawing.parsePreviewGroups, FIRST_GROUPS_PER_TASK, GROUPS_TASK_MS);
    yield () => drawing.parsePreview();
    yield () => { if (checked()) order.writeOrderRows(checks()); };
    yield* order.parseOrderSteps();
  }

  return { prepare, warmLater };
}
