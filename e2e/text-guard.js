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
  const el = (node) => (node.nodeType === 1 ? node : node.parentElement);
  const label = (region) => (region.id ? '#' + region.id : region.tagName.toLowerCase() + (region.className && region.className.baseVal === undefined
    ? '.' + String(region.className).trim().split(/\s+/).join('.') : ''));
  // region: where the text shows; node: what brought it (the region itself or a node inside it).
  const check = (region, node) => {
    if (node.nodeType === 3 && el(node).closest('style, script')) return;
    const text = node.nodeType === 3 ? node.data.replace(/\s+/g, ' ').trim() : shownText(node);
    const m = BAD.exec(text);
    if (!m) return;
    const at = Math.max(0, m.index - 40);
    const line = label(region) + ': ' + text.slice(at, m.index + 40);
    if (heard.has(line)) return;
    heard.add(line);
    report(line);
  };
  // Only what a change brought is read: reading a whole panel of thousands of
  // rows again after each change made the guard the page's longest task.
  const brought = (node, seen) => {
    const at = el(node);
    if (!at || (node.nodeType !== 1 && node.nodeType !== 3)) return;
    const outer = at.closest(guarded);
    if (outer) seen.push([outer, node]);
    else if (node.nodeType === 1) for (const region of at.querySelectorAll(guarded)) seen.push([region, region]);
  };
  new MutationObserver((records) => {
    const seen = [];
    for (const r of records) {
      if (r.type === 'characterData') brought(r.target, seen);
      for (const n of r.addedNodes) brought(n, seen);
    }
    for (const [region, node] of seen) check(region, node);
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

// The guard as page script text, reporting through `reportSource` (a function's source).
function textGuardScript(reportSource) {
  return '(' + installTextGuard + ')(' + reportSource + ', ' + JSON.stringify(GUARDED) + ');';
}

module.exports = { GUARDED, installTextGuard, textGuardScript };
