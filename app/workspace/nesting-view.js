// The nesting panel's preview, status line, summary, cut-order list and field
// visibility, rendered from the layout and the panel's fields. Writes no storage.
// Its parts (checks, drawing, numbers, order, summary, loading) share one state.
import { createViewState, createFaults, memo, NO_CHECKS } from './nesting-view-state.js';
import { createChecks } from './nesting-view-checks.js';
import { afterPaint, createNumbers } from './nesting-view-numbers.js';
import { createPreviewDrawing } from './nesting-view-drawing.js';
import { createCutOrder } from './nesting-view-order.js';
import { createSummary, sourceNote } from './nesting-view-summary.js';
import { createLoading } from './nesting-view-loading.js';

export { outsideSheet, exceedsSheet, stripLine } from './nesting-view-summary.js';
export { layoutCutOrder } from './nesting-view-checks.js';

// o: {layout, session, api, model, panel, field, escape, renderTray, applyVisibility,
// getSelected, setSelected, getPicked, moveCutOrder, setShareLabel, checkLater?,
// rerender, statusKept?, fault?, outlinesLater?}.
function create(o) {
  const { layout, panel, field } = o;
  const state = createViewState(layout);
  const { fault, guarded } = createFaults(state, o.fault);
  const checks = createChecks(state, o);
  const drawing = createPreviewDrawing(state, o, createNumbers(state, afterPaint));
  const order = createCutOrder(state, o);
  const summary = createSummary(state, o, guarded);
  const loading = createLoading(state, o, (fn) => setTimeout(fn, 0), { summary, drawing, order });

  function selectOnSheet(placed) {
    if (!placed.some((p) => p.id === o.getSelected())) o.setSelected(placed.length ? placed[0].id : null);
    const sel = guarded(() => layout.part(o.getSelected()));
    const delSet = panel.querySelector('[data-nest="delete-component"]');
    if (delSet) delSet.hidden = !(sel && sel.source && sel.source.componentInstanceId);
  }

  function writeStatus(placed, c, util) {
    // A report the page has just written stays while the layout is the one it was written of.
    if (o.statusKept && o.statusKept()) return;
    guarded(() => {
      panel.querySelector('[data-nest-status]').innerHTML = c.pending ? summary.status(placed, c, util)
        : memo(state, 'status', () => summary.status(placed, c, util));
    });
  }

  function render(resetStock) {
    guarded(() => o.renderTray());
    const note = panel.querySelector('[data-source-note]');
    if (note) note.textContent = sourceNote(o.session);
    guarded(() => o.applyVisibility());
    const placed = guarded(summary.placedNow) || [];
    selectOnSheet(placed);
    const stock = layout.stock;
    if (resetStock !== false) {
      field('width').value = String(stock.width);
      field('length').value = String(stock.height);
    }
    const c = guarded(() => checks.checks(placed)) || NO_CHECKS;
    state.lastPaths = c.paths;
    guarded(() => drawing.drawPreview(placed, stock, c.pending ? NO_CHECKS.paths : c.paths));
    const util = summary.shownUtil(placed, c);
    if (util.failed !== undefined) fault(util.failed);
    writeStatus(placed, c, util);
    guarded(() => summary.summary(placed, stock, util));
    guarded(summary.programLabel);
    guarded(() => order.orderList(c));
    const onSheet = new Set(placed.map((p) => p.id));
    o.setShareLabel('共边贴紧（' + [...o.getPicked()].filter((id) => onSheet.has(id)).length + ' 件）');
    loading.warmLater();
    return placed;
  }

  return Object.freeze({ render, prime: checks.prime, prepare: loading.prepare, cutOrder: checks.currentCutOrder });
}

export const OVNestingView = Object.freeze({ create });
