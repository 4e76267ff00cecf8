// Importing a page module starts nothing: no listener, timer, request,
// worker, DOM or storage write, page-wide name, and no call that fills
// another module's hook. main.js alone starts the page. Each module runs
// over stand-ins of what it imports, so whatever it does at import is its own.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');
const { loadModules, pageScripts, APP } = require('./helpers/page-modules.js');

// Scripts that are entries of their own, each with the reason it runs at load.
const ENTRIES = new Map([
  ['main.js', 'the page\'s composition root'],
  ['assets/index-CxYT3zTL.js', 'the host bridge module: it puts OVDesktop and OVStorage on the page'],
  ['platform/engine-start.js', 'the engine\'s early compile: index.html loads it on its own so the compile overlaps the modules\' loading'],
  ['figures/rolled-paint-worker.js', 'a worker script'],
  ['platform/record-writer-worker.js', 'a worker script'],
  ['workspace/nesting-worker.js', 'a worker script'],
]);

// Calls into another module that only make a value from what they are given,
// or read what is stored (the page state starts from the stored settings).
const MAKERS = /[:.]create[A-Z]?\w*$/;
const READS = new Set(['platform/app-store.js:OVAppStore.hydrate']);

function staticImportsOf(file) {
  const text = fs.readFileSync(path.join(APP, file), 'utf8');
  const found = new Set();
  const re = /^\s*(?:import|export)\b[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]|^\s*import\s*['"]([^'"]+)['"]/gm;
  let m;
  while ((m = re.exec(text)) !== null) found.add(path.posix.normalize(path.posix.join(path.posix.dirname(file), m[1] || m[2])));
  return [...found];
}

function pageWindow() {
  const html = fs.readFileSync(path.join(APP, 'index.html'), 'utf8');
  const body = /<body>([\s\S]*?)<script/.exec(html);
  const dom = new JSDOM('<!doctype html><html><body>' + body[1] + '</body></html>', {
    url: 'http://127.0.0.1:8000/index.html', runScripts: 'outside-only', pretendToBeVisual: true,
  });
  // What browsers have and jsdom lacks.
  Object.assign(dom.window, { TextDecoder, TextEncoder, WebAssembly, crypto: globalThis.crypto });
  return dom;
}

// Records what the window is asked to start while `on` is set.
function watch(w) {
  const seen = [];
  const rec = { on: false, seen };
  const note = (what) => { if (rec.on) seen.push(what); };
  const wrapMethod = (owner, name, label) => {
    const orig = owner[name];
    owner[name] = function watched(...args) {
      note(label + (typeof args[0] === 'string' ? ' ' + args[0] : ''));
      return orig.apply(this, args);
    };
  };
  wrapMethod(w.EventTarget.prototype, 'addEventListener', 'listener');
  for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame', 'queueMicrotask']) wrapMethod(w, name, name);
  for (const name of ['setItem', 'removeItem', 'clear']) wrapMethod(w.Storage.prototype, name, 'storage ' + name);
  w.fetch = (url) => { note('fetch ' + url); return new Promise(() => {}); };
  w.Worker = function Worker() { note('worker'); };
  w.BroadcastChannel = function BroadcastChannel(name) { note('channel ' + name); this.close = () => {}; };
  // The engine's loader: a load started is a load asked for.
  w.SheetmetalEngine = () => { note('engine load'); return new Promise(() => {}); };
  const domWrite = (records) => { for (const r of records) note('DOM ' + r.type + ' ' + r.target.nodeName); };
  const observer = new w.MutationObserver(domWrite);
  observer.observe(w.document, { subtree: true, childList: true, attributes: true, characterData: true });
  rec.flush = () => domWrite(observer.takeRecords());
  return rec;
}

// A stand-in of an imported module: its real exports, each function (and
// each function member of a plain frozen object) recording its calls.
function recordingStandIn(ns, rel, rec) {
  const wrapFn = (fn, label) => new Proxy(fn, {
    apply(target, self, args) {
      if (rec.on && !MAKERS.test(label) && !READS.has(label)) rec.seen.push('call ' + label);
      return Reflect.apply(target, self, args);
    },
  });
  const wrapValue = (value, label) => {
    if (typeof value === 'function') return wrapFn(value, label);
    // A plain object of the page's realm has Object.prototype, whose own prototype is null.
    if (value && typeof value === 'object' && Object.isFrozen(value) && !Array.isArray(value)
      && Object.getPrototypeOf(Object.getPrototypeOf(value)) === null) {
      // Getters stay getters: reading one here would be a start of the test's own.
      const parts = Object.getOwnPropertyDescriptors(value);
      for (const [k, d] of Object.entries(parts)) if (typeof d.value === 'function') d.value = wrapFn(d.value, label + '.' + k);
      return Object.freeze(Object.defineProperties({}, parts));
    }
    return value;
  };
  const out = {};
  for (const name of Object.keys(ns)) out[name] = wrapValue(ns[name], rel + ':' + name);
  return out;
}

// Everything importing `rel` alone does.
async function importEffects(rel) {
  const dom = pageWindow();
  const w = dom.window;
  const rec = watch(w);
  const context = dom.getInternalVMContext();
  const deps = staticImportsOf(rel);
  const real = await loadModules(context, deps);
  const replace = {};
  for (const dep of deps) replace[dep] = recordingStandIn(real[dep], dep, rec);
  rec.flush();
  const namesBefore = new Set(Object.getOwnPropertyNames(w));
  rec.on = true;
  await loadModules(context, [rel], { replace });
  // What the module's import scheduled runs now.
  await new Promise((resolve) => setImmediate(resolve));
  rec.flush();
  rec.on = false;
  const names = Object.getOwnPropertyNames(w).filter((n) => !namesBefore.has(n)).map((n) => 'page-wide ' + n);
  const found = [...rec.seen, ...names];
  w.close();
  return found;
}

test('importing any page module starts nothing', async () => {
  const loud = {};
  for (const rel of pageScripts().filter((r) => !ENTRIES.has(r))) {
    const effects = await importEffects(rel);
    if (effects.length) loud[rel] = effects;
  }
  assert.deepEqual(loud, {});
});

test('the watch sees each kind of start a module could make at import', async (t) => {
  // A module written to break the rule in every way, beside the real ones.
  const rel = 'calculator/zz-loud-fixture.js';
  const file = path.join(APP, rel);
  fs.writeFileSync(file, [
    "import { offerActions } from './main-component.js';",
    "import { OVManufacturingStore } from '../platform/manufacturing-store.js';",
    "import { createEngine } from '../platform/engine-client.js';",
    "offerActions({ home() {} });",
    'OVManufacturingStore.useLayoutReader(() => null);',
    'createEngine(globalThis.SheetmetalEngine, {}).ready.catch(() => {});',
    "window.addEventListener('online', () => {});",
    'setInterval(() => {}, 60000);',
    "fetch('/api/x');",
    "document.body.setAttribute('data-x', '1');",
    "localStorage.setItem('k', 'v');",
    'window.__loud = 1;',
  ].join('\n'));
  t.after(() => fs.rmSync(file, { force: true }));
  const effects = await importEffects(rel);
  for (const want of ['call calculator/main-component.js:offerActions',
    'call platform/manufacturing-store.js:OVManufacturingStore.useLayoutReader', 'engine load', 'listener online',
    'setInterval', 'fetch /api/x', 'DOM attributes BODY', 'storage setItem k', 'page-wide __loud']) {
    assert.ok(effects.includes(want), want + ' in ' + JSON.stringify(effects));
  }
});
