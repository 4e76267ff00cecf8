#!/usr/bin/env node
// DXF reading rates on seeded ~16 MB and ~100 MB drawings: the native reader
// (Google Benchmark), the reader inside WebAssembly, the page path by handle
// (bytes in, the document kept in the engine, its summary out), the CLI's
// read-dxf as a whole process (its answer written to /dev/null) and ezdxf on
// the same file. Prints
// MB/s and the ratio to each target; never fails on a slow result.
// Usage: node --experimental-vm-modules engine/bench/dxf-read-bench.js
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { benchFile } = require('./dxf-bench-data.js');
const { loadEngine, ROOT, CLI } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'helpers', 'engine-loader.js'));
const { modulesOverEngine } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'helpers', 'page-modules.js'));

const DIR = path.join(ROOT, 'build', 'bench');
const SIZES_MB = [16, 100];
const NATIVE_TARGET = 100; // MB/s
const WASM_TARGET = 50; // MB/s
const CLI_TARGET = 100; // MB/s, start to exit
const EZDXF_MB = 16; // ezdxf reads only the smaller file (about 4 MB/s)

const mbps = (bytes, ms) => bytes / 1e6 / (ms / 1000);
const show = (label, rate, target) =>
  console.log(`  ${label.padEnd(34)} ${rate.toFixed(1).padStart(7)} MB/s` + (target ? `   ${(rate / target).toFixed(2)} of ${target} MB/s` : ''));

function best(fn, runs) {
  let ms = Infinity;
  for (let i = 0; i < runs; i += 1) {
    const t = process.hrtime.bigint();
    fn();
    ms = Math.min(ms, Number(process.hrtime.bigint() - t) / 1e6);
  }
  return ms;
}

function nativeRates(files) {
  const bench = path.join(ROOT, 'build', 'bin', 'engine_bench');
  const out = execFileSync(bench, ['--benchmark_filter=DxfRead', '--benchmark_format=json'], {
    env: { ...process.env, SM_DXF_BENCH_FILES: files.join(':') }, encoding: 'utf8', maxBuffer: 16 << 20,
  });
  return JSON.parse(out).benchmarks.map((b) => b.bytes_per_second / 1e6);
}

function cliMs(file) {
  const sink = fs.openSync('/dev/null', 'w');
  try {
    return best(() => {
      const run = spawnSync(CLI, ['read-dxf', file], { stdio: ['ignore', sink, 'inherit'] });
      if (run.status !== 0) throw new Error(`read-dxf exited ${run.status}`);
    }, 3);
  } finally {
    fs.closeSync(sink);
  }
}

function ezdxfRate(file) {
  const script = 'import sys,time,ezdxf\nt=time.perf_counter()\nezdxf.readfile(sys.argv[1])\nprint(time.perf_counter()-t)';
  const seconds = Number(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
  return fs.statSync(file).size / 1e6 / seconds;
}

(async () => {
  const files = SIZES_MB.map((mb) => benchFile(DIR, mb));
  const native = nativeRates(files);
  const engine = await loadEngine();
  const modules = await modulesOverEngine(['manufacturing/dxf-drawing.js']);
  // As the page's DXF users open a drawing: bytes in, the summary read, the handle freed.
  const heldDrawing = (bytes) => modules.withDxfDrawing(bytes, (d) => d.entityCount);
  for (const [i, file] of files.entries()) {
    const bytes = fs.readFileSync(file);
    const text = bytes.toString('utf8');
    console.log(`${path.basename(file)} (${(bytes.length / 1e6).toFixed(1)} MB)`);
    show('native parseDxfR12', native[i], NATIVE_TARGET);
    const reps = 4;
    const repeatMs = best(() => engine.call('sheet.dxfReadRepeat', { text, reps }), 2);
    const onceMs = best(() => engine.call('sheet.dxfReadRepeat', { text, reps: 1 }), 2);
    show('WebAssembly parseDxfR12', mbps(bytes.length * (reps - 1), repeatMs - onceMs), WASM_TARGET);
    show('CLI read-dxf whole process', mbps(bytes.length, cliMs(file)), CLI_TARGET);
    show('page path by handle (bytes in, counts)', mbps(bytes.length, best(() => heldDrawing(bytes), 2)), WASM_TARGET);
    if (bytes.length < (EZDXF_MB + 1) * 1e6) show('ezdxf readfile', ezdxfRate(file));
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
