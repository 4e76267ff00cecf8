'use strict';
// Every dimension label stands at its own line, through the WebAssembly build
// (what users run), for every component in both units the page offers: read
// back from the markup, each label is nearer its own dimension line than any
// other, and no dimension line runs through any label. The figure's tap
// zones only say which label and line belong together.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');
const { FIGURES, request, inUnit } = require('./helpers/figure-cases.js');
const { dimensionFaults } = require('./helpers/figure-dimensions.js');

const LARGER = [
  ['t1', { t1_n: '24' }], ['e1', { e1_n: '48' }], ['e2', { e2_n: '80' }], ['h1', { h1_n: '20' }],
  ['s1', { s1_n: '36' }], ['r7', { r7_s: '8' }], ['r3', { r3_sheets: '5' }], ['r1', { r1_parts: '6' }],
];
const UNITS = ['cm', 'mm'];

function figureOf(engine, fig, unit) {
  const args = { request: request([fig[0], inUnit(engine, fig, unit)], unit, fig[3]), which: fig[2] || 1 };
  return engine.call('figure', args);
}

const nameOf = (fig, unit) => [fig[0], JSON.stringify(fig[1] || {}), fig[2] || 1, fig[3] || 'MANUAL', unit].join(' ');

test('each dimension label stands nearer its own line than any other, and no dimension line runs through a label', async () => {
  const engine = await loadEngine();
  let dimensions = 0;
  for (const fig of [...FIGURES, ...LARGER]) {
    for (const unit of UNITS) {
      const { svg, zones } = figureOf(engine, fig, unit);
      const found = dimensionFaults(svg, zones);
      assert.deepEqual(found.faults, [], nameOf(fig, unit));
      // Every line in the markup is a dimension the zones name.
      assert.equal(found.lines, found.dimensions, nameOf(fig, unit));
      dimensions += found.dimensions;
    }
  }
  assert.ok(dimensions > 200, `only ${dimensions} dimensions were found`);
});
