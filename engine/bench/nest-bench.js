#!/usr/bin/env node
// Automatic nesting benchmark over the duct sets: placed parts, median time
// of three runs, density (placed part area over W × used height) and the time
// ratios 50 -> 200 -> 500, for the WebAssembly build and the native CLI.
// WebAssembly runs as the page runs it: the lanes split over W worker
// threads with an engine each (lane-pool.js), W printed on each line; W=1
// is one engine running every lane.
// Prints only; never asserts.
// usage: node engine/bench/nest-bench.js [counts...] [--runs k] [--workers 1,8]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { loadEngine, CLI } = require('../../app/tests/helpers/engine-loader.js');
const { createLanePool } = require('./lane-pool.js');

const args = require.main === module ? process.argv.slice(2) : [];
const runsAt = args.indexOf('--runs');
const RUNS = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 3;
const workersAt = args.indexOf('--workers');
// As the page: one worker per core, at most eight.
const WORKERS = (workersAt >= 0 ? args.splice(workersAt, 2)[1] : `1,${Math.min(8, os.availableParallelism())}`).split(',').map(Number);
const COUNTS = args.length ? args.map(Number) : [50, 200, 500];
const WIDTH = 1500;
const SHEETS = [['strip', WIDTH, 100000], ['sheet', WIDTH, 3000]];
const GAP = 2;
const TARGET = { parts: 200, ms: 2000 };  // 200 parts within 2 s in WebAssembly, on the page's workers

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function withSheet(text, height) {
  const doc = JSON.parse(text);
  doc.stock = { width: WIDTH, height };
  return JSON.stringify(doc, null, 2);
}

const wasmRun = (pool, text, height) => pool.nest({ text, sheet: [WIDTH, height], options: { gap: GAP } });

function nativeRun(file) {
  const t0 = process.hrtime.bigint();
  const run = spawnSync(CLI, ['nest', file, '--gap', String(GAP)], { encoding: 'utf8', maxBuffer: 1 << 30 });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  return { ms, result: JSON.parse(run.stderr).value };
}

async function main() {
  const engine = await loadEngine();
  const pools = await Promise.all(WORKERS.map((w) => createLanePool(engine, w)));
  const builds = [...WORKERS.map((w, i) => ({ name: `wasm W<=${w}`, pool: pools[i] })), { name: 'native-cli' }];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nest-bench-'));
  try {
    for (const [name, , height] of SHEETS) {
      const times = new Map(builds.map((b) => [b.name, []]));
      for (const n of COUNTS) {
        const text = withSheet(execFileSync(CLI, ['duct-set', String(n)], { encoding: 'utf8', maxBuffer: 1 << 30 }), height);
        const file = path.join(dir, `${name}-${n}.json`);
        fs.writeFileSync(file, text);
        for (const build of builds) {
          const samples = [];
          let result;
          let used = '';
          for (let i = 0; i < RUNS; i++) {
            const r = build.pool ? await wasmRun(build.pool, text, height) : nativeRun(file);
            samples.push(r.ms);
            result = r.result;
            if (build.pool) used = ` (W=${r.workers} of ${r.lanes} lanes)`;
          }
          const ms = median(samples);
          times.get(build.name).push(ms);
          const density = result.usedHeight > 0 ? result.utilization.area / (WIDTH * result.usedHeight) : 0;
          console.log(`${name} ${WIDTH}x${height} n=${n} ${build.name}${used}: placed ${result.placed}/${n}, ` +
            `median ${ms.toFixed(0)} ms of ${RUNS}, density ${density.toFixed(4)}, used height ${result.usedHeight.toFixed(1)} mm`);
        }
      }
      for (const [build, t] of times) {
        const ratios = t.slice(1).map((x, i) => (x / t[i]).toFixed(2));
        console.log(`${name} ${build} time ratios ${COUNTS.join(' -> ')}: ${ratios.join(', ')}`);
      }
      const at = COUNTS.indexOf(TARGET.parts);
      if (at < 0) continue;
      for (const build of builds.filter((b) => b.pool)) {
        const ms = times.get(build.name)[at];
        console.log(`${name} target ${TARGET.parts} parts <= ${TARGET.ms} ms (${build.name}): ` +
          `${ms.toFixed(0)} ms, ratio ${(ms / TARGET.ms).toFixed(2)} (1.00 or less meets it)`);
      }
    }
  } finally {
    await Promise.all(pools.map((p) => p.close()));
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { withSheet, wasmRun, WIDTH, GAP };

if (require.main === module) main().catch((e) => { console.error(e); process.exit(1); });
