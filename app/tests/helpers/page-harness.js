// Loads the page's modules into a jsdom window, with the real engine (built
// WebAssembly under Node) or with an engine that never gets ready.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { after } = require('node:test');
const { JSDOM } = require('jsdom');
const { loadEngine } = require('./engine-loader.js');
const { loadModules } = require('./page-modules.js');

const APP = path.join(__dirname, '..', '..');

function bodyMarkup() {
  const html = fs.readFileSync(path.join(APP, 'index.html'), 'utf8');
  const body = /<body>([\s\S]*?)<script/.exec(html);
  return body ? body[1] : '<main id="app"></main>';
}

const PENDING_ENGINE = Object.freeze({
  ready: new Promise(() => {}),
  call() { throw new Error('计算引擎尚未就绪'); },
});

// options: url, storage (key → text), engine (true for the real one), before(window),
// replace (app path → stand-in exports, as page-modules.js takes them)
// w.__modules reads every module's exports, for checks written as page code
// (`w.__modules.S`, or `__modules.S` inside w.eval); no export lands on the window
// itself, so a module that forgets an import fails here as it does for users.
async function loadPage(options = {}) {
  const dom = new JSDOM('<!doctype html><html><body>' + bodyMarkup() + '</body></html>', {
    url: options.url || 'http://127.0.0.1:8000/index.html',
    runScripts: 'outside-only',
    pretendToBeVisual: true,
  });
  const w = dom.window;
  // The page's start-up leaves its notice poll running: each test file's pages close when it ends.
  after(() => w.close());
  for (const [k, v] of Object.entries(options.storage || {})) w.localStorage.setItem(k, v);
  const engine = options.engine ? await loadEngine() : PENDING_ENGINE;
  const { createEngine } = require('../../platform/engine-client.js');
  if (options.before) options.before(w);
  const modules = await loadModules(dom.getInternalVMContext(), ['main.js'], {
    replace: { 'platform/engine-client.js': { createEngine, Engine: engine }, ...options.replace },
  });
  // Read through the module, so a changed binding (a `let`) reads as it is now.
  const exports = {};
  for (const ns of Object.values(modules)) {
    for (const name of Object.keys(ns)) Object.defineProperty(exports, name, { get: () => ns[name], configurable: true, enumerable: true });
  }
  w.__modules = exports;
  if (options.engine) {
    await engine.ready;
    await new Promise((r) => setTimeout(r, 0));
  }
  return w;
}

module.exports = { loadPage };
