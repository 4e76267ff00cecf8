#!/usr/bin/env node
// Automatic nesting over the benchmark sets, native CLI and WebAssembly side
// by side: time min/median/max, density (part area over W × used length),
// used length, ratio to the published record (strip-packing instances) and
// ratio to the time target, and processor time beside the wall clock (a loaded
// machine stretches the one more than the other). Native times include the
// command line reading and writing the project file (most of a duct-set 500's
// native time: its file is 15 MB); WebAssembly times are the nesting call
// alone, and the first call in the process is slower while the engine's code
// is still being compiled. WebAssembly runs as the page runs it: the
// request's lanes split over W worker threads, each with its own engine
// (lane-pool.js), timed from the lane-count question to the winner picked;
// W is printed on each line, and W=1 is one engine running every lane.
// Every native layout goes
// through the outside check. Prints only; never asserts.
// Then the growth of one pass over mixed sets of 50 to 1,000 parts, natively,
// with the exponent between neighbouring sizes (target: about 1.5 or less).
// Where the yardstick is built (make yardstick: libnest2d, OpenMP on every
// core unless OMP_NUM_THREADS says otherwise), its time, used length and
// outside check are printed beside ours, and how much shorter ours is
// (goal: 5 % or more on every set).
// usage: node engine/bench/nest-sets-bench.js [--runs k] [--esicup DIR] [--only name,...] [--threads t]
//        [--growth-only] [--no-growth] [--workers 1,8]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { loadEngine, CLI, ROOT } = require('../../app/tests/helpers/engine-loader.js');
const { createLanePool } = require('./lane-pool.js');

const argv = process.argv.slice(2);
function option(name, fallback) {
  const at = argv.indexOf(name);
  return at >= 0 ? argv[at + 1] : fallback;
}
const RUNS = Number(option('--runs', 3));
const ESICUP = option('--esicup', path.resolve(ROOT, '..', 'shared', 'bench-data', 'esicup'));
const ONLY = option('--only', '');
// Native threads: the command line's own default (the machine's cores, up to 8) unless given.
const THREADS = option('--threads', '');
const GROWTH_ONLY = argv.includes('--growth-only');
const NO_GROWTH = argv.includes('--no-growth');
// As the page: one worker per core, at most eight.
const WORKERS = option('--workers', `1,${Math.min(8, os.availableParallelism())}`).split(',').map(Number);
const GROWTH_SIZES = [50, 100, 200, 500, 1000];
const CHECK = path.join(ROOT, 'engine', 'tests', 'outside', 'check_layout.py');
const YARDSTICK = path.join(ROOT, 'build', 'bin', 'nest_yardstick');

// Time targets in ms: WebAssembly as the page runs it, natively where named.
const TARGETS = {
  mixed200: { wasm: 2000, native: 1000 },
  duct500: { wasm: 5000 },
  squares1000: { native: 5000 },
  esicup: { wasm: 2000 },
};

// Strip-packing instances: sheet height, angles, best published density.
const STRIPS = [
  ['jakobs1', 7348.530199, '0,90,180,270', 0.892],
  ['jakobs2', 8269.774528, '0,90,180,270', 0.877],
  ['shapes0', 29919.01586, '0', 0.700],
  ['shapes1', 29919.01586, '0,180', 0.767],
  ['fu', 22495.50065, '0,90,180,270', 0.924],
  ['albano', 53298.7734, '0,180', 0.898],
  ['shirts', 40500, '0,180', 0.909],
];

function made(verb, ...args) {
  return execFileSync(CLI, [verb, ...args.map(String)], { encoding: 'utf8', maxBuffer: 1 << 30 });
}

function sets() {
  const out = [];
  for (const n of [50, 100, 200, 500])
    out.push({ name: `duct${n}`, text: made('duct-set', n), sheet: [1500, 3000], gap: 2, target: TARGETS[`duct${n}`] });
  out.push({ name: 'mixed200', text: made('flat-set', 200), sheet: [1500, 3000], gap: 2, target: TARGETS.mixed200 });
  out.push({ name: 'squares1000', text: made('squares', 1000, 10), sheet: [1500, 3000], gap: 2, target: TARGETS.squares1000 });
  // Equal parts: the search ends at the first pass that packs them in as few rows as any layout can.
  out.push({ name: 'squares50', text: made('squares', 50, 50), sheet: [1500, 3000], gap: 2 });
  for (const [name, height, rotations, record] of STRIPS) {
    const file = path.join(ESICUP, `${name}-project.json`);
    if (!fs.existsSync(file)) {
      console.log(`${name}: no instance at ${file}`);
      continue;
    }
    out.push({ name, text: fs.readFileSync(file, 'utf8'), sheet: [1500, height], gap: 0, rotations, record, target: TARGETS.esicup });
  }
  return out.filter((s) => !ONLY || ONLY.split(',').includes(s.name));
}

function optionsOf(set) {
  const o = { gap: set.gap };
  if (set.rotations) o.rotations = set.rotations.split(',').map(Number);
  return o;
}

async function wasmRun(pool, set) {
  const c0 = process.cpuUsage();
  const r = await pool.nest({ text: set.text, sheet: set.sheet, options: optionsOf(set) });
  const c = process.cpuUsage(c0);
  return Object.assign(r, { cpuMs: (c.user + c.system) / 1000 });
}

// Processor time of a native run (user and system, all threads), from
// /usr/bin/time: on a loaded machine it says more than the wall clock.
function cpuMsOf(timeFile) {
  const [user, system] = fs.readFileSync(timeFile, 'utf8').trim().split('\n').pop().split(' ').map(Number);
  return 1000 * (user + system);
}

function nativeRun(set, file, out) {
  const args = ['nest', file, '--sheet', `${set.sheet[0]}x${set.sheet[1]}`, '--gap', String(set.gap)];
  if (THREADS) args.push('--threads', THREADS);
  if (set.rotations) args.push('--rotations', set.rotations);
  const timeFile = `${out}.time`;
  const t0 = process.hrtime.bigint();
  const run = spawnSync('/usr/bin/time', ['-f', '%U %S', '-o', timeFile, CLI, ...args], { encoding: 'utf8', maxBuffer: 1 << 30 });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  fs.writeFileSync(out, run.stdout);
  return { ms, cpuMs: cpuMsOf(timeFile), result: JSON.parse(run.stderr).value };
}

const sorted = (xs) => xs.slice().sort((a, b) => a - b);

function line(set, build, samples, cpu, result, outside) {
  const t = sorted(samples);
  const c = sorted(cpu);
  const used = result.usedHeight;
  const density = used > 0 ? result.utilization.area / (set.sheet[0] * used) : 0;
  const target = set.target && set.target[build.startsWith('wasm') ? 'wasm' : 'native'];
  const parts = [
    `${set.name.padEnd(12)} ${build.padEnd(6)} placed ${result.placed}, passes ${result.passes}, lane ${result.lane}`,
    `ms min/med/max ${t[0].toFixed(0)}/${t[Math.floor(t.length / 2)].toFixed(0)}/${t[t.length - 1].toFixed(0)}`,
    `cpu ms median ${c[Math.floor(c.length / 2)].toFixed(0)}`,
    `density ${density.toFixed(4)}`,
    `used ${used.toFixed(1)} mm`,
  ];
  if (set.record) parts.push(`to record ${(density / set.record).toFixed(3)}`);
  if (target) parts.push(`time to target ${(t[Math.floor(t.length / 2)] / target).toFixed(2)}`);
  if (outside !== undefined) parts.push(`outside check ${outside}`);
  console.log(parts.join(', '));
  return density;
}

function outsideCheck(file) {
  const check = spawnSync('/usr/bin/python3', [CHECK, file], { encoding: 'utf8' });
  return check.status === 0 ? 'passed' : `FAILED ${check.stdout}${check.stderr}`;
}

// The yardstick on the same set; ours is judged by how much shorter it is.
function yardstick(set, file, out, ours) {
  const args = [file, '--sheet', `${set.sheet[0]}x${set.sheet[1]}`, '--gap', String(set.gap)];
  if (set.rotations) args.push('--rotations', set.rotations);
  const run = spawnSync(YARDSTICK, args, { encoding: 'utf8', maxBuffer: 1 << 30 });
  if (run.status !== 0) return console.log(`${set.name.padEnd(12)} yardstick failed: ${run.stderr}`);
  fs.writeFileSync(out, run.stdout);
  const y = JSON.parse(run.stderr.trim().split('\n').pop());
  const shorter = y.placed === ours.placed ? `ours ${(100 * (1 - ours.usedHeight / y.usedHeight)).toFixed(1)} % shorter` : 'placed counts differ';
  console.log(`${set.name.padEnd(12)} libnest2d (${y.threads} threads) placed ${y.placed}, ${y.ms.toFixed(0)} ms, ` +
    `used ${y.usedHeight.toFixed(1)} mm, ${shorter} (goal 5 %), outside check ${outsideCheck(out)}`);
}

// One pass each, so the figures show the placer's cost, not the restarts'.
// Exponents by wall clock and by processor time (the steadier on a loaded machine).
function growth(dir) {
  let previous;
  const exponentOf = (a, b, n, m) => (Math.log(b / a) / Math.log(m / n)).toFixed(2);
  for (const n of GROWTH_SIZES) {
    const set = { name: `mixed${n}`, text: made('flat-set', n), sheet: [1500, 16 * n + 1000], gap: 2 };
    const file = path.join(dir, `${set.name}.json`), out = path.join(dir, `${set.name}-nested.json`);
    fs.writeFileSync(file, set.text);
    const args = ['nest', file, '--sheet', `${set.sheet[0]}x${set.sheet[1]}`, '--gap', '2', '--passes', '1'];
    const timeFile = `${out}.time`;
    const t0 = process.hrtime.bigint();
    const run = spawnSync('/usr/bin/time', ['-f', '%U %S', '-o', timeFile, CLI, ...args], { encoding: 'utf8', maxBuffer: 1 << 30 });
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    const cpuMs = cpuMsOf(timeFile);
    fs.writeFileSync(out, run.stdout);
    const placed = JSON.parse(run.stderr).value.placed;
    const check = spawnSync('/usr/bin/python3', [CHECK, out], { encoding: 'utf8' });
    const wallExponent = previous ? exponentOf(previous.ms, ms, previous.n, n) : '-';
    const cpuExponent = previous ? exponentOf(previous.cpuMs, cpuMs, previous.n, n) : '-';
    console.log(`growth mixed ${String(n).padStart(4)} native one pass: placed ${placed}, ${ms.toFixed(0)} ms, cpu ${cpuMs.toFixed(0)} ms, ` +
      `exponent from previous ${wallExponent} by wall clock, ${cpuExponent} by cpu (target <= 1.5), outside check ${check.status === 0 ? 'passed' : 'FAILED'}`);
    previous = { n, ms, cpuMs };
  }
}

async function main() {
  const engine = await loadEngine();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nest-sets-bench-'));
  const toRecord = [];
  const pools = [];
  try {
    for (const w of GROWTH_ONLY ? [] : WORKERS) pools.push(await createLanePool(engine, w));
    for (const set of GROWTH_ONLY ? [] : sets()) {
      const file = path.join(dir, `${set.name}.json`), out = path.join(dir, `${set.name}-nested.json`);
      fs.writeFileSync(file, set.text);
      const native = [], nativeCpu = [];
      let result;
      for (let i = 0; i < RUNS; i++) {
        const r = nativeRun(set, file, out);
        native.push(r.ms);
        nativeCpu.push(r.cpuMs);
        result = r.result;
      }
      const density = line(set, 'native', native, nativeCpu, result, outsideCheck(out));
      if (set.record) toRecord.push(density / set.record);
      for (const pool of pools) {
        const wasm = [], wasmCpu = [];
        let used = 1;
        for (let i = 0; i < RUNS; i++) {
          const r = await wasmRun(pool, set);
          wasm.push(r.ms);
          wasmCpu.push(r.cpuMs);
          result = r.result;
          used = r.workers;
        }
        line(set, `wasm W=${used}`, wasm, wasmCpu, result);
      }
      if (fs.existsSync(YARDSTICK)) yardstick(set, file, path.join(dir, `${set.name}-yardstick.json`), result);
    }
    if (toRecord.length) {
      const mean = toRecord.reduce((a, b) => a + b, 0) / toRecord.length;
      console.log(`strip instances: mean to record ${mean.toFixed(3)} (target 0.92), lowest ${Math.min(...toRecord).toFixed(3)} (target 0.88)`);
    }
    if (!NO_GROWTH) growth(dir);
  } finally {
    await Promise.all(pools.map((p) => p.close()));
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
