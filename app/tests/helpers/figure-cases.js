'use strict';
// The figures every drawing test walks: each component at its defaults, its
// modes and views, and its second figure where it has one.
const FIGURES = [
  ['t1'], ['t1', { t1_mode: 'ecc' }], ['t2'], ['t3'], ['t3', { t3_view: '平面椭圆孔' }],
  ['r1'], ['r1', { r1_parts: '3' }], ['r2'], ['r2', { r2_parts: '4' }], ['r3'], ['r3', { r3_sheets: '2' }], ['r5'], ['r7'],
  ['s1'], ['s1', {}, 2], ['s1', {}, 1, 'AUTO'], ['s2'], ['s2', {}, 2],
  ['e1'], ['e1', { e1_view: '整套' }], ['e2'], ['e2', { e2_view: '整套' }], ['e3'], ['e3', { e3_mode: 'link' }], ['e4'], ['e5'],
  ['h1'], ['h1', { h1_view: '下料页' }], ['h2'],
  ['v1'], ['v1', {}, 1, 'AUTO'], ['v1', { v1_mode: 'fl' }], ['v4'], ['v4', { v4_mode: 'sock' }], ['v4', { v4_mode: 'cap' }],
  ['v5'], ['v5', { v5_ends: '切' }], ['v6'], ['v7'],
];

function request([k, vals = {}], unit, machining = 'MANUAL') {
  return { k, vals, unit, machining };
}

// v1 fl refuses its own millimetre defaults (a 25 mm lap on a small ring):
// its centimetre defaults are converted as a unit switch would.
function inUnit(engine, [k, vals = {}], unit) {
  if (unit === 'cm' || !(k === 'v1' && vals.v1_mode === 'fl')) return vals;
  const shown = engine.call('fields', { k, unit: 'cm', vals }).fields;
  const all = Object.fromEntries(shown.map((f) => [f.id, vals[f.id] ?? f.defText]));
  return engine.call('convertUnit', { vals: all, from: 0, to: 1 }).vals;
}

module.exports = { FIGURES, request, inUnit };
