// The checks of a layout revision the preview shows: cut paths, their
// overlap report and lengths, the common-edge saving; and the cutting order.
import { shownPaths } from './nesting-drawing.js';
import { NO_CHECKS, memo, memoHas } from './nesting-view-state.js';

// The part ids of paths, each once, in the order the paths first name them.
export function firstIds(paths) {
  const seen = new Set();
  const ids = [];
  for (const c of paths) {
    if (!seen.has(c.partId)) {
      seen.add(c.partId);
      ids.push(c.partId);
    }
  }
  return ids;
}

// The parts on the sheet in cutting order as the layout alone gives it: the
// manual order first (ids no longer on the sheet dropped), then the rest in
// layout order.
export function layoutCutOrder(layout) {
  const onSheet = layout.parts.map((p) => p.id);
  const here = new Set(onSheet);
  const manual = Array.isArray(layout.cutOrder) ? layout.cutOrder.filter((id) => here.has(id)) : [];
  const named = new Set(manual);
  return [...new Set(manual)].concat(onSheet.filter((id) => !named.has(id)));
}

// o: {layout, api, checkLater?, rerender}.
export function createChecks(state, o) {
  const { layout, api } = o;

  function outputConfig() {
    const m = layout.machine || {};
    const c = Object.assign({}, m, { commonEdge: layout.commonEdge === true });
    if (Array.isArray(layout.cutOrder)) c.cutOrder = layout.cutOrder.slice();
    return c;
  }

  function cutPaths(config) {
    try {
      const paths = api.compensatedPaths(layout, config);
      return { paths: paths.filter((p) => p.layer === 'CUT'), error: null };
    } catch (e) {
      return { paths: [], error: e.message };
    }
  }

  function overlap(paths) {
    try {
      return { report: api.overlapReport(paths, { allowSharedEdges: layout.commonEdge === true }), error: null };
    } catch (e) {
      return { report: [], error: e.message };
    }
  }

  function commonEdgeSaving() {
    try {
      const base = outputConfig();
      const total = (paths) => api.pathLengths(paths).reduce((n, l) => n + l, 0);
      const without = api.compensatedPaths(layout, Object.assign({}, base, { commonEdge: false })).filter((p) => p.layer === 'CUT');
      const withEdges = api.compensatedPaths(layout, base).filter((p) => p.layer === 'CUT');
      return total(without) - total(withEdges);
    } catch (e) {
      return null;
    }
  }

  function computeChecks(placed) {
    if (!placed.length) return NO_CHECKS;
    const { paths, error } = cutPaths(outputConfig());
    return {
      paths: shownPaths(paths, layout.machine), error, overlap: overlap(paths), lengths: api.pathLengths(paths),
      saving: layout.commonEdge ? commonEdgeSaving() : null,
    };
  }

  function take(given) {
    memo(state, 'checks', () => given);
    if (given.utilization) memo(state, 'util', () => given.utilization);
    state.memoStore.delete('status');
    state.memoStore.delete('order');
    state.shown = given;
    return given;
  }

  // Taken over from the worker that made the change, asked of the checking
  // worker after a change made here (the preview shows the last checks
  // meanwhile, marked as pending), or computed here when no worker runs.
  function checks(placed) {
    const revision = layout.view();
    if (memoHas(state, 'checks')) return memo(state, 'checks');
    if (!placed.length || !o.checkLater) return take(computeChecks(placed));
    if (state.asked !== revision) {
      state.asked = revision;
      o.checkLater().then((given) => {
        if (given === undefined || state.asked !== revision || layout.view() !== revision) return;
        state.asked = null;
        take(given === null ? computeChecks(placed) : given);
        o.rerender();
      });
    }
    return Object.assign({}, state.shown, { pending: true });
  }

  // Checks computed elsewhere for the layout as it is now; they may bring
  // its utilization too, so the page need not compute it.
  function prime(given) {
    if (!given) return;
    take(given);
  }

  // The order of the layout as it is now: from its checks, or while they are
  // pending from its cutting paths made here (never the last revision's);
  // when those fail or give none, the layout's own order.
  function currentCutOrder() {
    const paths = memoHas(state, 'checks') ? state.memoStore.get('checks').paths
      : (layout.parts.length ? cutPaths(outputConfig()).paths : []);
    const known = firstIds(paths);
    return known.length ? known : layoutCutOrder(layout);
  }

  return { checks, prime, currentCutOrder };
}
