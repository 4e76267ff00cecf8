#!/usr/bin/env node
// Machine output in the WebAssembly build: machine paths and the program of
// the 200-part duct set nested on a strip (kerf 0.2, open cuts kept on their
// centre line), and one playback frame (legAt through the page facade) on a
// 20,000-segment run. Prints ms per call and each ratio to its target.
'use strict';
const { msPer } = require('./ms-per.js');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const { machinePage } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'helpers', 'machine-page.js'));
const { CLI } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'helpers', 'engine-loader.js'));

const FRAME_MS = 16;
const PROGRAM_MS = 300;
const MACHINE_PATHS_MS = 150;
const DUCT_PARTS = 200;
const DUCT_CONFIG = { kerf: 0.2, openPathPolicy: 'centerline', startCorner: 'bottom-left' };

// The duct set as the CLI nests it, as project file text.
function nestedDuctSet(parts) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'machine-bench-'));
  try {
    const file = path.join(dir, 'set.json');
    const set = JSON.parse(execFileSync(CLI, ['duct-set', String(parts)], { encoding: 'utf8', maxBuffer: 1 << 30 }));
    set.stock = { width: 1500, height: 100000 };
    fs.writeFileSync(file, JSON.stringify(set));
    return execFileSync(CLI, ['nest', file, '--gap', '2'], { encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore'] });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function report(name, ms, target) {
  console.log(`${name}: ${ms.toFixed(1)} ms, target ${target} ms, ratio ${(ms / target).toFixed(2)}`);
}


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

async function main() {
  const page = await machinePage();
  const layout = sheetOfParts();
  const program = msPer(() => page.Engine.call('machine.machineProgram', { layout, config: { kerf: 1.5, startCorner: 'bottom-left' } }), 2000);
  console.log(`machinePaths + program, 200 rectangles, kerf 1.5: ${program.toFixed(1)} ms`);
  const project = nestedDuctSet(DUCT_PARTS);
  const duct = { project, config: DUCT_CONFIG };
  report(`program, duct set ${DUCT_PARTS}, kerf 0.2`, msPer(() => page.Engine.call('machine.machineProgram', duct), 2000), PROGRAM_MS);
  report(`machinePaths, duct set ${DUCT_PARTS}, kerf 0.2`, msPer(() => page.Engine.call('machine.machinePaths', duct), 2000), MACHINE_PATHS_MS);
  // The same layout held in the engine, as the workspace holds it: nothing
  // of the layout crosses the boundary or is read again.
  const handle = page.Engine.call('nesting.deserialize', { text: project }).handle;
  const held = { handle, config: DUCT_CONFIG };
  report(`program, duct set ${DUCT_PARTS} held by handle`, msPer(() => page.Engine.call('machine.machineProgram', held), 2000), PROGRAM_MS);
  report(`machinePaths, duct set ${DUCT_PARTS} held by handle`, msPer(() => page.Engine.call('machine.machinePaths', held), 2000), MACHINE_PATHS_MS);
  page.Engine.call('nesting.free', { handle });
  const run = page.OVNestingSimulate.buildRun({ paths: longRunPaths(), stock: { minX: -5, minY: -5, maxX: 1000, maxY: 5 } });
  const frame = msPer((i) => page.OVNestingSimulate.legAt(run, (i * 0.37) % run.total));
  console.log(`legAt, 20000 segments: ${frame.toFixed(4)} ms = ${(frame / FRAME_MS).toFixed(4)} of a ${FRAME_MS} ms frame (target <= 0.5 ms)`);
}

module.exports = { nestedDuctSet, MACHINE_PATHS_MS, DUCT_CONFIG, DUCT_PARTS };

if (require.main === module) main();
