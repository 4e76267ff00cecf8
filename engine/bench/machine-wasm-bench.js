#!/usr/bin/env node
// Machine output in the WebAssembly build: machine paths and the program of
// 200 parts at kerf 1.5, and one playback frame (legAt through the page
// facade) on a 20,000-segment run. Prints ms per call and legAt's share of a
// 16 ms frame.
'use strict';
const { msPer } = require('./ms-per.js');
const path = require('node:path');
const { machinePage } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'machine-page.js'));

const FRAME_MS = 16;


function sheetOfParts() {
  const parts = [];
  for (let i = 0; i < 200; i++) {
    const x = 10 + (i % 20) * 80, y = 10 + Math.floor(i / 20) * 80;
    parts.push({ id: `p${i}`, entities: [
      { type: 'POLYLINE', layer: 'CUT', closed: true, points: [{ x, y }, { x: x + 60, y }, { x: x + 60, y: y + 40 }, { x, y: y + 40 }] },
      { type: 'CIRCLE', layer: 'CUT', points: [{ x: x + 30, y: y + 20 }], x: x + 30, y: y + 20, r: 8 },
    ] });
  }
  return { stock: { width: 1700, height: 1700 }, parts };
}

function longRunPaths() {
  const paths = [];
  for (let p = 0; p < 100; p++) {
    const segments = [];
    for (let i = 0; i < 200; i++) {
      const a0 = (i * 2 * Math.PI) / 200, a1 = ((i + 1) * 2 * Math.PI) / 200;
      segments.push({ start: { x: p * 10 + 4 * Math.cos(a0), y: 4 * Math.sin(a0) }, end: { x: p * 10 + 4 * Math.cos(a1), y: 4 * Math.sin(a1) } });
    }
    paths.push({ partId: null, layer: 'CUT', segments });
  }
  return paths;
}

(async () => {
  const page = await machinePage();
  const layout = sheetOfParts();
  const program = msPer(() => page.Engine.call('machine.machineProgram', { layout, config: { kerf: 1.5, startCorner: 'bottom-left' } }), 2000);
  console.log(`machinePaths + program, 200 parts, kerf 1.5: ${program.toFixed(1)} ms`);
  const run = page.OVNestingSimulate.buildRun({ paths: longRunPaths(), stock: { minX: -5, minY: -5, maxX: 1000, maxY: 5 } });
  const frame = msPer((i) => page.OVNestingSimulate.legAt(run, (i * 0.37) % run.total));
  console.log(`legAt, 20000 segments: ${frame.toFixed(4)} ms = ${(frame / FRAME_MS).toFixed(4)} of a ${FRAME_MS} ms frame (target <= 0.5 ms)`);
})();
