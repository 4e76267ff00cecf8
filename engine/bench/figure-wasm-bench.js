#!/usr/bin/env node
// Times a page refresh in the WebAssembly build: the run alone (the `run`
// entry), the figure drawn from the memo (a repeat of the same request), their
// sum, the markup size, and the ratio of the sum to the 2 ms goal.
'use strict';
const { msPer } = require('./ms-per.js');
const path = require('node:path');
const { loadEngine } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'engine-loader.js'));

const GOAL_MS = 2;

const DEFAULTS = ['t1', 't2', 't3', 'r1', 'r2', 'r3', 'r5', 'r7', 's1', 's2', 'e1', 'e2', 'e3', 'e4', 'e5', 'h1', 'h2',
  'v1', 'v4', 'v5', 'v6', 'v7'].map((k) => ({ name: `${k} defaults`, request: { k, vals: {} } }));

// The pages' largest counts.
const LARGEST = [
  { name: 'h1 2000 gores, cut page', request: { k: 'h1', vals: { h1_15_N: '2000', h1_view: '下料页' } } },
  { name: 'e1 500 pages, whole set', request: { k: 'e1', vals: { e1_12_P: '500', e1_view: '整套' } } },
  { name: 'r7 200 rings', request: { k: 'r7', vals: { r7_s: '200' } } },
  { name: 'v1 120 sectors', request: { k: 'v1', vals: { v1_mode: 'fl', v1_fn: '120', v1_flap: '0' } } },
  { name: 's1 8 pieces, 36 parts', request: { k: 's1', vals: { s1_parts: '8', s1_n: '36' } } },
];


(async () => {
  const engine = await loadEngine();
  console.log(`${'case'.padEnd(30)} ${'run ms'.padStart(8)} ${'figure ms'.padStart(10)} ${'sum'.padStart(8)} ${'KB'.padStart(7)} ${'÷ 2 ms'.padStart(7)}`);
  for (const c of [...DEFAULTS, ...LARGEST]) {
    const args = { request: c.request };
    let svg;
    try {
      svg = engine.call('figure', args).svg;  // fills the memo
    } catch (e) {
      console.log(`${c.name.padEnd(30)} refused: ${e.message}`);
      continue;
    }
    const runMs = msPer(() => engine.call('run', c.request));
    const figMs = msPer(() => engine.call('figure', args));
    const sum = runMs + figMs;
    console.log(`${c.name.padEnd(30)} ${runMs.toFixed(3).padStart(8)} ${figMs.toFixed(3).padStart(10)} ${sum.toFixed(3).padStart(8)} ${(svg.length / 1024).toFixed(1).padStart(7)} ${(sum / GOAL_MS).toFixed(2).padStart(7)}`);
  }
})();
