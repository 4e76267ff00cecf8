// The text guard every page check carries: a toast, status line, live region,
// dialog or panel that shows a missing or broken value ("undefined", "NaN",
// "Infinity", "[object …]", a bare "null") is a fault the user reads, so the
// check that drove the page there fails.
'use strict';

// What a user reads as a message; the page's own names for its panels and lines.
const GUARDED = [
  '.toast', '[aria-live]', '[role="status"]', '[role="alert"]', '[role="dialog"]', '[role="alertdialog"]', 'dialog',
  '#exov', '.dlgov', '.dlg', '.nestfs', '#plive', '[class*="status"]', '[class*="stat"]', '[class*="hint"]',
  '.noticebar', '.updbar', '.exnote', '.vnote', '.trial-note', '.liveerror',
].join(', ');

// Runs in the page before its own scripts; `report(text)` hears each offending
// text once. Texts in style or script elements are not shown, so not read.
function installTextGuard(report, guarded) {
  const BAD = /\bundefined\b|\bNaN\b|\bInfinity\b|\[object |\bnull\b/;
  const heard = new Set();
  const shownText = (el) => {
    let text = '';
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      if (!n.parentElement || !n.parentElement.closest('style, script')) text += n.data;
    }
    return text.replace(/\s+/g, ' ').trim();
  };
  const check = (el) => {
    const text = shownText(el);
    const m = BAD.exec(text);
    if (!m) return;
    const at = Math.max(0, m.index - 40);
    const line = (el.id ? '#' + el.id : el.tagName.toLowerCase() + (el.className && el.className.baseVal === undefined
      ? '.' + String(el.className).trim().split(/\s+/).join('.') : '')) + ': ' + text.slice(at, m.index + 40);
    if (heard.has(line)) return;
    heard.add(line);
    report(line);
  };
  const regionsOf = (node) => {
    const el = node.nodeType === 1 ? node : node.parentElement;
    if (!el) return [];
    const found = [];
    const outer = el.closest(guarded);
    if (outer) found.push(outer);
    else if (el.querySelectorAll) found.push(...el.querySelectorAll(guarded));
    return found;
  };
  new MutationObserver((records) => {
    const regions = new Set();
    for (const r of records) {
      for (const el of regionsOf(r.target)) regions.add(el);
      for (const n of r.addedNodes) for (const el of regionsOf(n)) regions.add(el);
    }
    for (const el of regions) check(el);
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

// The guard as page script text, reporting through `reportSource` (a function's source).
function textGuardScript(reportSource) {
  return '(' + installTextGuard + ')(' + reportSource + ', ' + JSON.stringify(GUARDED) + ');';
}

module.exports = { GUARDED, installTextGuard, textGuardScript };
