// The one task panel of the page: a modal sheet at a time, focus kept inside,
// focus handed back to whoever opened the first panel of a chain.

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), '
  + 'textarea:not([disabled]), a[href], summary, [tabindex]:not([tabindex="-1"])';

function rendered(el) {
  return !!(el.offsetWidth || el.offsetHeight || el.getClientRects().length);
}

// What Tab stops at, in document order: shown, not inert, not taken out of the
// order, not inside a closed section (its own summary excepted).
function tabStops(root) {
  const view = root.ownerDocument.defaultView;
  return Array.from(root.querySelectorAll(FOCUSABLE)).filter((el) => {
    if (el.tabIndex < 0 || !rendered(el) || el.closest('[inert]')) return false;
    if (view && view.getComputedStyle(el).visibility !== 'visible') return false;
    const closed = el.closest('details:not([open])');
    return !closed || (el.tagName === 'SUMMARY' && el.parentElement === closed);
  });
}

// Tab and Shift+Tab wrap inside `root`; answers whether the key was handled.
function trapTab(root, ev) {
  if (ev.key !== 'Tab' || !root) return false;
  const items = tabStops(root);
  if (!items.length) return false;
  const first = items[0];
  const last = items[items.length - 1];
  const active = root.ownerDocument.activeElement;
  if (ev.shiftKey && (active === first || !root.contains(active))) {
    ev.preventDefault();
    last.focus();
    return true;
  }
  if (!ev.shiftKey && (active === last || !root.contains(active))) {
    ev.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

function create(options) {
  const opts = options || {};
  const escape = opts.escape || ((s) => String(s));
  const onChange = opts.onChange || (() => {});
  const doc = opts.document || globalThis.document;
  const frame = opts.requestFrame || ((fn) => (globalThis.requestAnimationFrame || ((f) => setTimeout(f, 0)))(fn));
  let current = null;
  let opener = null;

  function onKey(ev) {
    if (current) trapTab(current.querySelector('.dlg'), ev);
  }

  function build(title, body) {
    const ov = doc.createElement('div');
    ov.id = 'exov';
    ov.className = 'dlgov';
    ov.innerHTML = '<div class="dlg" role="dialog" aria-modal="true" aria-labelledby="ex-title">'
      + '<div class="vph"><b class="vpt" id="ex-title">' + escape(title) + '</b>'
      + '<button id="exx" class="dlgx" type="button" aria-label="关闭">×</button></div>'
      + '<div class="vpb">' + (body == null ? '' : String(body)) + '</div></div>';
    ov.addEventListener('click', (ev) => {
      if (ev.target === ov || (ev.target.closest && ev.target.closest('#exx'))) host.close();
    });
    return ov;
  }

  function open(title, body) {
    const owner = current ? opener : doc.activeElement;
    closeNow(false);
    opener = owner && owner !== doc.body && doc.contains(owner) ? owner : null;
    const panel = build(title, body);
    current = panel;
    onChange(panel);
    doc.body.appendChild(panel);
    doc.addEventListener('keydown', onKey);
    // The field the panel is about (marked data-autofocus), else its close button.
    frame(() => {
      if (current === panel) {
        const first = panel.querySelector('[data-autofocus]') || panel.querySelector('#exx');
        if (first) first.focus();
      }
    });
    return panel;
  }

  function close() { closeNow(true); }

  function closeNow(giveFocusBack) {
    if (!current) return;
    const panel = current;
    const back = opener;
    current = null;
    opener = null;
    onChange(null);
    try {
      panel.dispatchEvent(new (doc.defaultView || globalThis).Event('panel-dispose'));
    } finally {
      doc.removeEventListener('keydown', onKey);
      panel.remove();
      if (giveFocusBack && !current && back && doc.contains(back)) back.focus();
    }
  }

  const host = Object.freeze({
    open,
    close,
    get current() { return current; },
    get opener() { return opener; },
  });
  return host;
}

export const OVPanelHost = Object.freeze({ create, trapTab });
