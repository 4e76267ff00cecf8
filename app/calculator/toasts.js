// Toasts: one short message at a time at the foot of the page, an error's
// read out at once; one with a button undoes what it reports.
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
