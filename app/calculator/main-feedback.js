// Feedback and layers: toasts, the task panel, the first-use choice of the
// machining mode, and the one order in which Escape and the back key close layers.
import { $, S, esc, goBack, setManufacturingMode } from './main-state.js';
import { isDesktopShell } from '../platform/host.js';
import { OVPanelHost } from './panel-host.js';

/* ---------- toasts ---------- */

export let TOAST = null;
export let TOAST_T = 0;
export let TOAST_LAST = 0;
export let TOAST_MSG = '';

export function toastRemove() {
  clearTimeout(TOAST_T);
  TOAST_T = 0;
  if (TOAST) TOAST.remove();
  TOAST = null;
}

export function toastTimer(el, ms) {
  clearTimeout(TOAST_T);
  TOAST_T = setTimeout(() => {
    el.remove();
    if (TOAST === el) TOAST = null;
  }, ms);
}

// Bars of buttons at the foot of a layer (marked data-toast-clear) stay
// uncovered: a toast rises above the highest one shown.
const TOAST_GAP_PX = 8;
function keepClear(el) {
  const base = parseFloat(getComputedStyle(el).bottom) || 0;
  let bottom = base;
  for (const bar of document.querySelectorAll('[data-toast-clear]')) {
    const r = bar.getBoundingClientRect();
    if (r.width > 0 && r.height > 0 && r.top < window.innerHeight) bottom = Math.max(bottom, window.innerHeight - r.top + TOAST_GAP_PX);
  }
  if (bottom > base) el.style.bottom = bottom + 'px';
}

export function toast(message, error) {
  toastRemove();
  const el = document.createElement('div');
  el.className = 'toast' + (error ? ' err' : '');
  el.setAttribute('role', error ? 'alert' : 'status');
  el.setAttribute('aria-live', error ? 'assertive' : 'polite');
  el.textContent = String(message);
  document.body.appendChild(el);
  keepClear(el);
  TOAST = el;
  TOAST_LAST = Date.now();
  TOAST_MSG = String(message);
  toastTimer(el, error ? 4600 : 2800);
}

export function toastThrottled(message, error) {
  if (TOAST_MSG === String(message) && Date.now() - TOAST_LAST < 6000) return;
  toast(message, error);
}

// Takes a message down once its cause is corrected.
export function toastWithdraw(message) {
  if (!TOAST || TOAST_MSG !== String(message)) return;
  toastRemove();
  TOAST_MSG = '';
}

export function toastAction(message, label, action) {
  toast(message);
  const el = TOAST;
  if (!el) return;
  el.classList.add('action');
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = String(label);
  el.appendChild(b);
  toastTimer(el, 7000);
  b.addEventListener('click', async () => {
    if (b.disabled) return;
    b.disabled = true;
    try {
      await action();
      toast('已恢复');
    } catch (e) {
      toast('恢复失败：' + (e && e.message !== undefined ? e.message : String(e)), 1);
    }
  });
}

/* ---------- task panel ---------- */

export let EX_OV = null;
export const EX_PANEL = OVPanelHost.create({ escape: esc, onChange: (panel) => { EX_OV = panel || null; } });

export function ovOpen(title, body) { EX_PANEL.open(title, body); }
export function ovClose() { EX_PANEL.close(); }

export const ICON_HAND = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M5 19 19 5M8 5h11v11" fill="none" '
  + 'stroke="currentColor" stroke-width="2"/></svg>';
export const ICON_LASER = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M12 2v9M6 21h12M9 11h6l-3 6z" fill="none" '
  + 'stroke="currentColor" stroke-width="2"/></svg>';

export function modePromptMaybe() {
  if (S.modeChosen || EX_OV) return;
  const choice = (mode, icon, title, desc) => '<button type="button" class="choice" data-first-mode="' + mode + '">'
    + '<span class="ch-ic">' + icon + '</span><span class="ch-tx"><b class="ch-tt">' + title + '</b>'
    + '<span class="ch-ds">' + desc + '</span></span><span class="ch-go" aria-hidden="true">›</span></button>';
  ovOpen('请选择加工方式', '<div class="vintro"><span class="vk">首次使用设置</span><h2>这次怎么下料？</h2>'
    + '<p>后续可以在侧边栏随时切换；计算公式不变，只调整面向施工或设备的结果表达。</p></div>'
    + '<div class="choice-grid">' + choice('manual', ICON_HAND, '手动加工', '现场放样、剪板机、手工裁剪')
    + choice('auto', ICON_LASER, '自动化加工', '激光、等离子、CNC 设备') + '</div>'
    + '<p class="exnote">选择后仍可随时切回手动。</p>');
  const panel = EX_OV;
  if (!panel) return;
  panel.setAttribute('data-kind', 'first-mode');
  panel.addEventListener('click', (ev) => {
    const b = ev.target.closest && ev.target.closest('[data-first-mode]');
    if (!b) return;
    setManufacturingMode(b.getAttribute('data-first-mode'));
    if (EX_OV === panel) ovClose();
  });
  requestAnimationFrame(() => {
    const first = panel.querySelector('[data-first-mode="manual"]');
    if (EX_OV === panel && first) first.focus();
  });
}

/* ---------- layers: Escape and the phone back key ---------- */

// Ordered top to bottom; modules that own a layer fill in its hooks.
export const PAGE_LAYERS = [
  { name: 'nest-confirm', isOpen: () => false, close: () => {} },
  { name: 'nest-fullscreen', isOpen: () => false, close: () => {} },
  { name: 'figure-viewer', isOpen: () => !!$('.zoom'), close: () => { if (typeof window.__zoomClose === 'function') window.__zoomClose(); } },
  { name: 'task-panel', isOpen: () => !!EX_OV, close: () => ovClose() },
  { name: 'account-panel', isOpen: () => false, close: () => {} },
  { name: 'navigation', isOpen: () => false, close: () => {} },
];

export function registerLayer(name, isOpen, close) {
  const layer = PAGE_LAYERS.find((l) => l.name === name);
  if (!layer) throw new Error('unknown page layer: ' + name);
  layer.isOpen = isOpen;
  layer.close = close;
}

export function layerOpen(name) {
  try {
    return PAGE_LAYERS.find((l) => l.name === name).isOpen();
  } catch (e) {
    return false;
  }
}

export function closeTopLayer(order) {
  for (const name of order) {
    if (layerOpen(name)) {
      PAGE_LAYERS.find((l) => l.name === name).close();
      return true;
    }
  }
  return false;
}

export const ESCAPE_ORDER = PAGE_LAYERS.map((l) => l.name);

export function onPageKey(ev) {
  if (ev.key === 'Escape') {
    if (closeTopLayer(ESCAPE_ORDER)) ev.preventDefault();
    return;
  }
  if (ev.key === 'Tab' && !EX_OV && layerOpen('account-panel')) {
    OVPanelHost.trapTab($('.dlgov'), ev);
  } else if (ev.key === 'Tab' && !ev.defaultPrevented && isDesktopShell() && !modalLayerOpen()) {
    // The page is the whole window in the shell: past its last stop Tab comes
    // back to its first, not to the window itself, where no focus shows.
    OVPanelHost.trapTab(document.body, ev);
  }
}

// The shell's rail is a layer that stays open; it holds no focus of its own.
function modalLayerOpen() {
  return PAGE_LAYERS.some((l) => l.name !== 'navigation' && layerOpen(l.name)) || !!$('[aria-modal="true"]');
}

// The back key uses the Escape order too, so a panel shown over the drawer
// closes before the drawer beneath it.
export function pageBack() {
  if (closeTopLayer(ESCAPE_ORDER)) return true;
  if (S.view !== 'home') {
    goBack();
    return true;
  }
  return false;
}

export function errorText(e) {
  return e && e.message !== undefined ? String(e.message) : String(e);
}
