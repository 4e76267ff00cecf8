#!/usr/bin/env node
// Times the rolled views as the page asks for them during a roll or a drag:
// one figure call at tau 0.5 and at 1 (the run comes from the engine's memo),
// the markup size, and the time against one 16 ms animation frame.
'use strict';
const path = require('node:path');
const { loadEngine } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'helpers', 'engine-loader.js'));

const FRAME_MS = 16;
const ROUNDS = 20;

// Defaults and the pages' largest counts.
const CASES = [
  ['r1 defaults', { k: 'r1' }],
  ['r2 defaults', { k: 'r2' }],
  ['r3 defaults', { k: 'r3' }],
  ['r5 defaults', { k: 'r5' }],
  ['r7 defaults', { k: 'r7' }],
  ['r7 2000 gores', { k: 'r7', vals: { r7_g: '2000' } }],
  ['t1 defaults', { k: 't1' }],
  ['t1 at tau 0.98', { k: 't1' }, [0.98]],
  ['t2 defaults', { k: 't2' }],
  ['t3 defaults', { k: 't3' }],
  ['s1 defaults', { k: 's1' }],
  ['s1 8 pieces x 36', { k: 's1', vals: { s1_parts: '8', s1_n: '36' } }],
  ['s2 defaults', { k: 's2' }],
  ['h1 defaults', { k: 'h1' }],
  ['h1 2000 gores', { k: 'h1', vals: { h1_15_N: '2000' } }],
  ['e1 defaults', { k: 'e1' }],
  ['e1 whole set', { k: 'e1', vals: { e1_view: '整套' } }],
  ['e1 500 pages', { k: 'e1', vals: { e1_view: '整套', e1_12_P: '500' } }],
  ['e2 defaults', { k: 'e2' }],
  ['e3 heart', { k: 'e3', vals: { e3_mode: 'link' } }],
  ['e4 heart', { k: 'e4', vals: { e4_mode: 'heart' } }],
  ['e5 edge', { k: 'e5' }],
  ['v1 defaults', { k: 'v1' }],
  ['v1 flange', { k: 'v1', vals: { v1_mode: 'fl' } }],
  ['v1 120 sectors', { k: 'v1', vals: { v1_mode: 'fl', v1_fn: '120', v1_flap: '0.1' } }],
  ['v4 defaults', { k: 'v4' }],
  ['v5 defaults', { k: 'v5' }],
];

function timeCall(engine, args) {
  engine.call('figure', args);  // warm the run memo
  const t0 = process.hrtime.bigint();
  let svg = '';
  for (let i = 0; i < ROUNDS; i++) svg = engine.call('figure', args).svg;
  return { ms: Number(process.hrtime.bigint() - t0) / 1e6 / ROUNDS, kb: Buffer.byteLength(svg) / 1024 };
}

(async () => {
  const engine = await loadEngine();
  console.log('case'.padEnd(22), 'tau', 'ms'.padStart(8), 'KB'.padStart(8), 'ratio to 16 ms'.padStart(16));
  for (const [name, request, taus = [0.5, 1]] of CASES)
    for (const tau of taus) {
      try {
        const { ms, kb } = timeCall(engine, { request, tau, view: { yaw: -0.62, el: 0.3 } });
        console.log(name.padEnd(22), String(tau).padEnd(3), ms.toFixed(2).padStart(8), kb.toFixed(1).padStart(8),
          (ms / FRAME_MS).toFixed(3).padStart(16));
      } catch (e) {
        console.log(name.padEnd(22), String(tau).padEnd(3), `refused: ${e.message}`);
      }
    }
})();
