// Loads the manufacturing facade, the nesting model and the session over the
// built WebAssembly engine, as the page does.
'use strict';
const { loadSheetFacades } = require('./sheet-facades.js');

async function loadNestingFacades() {
  const { engine } = await loadSheetFacades();
  require('../sheet-manufacturing.js');
  require('../nesting-model.js');
  require('../nesting-session.js');
  return {
    engine,
    mf: globalThis.SheetManufacturing,
    model: globalThis.OVNestingModel,
    sessions: globalThis.OVNestingSession,
  };
}

// A closed w × h rectangle as the source-form DXF a layout stores.
function rectDxf(mf, w, h) {
  const layout = new mf.NestingLayout({ width: 10, height: 10 });
  try {
    globalThis.Engine.call('nesting.addEntities', {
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
