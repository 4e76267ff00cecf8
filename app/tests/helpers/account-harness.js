// The account modules as page modules under Node (the vm module loader, a
// fresh module graph each load), over a jsdom document. The calculator
// modules they import are stand-ins that record what a test reads; the
// bridges and the browser's own objects are page-wide, as in the page.
'use strict';
const { JSDOM } = require('jsdom');
const { loadModules } = require('./page-modules.js');

const GLOBALS = ['window', 'document', 'location', 'localStorage', 'HTMLElement', 'indexedDB',
  'OVStorage', 'OVDesktop', 'OVApp', '__OVSM__'];

const escape = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));

// The page state's changes of the member, as the page makes them: in place,
// so that what a module holds of the member sees them.
function memberChanges(S) {
  const member = () => { S.member = S.member || {}; return S.member; };
  return {
    restoreMember: (m) => { S.member = m; },
    setSignedIn: (login) => Object.assign(member(), login),
    setSignedOut: (forgetPhone) => {
      const m = member();
      for (const f of forgetPhone ? ['at', 'rt', 'phone'] : ['at', 'rt']) delete m[f];
      return m;
    },
  };
}

// The page state, feedback and start-up modules the account area imports,
// reading the test's `page` and filling `rec`.
function standIns(page, rec) {
  const layers = new Map();
  return {
    'calculator/main-state.js': {
      S: page.S, esc: escape, APP_VERSION: '3.21.7',
      draw: () => { rec.draws += 1; },
      pageReady: () => true,
      snapshotOf: () => ({ log: page.S.log, tpl: page.S.tpl }),
      save: (skipCloud, replace) => { rec.saves.push([skipCloud, replace]); return true; },
      useCloudSoon: () => {},
      ...memberChanges(page.S),
      takeSyncedCollections: (records, templates) => {
        Object.assign(page.S, { log: records, tpl: templates });
        rec.saves.push([true, true]);
      },
    },
    'calculator/main-feedback.js': {
      EX_OV: null,
      ovOpen: (title, body) => { rec.panels.push({ title, body }); page.EX_OV = {}; },
      ovClose: () => { page.EX_OV = null; },
      toast: (text, isError) => { rec.toasts.push([text, Boolean(isError)]); },
      registerLayer: (name, isOpen) => { layers.set(name, isOpen); },
      layerOpen: (name) => Boolean(layers.has(name) && layers.get(name)()),
    },
    'calculator/main-component.js': { offerActions: () => {} },
    'calculator/page-art.js': { BRAND: { mark: '' } },
    'platform/host.js': { waitDesktopBridge: () => Promise.resolve() },
  };
}

// options: origin (the page's), member, view, storage (localStorage entries), globals (page-wide names set or replaced)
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
  const made = new Map();
  // The overlay a panel opens is a live binding of the feedback module.
  let overlay = null;
  const page = {
    S: { view: options.view || 'home', member: options.member || {}, log: [], tpl: [] },
    get EX_OV() { return overlay; },
    set EX_OV(v) {
      overlay = v;
      const feedback = made.get('calculator/main-feedback.js');
      if (feedback && feedback.status !== 'unlinked') feedback.setExport('EX_OV', v);
    },
  };
  const globals = Object.assign({
    window: w, document: w.document, location: w.location, localStorage: storage, HTMLElement: w.HTMLElement,
  }, options.globals || {});
  const before = new Map(GLOBALS.map((k) => [k, Object.getOwnPropertyDescriptor(globalThis, k)]));
  for (const k of GLOBALS) {
    Object.defineProperty(globalThis, k, { configurable: true, enumerable: true, get: () => globals[k], set: (v) => { globals[k] = v; } });
  }
  t.after(() => {
    for (const [k, d] of before) {
      if (d) Object.defineProperty(globalThis, k, d);
      else delete globalThis[k];
    }
    w.close();
  });
  const replace = standIns(page, rec);
  const load = async (name) => {
    const file = 'account/' + name + '.js';
    return (await loadModules(null, [file], { replace, made }))[file];
  };
  return { page, rec, load, window: w };
}

// The modules over a fresh test-mode stand-in serving as their service origin.
async function withStandin(t, options = {}) {
  const { startStandin } = require('../../../service-standin/tests/standin-client');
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
