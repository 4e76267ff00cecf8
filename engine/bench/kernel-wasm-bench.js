#!/usr/bin/env node
// Times the kernel developments that run on every redraw in the
// WebAssembly build: the kernel alone (repeated inside the engine) and the
// whole boundary call with its JSON answer. Prints ms per call and the
// share of one 16 ms animation frame.
'use strict';
const { msPer } = require('./ms-per.js');
const path = require('node:path');
const { loadEngine } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'helpers', 'engine-loader.js'));

const FRAME_MS = 16;

const CASES = [
  {
    name: 'sqPieces 8 pieces, 36 divisions',
    what: 'sqPieces',
    entry: 'kernel.sqPieces',
    args: { x0: -300, x1: 300, W: 450, H: 280, r: 160, n: 36, parts: 8, aSq: 1, aRd: 1, lap: 1, mark: { d: 0.9, ang: 10 } },
  },
  {
    name: 'full tee piece (eccentric, 24 parts, rolled edge)',
    what: 'teePiece',
    entry: 'kernel.teePiece',
    args: { kind: 'ecc', model: { Cm: 450, Cb: 200, n: 24, e: 20 }, piece: { C: 200, L: 80, lap: 4 } },
  },
];


function line(label, ms) {
  return `  ${label.padEnd(28)} ${ms.toFixed(4).padStart(9)} ms   ${(ms / FRAME_MS).toFixed(4)} of a frame`;
}

(async () => {
  const engine = await loadEngine();
  for (const c of CASES) {
    const inner = 50;
    for (let i = 0; i < 5; i++) engine.call('kernel.repeat', { what: c.what, reps: inner, args: c.args });
    const kernelMs = msPer(() => engine.call('kernel.repeat', { what: c.what, reps: inner, args: c.args })) / inner;
    const boundaryMs = msPer(() => engine.call(c.entry, c.args));
    console.log(c.name);
    console.log(line('kernel in WebAssembly', kernelMs));
    console.log(line('with JSON answer', boundaryMs));
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
