'use strict';
// Runs the machine-output page modules as the page does, in load order, over
// the WebAssembly engine.
const vm = require('node:vm');
const fs = require('node:fs');
const path = require('node:path');
const { loadEngine } = require('./engine-loader.js');

const MODULES = ['postprocessors.js', 'machine-config.js', 'geometry-core.js', 'sheet-geometry.js', 'manual-workflow.js',
  'manufacturing-machine.js', 'workflows.js', 'nesting-simulate.js'];

// `globals` seeds the page before its scripts run (a manufacturing object, say).
async function machinePage(modules = MODULES, globals = {}) {
  const Engine = await loadEngine();
  const context = vm.createContext({ Engine, FinalizationRegistry, TextDecoder, atob, ...globals });
  context.globalThis = context;
  for (const file of modules) {
    const full = path.join(__dirname, '..', file);
    if (fs.existsSync(full)) vm.runInContext(fs.readFileSync(full, 'utf8'), context, { filename: file });
  }
  return context;
}

module.exports = { machinePage, MODULES };
