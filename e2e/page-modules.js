// The page's modules, for the checks that drive the page through its own
// names: once the page has loaded them, window.__modules reads every module's
// exports (and nothing else lands on window), and window.__pageModules settles.
// Page code in a check names them `__modules.S`, never bare, so a module that
// forgets an import fails in the checks as it does for users.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const APP = path.join(__dirname, '..', 'app');
// The workers are classic worker scripts, not page modules.
const NOT_MODULES = new Set(['tests', 'engine', 'workspace/nesting-worker.js', 'figures/rolled-paint-worker.js']);

function pageModules(rel = '') {
  const found = [];
  for (const name of fs.readdirSync(path.join(APP, rel)).sort()) {
    const r = rel ? rel + '/' + name : name;
    if (NOT_MODULES.has(r)) continue;
    if (fs.statSync(path.join(APP, r)).isDirectory()) found.push(...pageModules(r));
    else if (name.endsWith('.js')) found.push(r);
  }
  return found;
}

// Runs in the page before its own scripts (an init script); modules are app-relative.
function exposePageModules(modules) {
  document.addEventListener('DOMContentLoaded', () => {
    if (!document.querySelector('script[type="module"][src="main.js"]')) return;
    window.__pageModules = Promise.all(modules.map((m) => import(new URL(m, document.baseURI).href)))
      .then((all) => {
        // Read through the module, so a changed binding (a `let`) reads as it is now.
        const exports = {};
        for (const ns of all) {
          for (const name of Object.keys(ns)) {
            Object.defineProperty(exports, name, { get: () => ns[name], configurable: true, enumerable: true });
          }
        }
        window.__modules = exports;
        return true;
      });
  });
}

module.exports = { pageModules, exposePageModules };
