// The tray of parts waiting for a place: its rows, with the parts no way
// of turning fits on the sheet marked.
import { exceedsSheet } from './nesting-view.js';

const sameItems = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
const knownBox = (b) => !!b && [b.minX, b.minY, b.maxX, b.maxY].every(Number.isFinite);

// p: {layout, panel, escape}. An unchanged tray part keeps its object from
// one layout revision to the next, so a render that changed no tray part
// writes no rows (at hundreds of waiting parts the rows are most of a tap's work).
export function createTray(p) {
  let lastCount = p.layout.tray.length;
  let shown = null;
  // Sizes kept per part object: measuring asks the engine.
  const sizes = new WeakMap();

  function oversize(tray, stock) {
    if (!(stock.width > 0 && stock.height > 0)) return tray.map(() => false);
    const missing = tray.filter((part) => !sizes.has(part));
    const measured = missing.length ? p.layout.ownBounds(missing.map((part) => part.id)) : [];
    missing.forEach((part, i) => sizes.set(part, measured[i] || null));
    return tray.map((part) => knownBox(sizes.get(part)) && exceedsSheet(sizes.get(part), stock));
  }

  function rows(tray, stock) {
    const over = oversize(tray, stock);
    const esc = p.escape;
    return tray.map((part, i) => '<li><b>' + esc(part.label || part.id) + '</b> <small>' + esc(part.id) + '</small>'
      + (over[i] ? '<small class="warn" data-tray-oversize>比板材 ' + stock.width + '×' + stock.height
        + ' 大，放不下：请换大板或拆分</small>' : '')
      + '<button type="button" data-tray-place="' + i + '">放入板材</button><button type="button" data-tray-delete="'
      + i + '">删除</button></li>').join('');
  }

  return function renderTray() {
    const { tray, stock } = p.layout;
    const box = p.panel.querySelector('[data-nest-tray]');
    box.hidden = tray.length === 0;
    if (tray.length > lastCount) box.open = true;
    lastCount = tray.length;
    p.panel.querySelector('[data-tray-title]').textContent = '待放组件 ' + tray.length + ' 件 · 点开管理';
    const list = p.panel.querySelector('[data-tray-list]');
    if (shown && shown.list === list && sameItems(shown.tray, tray)
      && shown.stock.width === stock.width && shown.stock.height === stock.height) return;
    list.innerHTML = rows(tray, stock);
    shown = { list, tray, stock };
  };
}
