// Loads the page's own scripts into a jsdom window, with the real engine
// (built WebAssembly under Node) or with an engine that never gets ready.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');
const { loadEngine } = require('./engine-loader.js');

const APP = path.join(__dirname, '..');
const PAGE_SCRIPTS = ['component-flow-view.js', 'panel-host.js', 'main-state.js', 'main-feedback.js',
  'main-component.js', 'main.js'];

function bodyMarkup() {
  const html = fs.readFileSync(path.join(APP, 'index.html'), 'utf8');
  const body = /<body>([\s\S]*?)<script/.exec(html);
  return body ? body[1] : '<main id="app"></main>';
}

const PENDING_ENGINE = Object.freeze({
  ready: new Promise(() => {}),
  call() { throw new Error('计算引擎尚未就绪'); },
});

// options: url, storage (key → text), engine (true for the real one), before(window)
async function loadPage(options = {}) {
  const dom = new JSDOM('<!doctype html><html><body>' + bodyMarkup() + '</body></html>', {
    url: options.url || 'http://127.0.0.1:8000/index.html',
    runScripts: 'dangerously',
    pretendToBeVisual: true,
  });
  const w = dom.window;
  for (const [k, v] of Object.entries(options.storage || {})) w.localStorage.setItem(k, v);
  w.Engine = options.engine ? await loadEngine() : PENDING_ENGINE;
  if (options.before) options.before(w);
  // Appended as script elements so that each runs as a classic script, with
  // its declarations global like in the browser.
  for (const f of PAGE_SCRIPTS) {
    const el = w.document.createElement('script');
    el.textContent = fs.readFileSync(path.join(APP, f), 'utf8');
    w.document.body.appendChild(el);
  }
  if (options.engine) {
    await w.Engine.ready;
    await new Promise((r) => setTimeout(r, 0));
  }
  return w;
}

module.exports = { loadPage };
