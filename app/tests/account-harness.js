// The account modules as real ES modules under Node: copied to a fresh temp
// folder as .mjs (a fresh module graph each time), over a jsdom document and
// the page-wide names they use, recorded where a test reads them.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { JSDOM } = require('jsdom');

const ACCOUNT = path.join(__dirname, '..', 'account');
const GLOBALS = ['window', 'document', 'location', 'localStorage', 'S', 'esc', 'draw', 'ovOpen', 'ovClose', 'toast', 'APP_VERSION',
  'registerLayer', 'EX_OV', 'BRAND', 'snapshotOf', 'save', 'OVStorage', 'OVDesktop', 'OVApp', 'ENGINE_OK', 'UPD_OFFER', 'OVAppStore',
  'waitDesktopBridge', 'NOTICE_TIMER', 'HTMLElement', 'indexedDB', '__OVSM__'];

function copyModules(dir) {
  for (const name of fs.readdirSync(ACCOUNT).filter((f) => f.endsWith('.js'))) {
    const text = fs.readFileSync(path.join(ACCOUNT, name), 'utf8').replace(/from '\.\/([\w-]+)\.js'/g, "from './$1.mjs'");
    fs.writeFileSync(path.join(dir, name.replace(/\.js$/, '.mjs')), text);
  }
}

// options: origin (the page's), member, view, storage (localStorage entries), globals (extra or replaced names)
async function loadAccount(t, options = {}) {
  const dom = new JSDOM('<!doctype html><html><body><main id="app"></main></body></html>', {
    url: (options.origin || 'http://127.0.0.1:8000') + '/index.html', pretendToBeVisual: true,
  });
  const w = dom.window;
  // An opaque origin (the shell's ovsm://app under jsdom) has no local storage.
  let storage = null;
  try { storage = w.localStorage; } catch (_) { /* stays null */ }
  for (const [k, v] of Object.entries(options.storage || {})) storage.setItem(k, v);
  const rec = { draws: 0, panels: [], toasts: [], saves: [] };
  const page = {
    window: w, document: w.document, location: w.location, localStorage: storage, HTMLElement: w.HTMLElement,
    S: { view: options.view || 'home', member: options.member || {}, log: [], tpl: [] },
    esc: (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c])),
    draw: () => { rec.draws += 1; },
    ovOpen: (title, body) => { rec.panels.push({ title, body }); page.EX_OV = {}; },
    ovClose: () => { page.EX_OV = null; },
    toast: (text, isError) => { rec.toasts.push([text, Boolean(isError)]); },
    APP_VERSION: '3.21.7', registerLayer: () => {}, EX_OV: null, BRAND: { mark: '' }, ENGINE_OK: true,
    snapshotOf: () => ({ log: page.S.log, tpl: page.S.tpl }),
    save: (skipCloud, replace) => { rec.saves.push([skipCloud, replace]); return true; },
  };
  Object.assign(page, options.globals || {});
  const before = new Map(GLOBALS.map((k) => [k, Object.getOwnPropertyDescriptor(globalThis, k)]));
  for (const k of GLOBALS) {
    Object.defineProperty(globalThis, k, { configurable: true, enumerable: true, get: () => page[k], set: (v) => { page[k] = v; } });
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sm-account-'));
  copyModules(dir);
  t.after(() => {
    for (const [k, d] of before) {
      if (d) Object.defineProperty(globalThis, k, d);
      else delete globalThis[k];
    }
    w.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const load = (name) => import(pathToFileURL(path.join(dir, name + '.mjs')).href);
  return { page, rec, load, window: w };
}

// The modules over a fresh test-mode stand-in serving as their service origin.
async function withStandin(t, options = {}) {
  const { startStandin } = require('../../service-standin/tests/standin-client');
  const s = await startStandin();
  t.after(() => s.close());
  const acc = await loadAccount(t, Object.assign({ origin: s.origin }, options));
  const count = async (p) => (await s.get('/__test/log')).j.log.filter((e) => e.path === p).length;
  return Object.assign({ s, count }, acc);
}

// Waits until `check` answers truthy (polled), failing after `ms`.
async function until(check, ms = 8000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error('still waiting after ' + ms + ' ms: ' + check);
    await new Promise((r) => setTimeout(r, 25));
  }
}

module.exports = { loadAccount, withStandin, until };
