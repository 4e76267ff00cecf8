// The fullscreen editor's drawing: the bar's figures, the sheet and parts
// drawn whole or patched where parts changed, the selection, and the idle
// warm-up of the layout's checks.
import { placementAt } from './nesting-drag.js';
import { drawingBounds, fitView } from './nesting-fullscreen-view.js';
import { applyView, inLayer, partGroup } from './nesting-fullscreen-state.js';

const HIT_STROKE_PX = 26;
const FALLBACK_SIZE = [360, 420];
const SVG_NS = 'http://www.w3.org/2000/svg';

const sameBox = (a, b) => ['minX', 'minY', 'width', 'height'].every((k) => a[k] === b[k]);

function canvasSize(state) {
  const r = inLayer(state, '.fs-canvas').getBoundingClientRect();
  return r.width > 0 && r.height > 0 ? [r.width, r.height] : FALLBACK_SIZE;
}

// A layout the engine cannot measure (a part's contour it refuses) still
// draws: its ratio shows as unknown, the panel's alert line says why.
function measured(layout, list) {
  if (!list.length) return { ratio: 0, onSheet: 0 };
  try {
    return layout.utilization();
  } catch (_) {
    return { ratio: null, onSheet: list.length };
  }
}

// The bar and the tools first: the tray button can add a row of tools, and
// the drawing takes the height that leaves.
function renderTools(state, layout) {
  const stock = layout.stock;
  const util = measured(layout, state.placed);
  inLayer(state, '[data-fs-stat]').innerHTML = '板 ' + stock.width + '×' + stock.height + ' · 已排 <b>' + util.onSheet
    + '</b> 件 · 利用率 <b>' + (util.ratio === null ? '—' : (util.ratio * 100).toFixed(1)) + '</b>%';
  const tray = inLayer(state, '[data-fs="tray"]');
  tray.hidden = layout.tray.length === 0;
  tray.textContent = '待放组件 ' + layout.tray.length;
}

// The selected part's ink, its box and the buttons that need it; no redraw.
export function showSelection(state, selected) {
  const index = state.placed.findIndex((p) => p.id === selected);
  for (const g of state.layer.querySelectorAll('.fs-canvas .fs-sel')) {
    g.classList.remove('fs-sel');
    if (!g.classList.length) g.removeAttribute('class');
  }
  const rect = inLayer(state, '[data-fs-selbox]');
  if (index >= 0) {
    partGroup(state, index).classList.add('fs-sel');
    const b = state.placed[index].bounds;
    for (const [k, v] of [['x', b.minX], ['y', b.minY], ['width', b.maxX - b.minX], ['height', b.maxY - b.minY]]) rect.setAttribute(k, v);
  }
  rect.style.display = index >= 0 ? '' : 'none';
  for (const btn of state.layer.querySelectorAll('.fs-needs-part')) btn.disabled = index < 0;
}

// o: {layout, escape, getSelected, getGap}; later(fn): a task of its own.
export function createEditorDrawing(state, o, later) {
  // A part as the preview draws it: its outline's path data in its own
  // coordinates (escaped once per path data) under its placement matrix.
  const pathsOf = new WeakMap();
  function partPaths(p) {
    let markup = pathsOf.get(p.pathData);
    if (markup === undefined) {
      const d = o.escape(p.pathData.join(' '));
      markup = '<path class="fs-line" d="' + d + '"/><path class="fs-hit" d="' + d + '" stroke-width="' + HIT_STROKE_PX + '"/>';
      pathsOf.set(p.pathData, markup);
    }
    return markup;
  }

  const partMarkup = (p, i, sel) => '<g data-fs-part="' + i + '"' + (p.id === sel ? ' class="fs-sel"' : '')
    + '><g transform="matrix(' + p.matrix.join(' ') + ')">' + partPaths(p) + '</g></g>';

  function drawWhole(W, H, b, stock) {
    const sel = o.getSelected();
    const parts = state.placed.map((p, i) => partMarkup(p, i, sel)).join('');
    const stockRect = stock.width > 0 && stock.height > 0
      ? '<rect class="fs-stock" x="0" y="0" width="' + stock.width + '" height="' + stock.height + '"/>' : '';
    inLayer(state, '.fs-canvas').innerHTML = '<svg viewBox="0 0 ' + W + ' ' + H + '" width="' + W + '" height="' + H
      + '"><g data-fs-view><g data-fs-mm transform="matrix(1 0 0 -1 0 ' + (2 * b.minY + b.height) + ')"><rect class="fs-bounds" x="'
      + b.minX + '" y="' + b.minY + '" width="' + b.width + '" height="' + b.height + '"/>' + stockRect + parts
      + '<rect class="fs-selbox" data-fs-selbox/><g data-fs-guides></g></g></g></svg>';
  }

  // The drawing brought up to the layout in place: the parts whose placed
  // form changed are drawn again, the rest stay. False when the canvas, the
  // sheet, the drawing's frame or the list of parts differ.
  function patchDrawing(W, H, b, stock) {
    const { drawn, placed } = state;
    if (!drawn || drawn.svg !== inLayer(state, '.fs-canvas svg') || drawn.W !== W || drawn.H !== H || !sameBox(drawn.bounds, b)
      || drawn.stock.width !== stock.width || drawn.stock.height !== stock.height
      || drawn.placed.length !== placed.length || placed.some((p, i) => p.id !== drawn.placed[i].id)) return false;
    const changed = placed.flatMap((p, i) => (p === drawn.placed[i] ? [] : [i]));
    // Most parts new (a nesting run): one drawing of the whole is quicker.
    if (changed.length > placed.length / 2) return false;
    const sel = o.getSelected();
    const holder = state.layer.ownerDocument.createElementNS(SVG_NS, 'g');
    for (const i of changed) {
      holder.innerHTML = partMarkup(placed[i], i, sel);
      partGroup(state, i).replaceWith(holder.firstChild);
    }
    return true;
  }

  // The engine prepares the layout's check shapes on the first check after a
  // change; doing that while idle keeps it out of the first drag step. A
  // huge part's outline is left to the checking worker (see the preview),
  // as making it here would be a long task itself.
  const outlinesWanted = () => typeof o.layout.outlinesWanted === 'function' && o.layout.outlinesWanted() > 0;
  function warmCheck() {
    if (state.warming || !state.placed.length || outlinesWanted()) return;
    state.warming = true;
    later(() => {
      state.warming = false;
      const part = state.layer && state.placed.length ? o.layout.part(state.placed[0].id) : null;
      if (part) placementAt(o.layout, part.id, part.transform.dx, part.transform.dy, o.getGap);
    });
  }

  // refit: the view fitted to what is drawn (the parts' outlines and bounds).
  // Otherwise a drawing of the same frame and parts is patched where parts changed.
  function render(refit) {
    if (!state.layer) return;
    const layout = o.layout;
    const stock = layout.stock;
    state.placed = layout.parts.length ? layout.outlines() : [];
    renderTools(state, layout);
    const b = drawingBounds(state.placed, stock);
    state.mmBounds = b;
    const [W, H] = canvasSize(state);
    if (refit === true) state.view = fitView(W, H, b);
    if (refit === true || !patchDrawing(W, H, b, stock)) drawWhole(W, H, b, stock);
    state.drawn = { svg: inLayer(state, '.fs-canvas svg'), W, H, bounds: b, stock, placed: state.placed };
    applyView(state);
    showSelection(state, o.getSelected());
    warmCheck();
  }

  return { render, fit: () => render(true) };
}
