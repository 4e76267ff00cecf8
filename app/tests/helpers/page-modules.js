// Loads page modules (ES modules under app/) into a given vm context, a fresh
// instance of every module per load, so each test page has its own state.
// `replace` swaps whole modules for stand-ins: { 'platform/app-store.js': { OVAppStore } }.
// Needs node's --experimental-vm-modules (set by make test-node).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { pathToFileURL } = require('node:url');

const APP = path.join(__dirname, '..', '..');

function appPath(file) {
  return path.relative(APP, path.resolve(APP, file)).split(path.sep).join('/');
}

// `context` null: node's own realm. `made`: a registry shared between loads.
async function loadModules(context, files, { replace = {}, made = new Map() } = {}) {
  if (typeof vm.SourceTextModule !== 'function') throw new Error('run node with --experimental-vm-modules');
  const where = context ? { context } : {};
  const moduleOf = (rel) => {
    if (made.has(rel)) return made.get(rel);
    let mod;
    if (Object.hasOwn(replace, rel)) {
      const value = replace[rel];
      mod = new vm.SyntheticModule(Object.keys(value), function init() {
        for (const [k, v] of Object.entries(value)) this.setExport(k, v);
      }, { ...where, identifier: rel });
    } else {
      const text = fs.readFileSync(path.join(APP, rel), 'utf8');
      const url = pathToFileURL(path.join(APP, rel)).href;
      mod = new vm.SourceTextModule(text, { ...where, identifier: path.join(APP, rel), initializeImportMeta: (meta) => { meta.url = url; } });
    }
    made.set(rel, mod);
    return mod;
  };
  const link = (specifier, referencing) => {
    if (!specifier.startsWith('.')) throw new Error('page modules import only page modules: ' + specifier);
    const from = path.dirname(path.relative(APP, referencing.identifier));
    return moduleOf(appPath(path.join(from, specifier)));
  };
  for (const file of files) {
    const mod = moduleOf(appPath(file));
    if (mod.status === 'unlinked') await mod.link(link);
    if (mod.status !== 'evaluated') await mod.evaluate();
  }
  // Every module loaded, the given ones and what they import.
  const namespaces = {};
  for (const [rel, mod] of made) namespaces[rel] = mod.namespace;
  return namespaces;
}

// One object holding every export of the given modules and their imports.
async function loadPageModules(context, files, options) {
  const all = await loadModules(context, files, options);
  return Object.assign({}, ...Object.values(all));
}

// Page modules in node's own realm over the built WebAssembly engine, one
// instance of each per test process, as the page has them.
const shared = new Map();
async function modulesOverEngine(files) {
  const { loadEngine } = require('./engine-loader.js');
  const engine = await loadEngine();
  const { createEngine } = require('../../platform/engine-client.js');
  return loadPageModules(null, files, { replace: { 'platform/engine-client.js': { createEngine, Engine: engine } }, made: shared });
}

// Every page script under app/ (not the tests, not the built engine), app-relative, sorted.
function pageScripts(rel = '') {
  const found = [];
  for (const name of fs.readdirSync(path.join(APP, rel)).sort()) {
    const r = rel ? rel + '/' + name : name;
    if (r === 'tests' || r === 'engine') continue;
    if (fs.statSync(path.join(APP, r)).isDirectory()) found.push(...pageScripts(r));
    else if (name.endsWith('.js')) found.push(r);
  }
  return found;
}

module.exports = { loadModules, loadPageModules, modulesOverEngine, pageScripts, APP };
