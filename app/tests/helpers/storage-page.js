// One page's storage modules (manufacturing store, bridge module) in a fresh
// context over a given IndexedDB factory, plus small database helpers.
'use strict';
const vm = require('node:vm');
const { IDBFactory } = require('fake-indexeddb');

const { loadPageModules } = require('./page-modules.js');

// options: indexedDB (shared between pages), snapshot (what OVAppStore.read
// answers), Engine, SheetManufacturing, console.
async function loadPage(options = {}) {
  const warnings = [];
  const sandbox = {
    indexedDB: options.indexedDB,
    crypto: globalThis.crypto,
    setTimeout, clearTimeout, AbortController, fetch: (...a) => fetch(...a),
    console: { warn: (...a) => warnings.push(a), log() {}, error() {} },
    localStorage: options.localStorage,
  };
  sandbox.window = sandbox;
  vm.createContext(sandbox);
  const OVAppStore = { read: () => (options.snapshot === undefined ? null : options.snapshot) };
  const mf = options.SheetManufacturing;
  const page = await loadPageModules(sandbox, ['platform/manufacturing-store.js', 'assets/index-CxYT3zTL.js'], {
    replace: { 'platform/app-store.js': { OVAppStore }, 'platform/engine-client.js': { Engine: options.Engine } },
  });
  // The page hands the store its layout reader when it starts;
  // a stand-in may get its reader later.
  if (mf) {
    page.OVManufacturingStore.useLayoutReader((data) => {
      const reader = mf.NestingLayout && mf.NestingLayout.deserialize;
      return typeof reader === 'function' ? reader.call(mf.NestingLayout, data) : null;
    });
  }
  Object.assign(sandbox, page);
  return { win: sandbox, storage: sandbox.OVStorage, warnings };
}

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

// Direct access for checks and for planting stored data, as another program would.
async function withDb(factory, fn, { version, upgrade } = {}) {
  const open = version ? factory.open('orvane-sheetmetal', version) : factory.open('orvane-sheetmetal');
  if (upgrade) open.onupgradeneeded = () => upgrade(open.result);
  const db = await request(open);
  try {
    return await fn(db);
  } finally {
    db.close();
  }
}

async function getAll(factory, store) {
  return withDb(factory, (db) => request(db.transaction(store).objectStore(store).getAll()));
}

async function put(factory, store, value) {
  return withDb(factory, async (db) => {
    const tx = db.transaction(store, 'readwrite');
    tx.objectStore(store).put(value);
    await new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onabort = () => reject(tx.error); });
  });
}

// A deep copy into this realm, so assert.deepEqual compares content only.
const plain = (v) => JSON.parse(JSON.stringify(v));

module.exports = { loadPage, newFactory: () => new IDBFactory(), getAll, put, withDb, request, plain };
