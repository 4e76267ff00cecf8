// Loads the manufacturing facade, the nesting model and the session over the
// built WebAssembly engine, as the page does.
'use strict';
const { loadEngine } = require('./engine-loader.js');
const { modulesOverEngine } = require('./page-modules.js');

async function loadNestingFacades() {
  const engine = await loadEngine();
  const m = await modulesOverEngine(['manufacturing/sheet-manufacturing.js', 'manufacturing/nesting-model.js',
    'manufacturing/nesting-session.js']);
  return { engine, mf: m.SheetManufacturing, model: m.OVNestingModel, sessions: m.OVNestingSession };
}

// A closed w × h rectangle as the source-form DXF a layout stores.
function rectDxf(mf, w, h) {
  const layout = new mf.NestingLayout({ width: 10, height: 10 });
  try {
    require('./engine-loader.js').loadedEngine().call('nesting.addEntities', {
      handle: layout.handle,
      entities: [{ type: 'POLYLINE', layer: 'CUT', points: [{ x: 0, y: 0 }, { x: w, y: 0 }, { x: w, y: h }, { x: 0, y: h }],
        closed: true, bulges: [0, 0, 0, 0] }],
    });
    return JSON.parse(layout.serialize()).parts[0].dxf;
  } finally {
    layout.free();
  }
}

module.exports = { loadNestingFacades, rectDxf };
