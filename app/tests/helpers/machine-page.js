'use strict';
// Loads the machine-output page modules as the page does, over the
// WebAssembly engine, in a fresh context per page.
const vm = require('node:vm');
const { loadEngine } = require('./engine-loader.js');
const { loadPageModules } = require('./page-modules.js');

const MODULES = ['manufacturing/postprocessors.js', 'manufacturing/machine-config.js', 'manufacturing/geometry-core.js',
  'manufacturing/sheet-geometry.js', 'manufacturing/manual-workflow.js', 'manufacturing/manufacturing-machine.js',
  'manufacturing/workflows.js', 'manufacturing/nesting-simulate.js'];

// `globals` seeds the page's global object before its modules run.
async function machinePage(modules = MODULES, globals = {}) {
  const Engine = await loadEngine();
  const context = vm.createContext({ FinalizationRegistry, TextDecoder, atob, btoa, ...globals });
  const { createEngine } = require('../../platform/engine-client.js');
  const page = await loadPageModules(context, modules, { replace: { 'platform/engine-client.js': { createEngine, Engine } } });
  // As the page's start-up does, for the modules loaded.
  if (page.attachMachinePaths) page.attachMachinePaths();
  if (page.attachWorkflows) page.attachWorkflows();
  return Object.assign(context, page);
}

module.exports = { machinePage, MODULES };
