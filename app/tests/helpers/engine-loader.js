// Loads the built WebAssembly engine under Node through the page's own facade.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { createEngine } = require('../../platform/engine-client.js');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const ENGINE_DIR = path.join(ROOT, 'app', 'engine');
const CLI = path.join(ROOT, 'build', 'bin', 'sheetmetal-cli');

let cached = null;
let loaded = null;

// Node 20 cannot fetch() a file path, so the module gets the bytes directly.
async function loadEngine() {
  if (!cached) {
    const factory = require(path.join(ENGINE_DIR, 'engine.js'));
    const engine = createEngine(factory, { wasmBinary: fs.readFileSync(path.join(ENGINE_DIR, 'engine.wasm')) });
    cached = engine.ready.then(() => { loaded = engine; return engine; });
  }
  return cached;
}

// The same boundary call through the native build's command-line front end.
function callNative(entry, args) {
  const out = execFileSync(CLI, ['call', entry, JSON.stringify(args === undefined ? {} : args)], {
    encoding: 'utf8', maxBuffer: 256 * 1024 * 1024,
  });
  const answer = JSON.parse(out);
  if (!answer.ok) throw new Error(answer.message);
  return answer.value;
}

// The engine once loadEngine has settled.
const loadedEngine = () => loaded;

module.exports = { loadEngine, loadedEngine, callNative, ROOT, CLI };
