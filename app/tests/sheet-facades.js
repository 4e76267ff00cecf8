// Loads the sheet facades over the built WebAssembly engine, as the page does.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { loadEngine } = require('./engine-loader.js');

async function loadSheetFacades() {
  const engine = await loadEngine();
  globalThis.Engine = engine;
  if (!globalThis.SheetGeometryCore) {
    const core = path.join(__dirname, '..', 'geometry-core.js');
    if (fs.existsSync(core)) require(core);
    if (!globalThis.SheetGeometryCore) globalThis.SheetGeometryCore = Object.freeze({});
  }
  require('../sheet-geometry.js');
  require('../drawing-adapter.js');
  return { engine, paths: globalThis.SheetPathGeometry, adapter: globalThis.SheetDrawingAdapter };
}

module.exports = { loadSheetFacades };
