#!/usr/bin/env node
// A keystroke's refresh in the WebAssembly build, as the page does it: a fresh
// `run` for its views, then every shown figure (the second too where there is
// one). Each keystroke's values differ from the last, so no run is reused
// across keystrokes. Prints ms per keystroke and the ratio to its target:
// 2 ms for every component at its defaults, 16 ms at the pages' largest counts.
// Usage: node engine/bench/refresh-wasm-bench.js   (after make wasm)
'use strict';
const { msPer } = require('./ms-per.js');
const path = require('node:path');
const { loadEngine } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'helpers', 'engine-loader.js'));

const DEFAULTS_MS = 2;
const LARGEST_MS = 16;

// The pages' largest counts.
const LARGEST = [
  { name: 'h1 2000 gores, cut page', request: { k: 'h1', vals: { h1_15_N: '2000', h1_view: '下料页' } } },
  { name: 'e1 500 pages, whole set', request: { k: 'e1', vals: { e1_12_P: '500', e1_view: '整套' } } },
  { name: 'r7 200 rings', request: { k: 'r7', vals: { r7_s: '200' } } },
  { name: 'v1 120 sectors', request: { k: 'v1', vals: { v1_mode: 'fl', v1_fn: '120', v1_flap: '0' } } },
  { name: 's1 8 pieces, 36 parts', request: { k: 's1', vals: { s1_parts: '8', s1_n: '36' } } },
];

// One keystroke: the run the page's views read, then its figures. `stroke`
// makes the values new, as typing does.
function keystroke(engine, request, stroke) {
  const typed = { ...request, vals: { ...request.vals, _stroke: String(stroke) } };
  const out = engine.call('run', { ...typed, view: true });
  if (out.err) return 0;
  // As the page asks: zone segments as numbers and the markup as text beside the answer.
  const figure = (which) =>
    engine.callNumbers('figure', { request: typed, which, tau: 0, segNumbers: true, svgApart: true }).text.length;
  let bytes = figure(1);
  if (out.fig2) bytes += figure(2);
  return bytes;
}

async function main() {
  const engine = await loadEngine();
  const ready = engine.call('catalogue', {}).pages.filter((p) => p.ready);
  const cases = [
    ...ready.map((p) => ({ name: `${p.k} defaults`, request: { k: p.k, vals: {} }, target: DEFAULTS_MS })),
    ...LARGEST.map((c) => ({ ...c, target: LARGEST_MS })),
  ];
  // WebAssembly is first run by a quick compiler and recompiled in the
  // background: every case is typed for a while first, so the figures are
  // those of a page that has been up a few seconds.
  for (let round = 0; round < 2; round++) {
    for (const c of cases) {
      try {
        msPer((i) => keystroke(engine, c.request, 1e6 + i), 100);
      } catch (e) {
        // refused cases are reported below
      }
    }
  }
  console.log(`${'case'.padEnd(30)} ${'ms'.padStart(8)} ${'KB'.padStart(8)} ${'target'.padStart(7)} ${'ratio'.padStart(6)}`);
  const over = [];
  for (const c of cases) {
    let bytes;
    try {
      bytes = keystroke(engine, c.request, -1);
    } catch (e) {
      console.log(`${c.name.padEnd(30)} refused: ${e.message}`);
      continue;
    }
    const ms = msPer((i) => keystroke(engine, c.request, i));
    const ratio = ms / c.target;
    if (ratio > 1) over.push(c.name);
    console.log(`${c.name.padEnd(30)} ${ms.toFixed(3).padStart(8)} ${(bytes / 1024).toFixed(1).padStart(8)} ${String(c.target).padStart(7)} ${ratio.toFixed(2).padStart(6)}`);
  }
  console.log(over.length ? `over target: ${over.join(', ')}` : 'every case within its target');
}

module.exports = { keystroke, LARGEST, LARGEST_MS };

if (require.main === module) main();
