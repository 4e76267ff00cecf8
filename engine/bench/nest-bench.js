#!/usr/bin/env node
// Automatic nesting benchmark over the duct sets: placed parts, median time
// of three runs, density (placed part area over W × used height) and the time
// ratios 50 -> 200 -> 500, for the WebAssembly build and the native CLI.
// Prints only; never asserts. usage: node engine/bench/nest-bench.js [counts...] [--runs k]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { loadEngine, CLI } = require('../../app/tests/engine-loader.js');

const args = process.argv.slice(2);
const runsAt = args.indexOf('--runs');
const RUNS = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 3;
const COUNTS = args.length ? args.map(Number) : [50, 200, 500];
const WIDTH = 1500;
const SHEETS = [['strip', WIDTH, 100000], ['sheet', WIDTH, 3000]];
const GAP = 2;
const TARGET = { parts: 200, ms: 2000, build: 'wasm' };  // 200 parts within 2 s in WebAssembly

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function withSheet(text, height) {
  const doc = JSON.parse(text);
  doc.stock = { width: WIDTH, height };
  return JSON.stringify(doc, null, 2);
}

function wasmRun(engine, text) {
  const { handle } = engine.call('nesting.deserialize', { text });
  const t0 = process.hrtime.bigint();
  const result = engine.call('nesting.autoNest', { handle, options: { gap: GAP } });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  engine.call('nesting.free', { handle });
  return { ms, result };
}

function nativeRun(file) {
  const t0 = process.hrtime.bigint();
  const run = spawnSync(CLI, ['nest', file, '--gap', String(GAP)], { encoding: 'utf8', maxBuffer: 1 << 30 });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  return { ms, result: JSON.parse(run.stderr).value };
}

async function main() {
  const engine = await loadEngine();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nest-bench-'));
  for (const [name, , height] of SHEETS) {
    const times = { wasm: [], 'native-cli': [] };
    for (const n of COUNTS) {
      const text = withSheet(execFileSync(CLI, ['duct-set', String(n)], { encoding: 'utf8', maxBuffer: 1 << 30 }), height);
      const file = path.join(dir, `${name}-${n}.json`);
      fs.writeFileSync(file, text);
      for (const build of ['wasm', 'native-cli']) {
        const samples = [];
        let result;
        for (let i = 0; i < RUNS; i++) {
          const r = build === 'wasm' ? wasmRun(engine, text) : nativeRun(file);
          samples.push(r.ms);
          result = r.result;
        }
        const ms = median(samples);
        times[build].push(ms);
        const density = result.usedHeight > 0 ? result.utilization.area / (WIDTH * result.usedHeight) : 0;
        console.log(`${name} ${WIDTH}x${height} n=${n} ${build}: placed ${result.placed}/${n}, ` +
          `median ${ms.toFixed(0)} ms of ${RUNS}, density ${density.toFixed(4)}, used height ${result.usedHeight.toFixed(1)} mm`);
      }
    }
    for (const build of ['wasm', 'native-cli']) {
      const t = times[build];
      const ratios = t.slice(1).map((x, i) => (x / t[i]).toFixed(2));
      console.log(`${name} ${build} time ratios ${COUNTS.join(' -> ')}: ${ratios.join(', ')}`);
    }
    const at = COUNTS.indexOf(TARGET.parts);
    if (at >= 0) {
      const ms = times[TARGET.build][at];
      console.log(`${name} target ${TARGET.parts} parts <= ${TARGET.ms} ms (${TARGET.build}): ` +
        `${ms.toFixed(0)} ms, ratio ${(ms / TARGET.ms).toFixed(2)} (1.00 or less meets it)`);
    }
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
