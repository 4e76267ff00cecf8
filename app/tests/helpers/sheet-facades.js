// Loads the sheet facades over the built WebAssembly engine, as the page does.
'use strict';
const { loadEngine } = require('./engine-loader.js');
const { modulesOverEngine } = require('./page-modules.js');

async function loadSheetFacades() {
  const engine = await loadEngine();
  const m = await modulesOverEngine(['manufacturing/sheet-geometry.js', 'figures/drawing-adapter.js']);
  return { engine, paths: m.SheetPathGeometry, adapter: m.SheetDrawingAdapter };
}

module.exports = { loadSheetFacades };
