// Bridge stand-ins the document panel tests install in the page (each runs in
// the page through page.evaluate, so it must stand alone).
'use strict';

// The desktop bridge: each save answers the next queued answer (a path, ''
// for a cancelled dialog, or a function answering a promise).
function installDesktopSave() {
  window.__saves = [];
  window.__answers = [];
  window.OVDesktop = { saveFile: (name, bytes, mime) => {
    window.__saves.push({ name, bytes, mime });
    const answer = window.__answers.shift();
    return typeof answer === 'function' ? answer() : Promise.resolve(answer);
  } };
}

// Toasts fade after a few seconds; the page keeps every one it showed in window.__toasts.
function installToastWatcher() {
  window.__toasts = [];
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.classList && n.classList.contains('toast')) window.__toasts.push({ text: n.textContent, err: n.classList.contains('err') });
      }
    }
  }).observe(document.body, { childList: true });
}

module.exports = { installDesktopSave, installToastWatcher };
