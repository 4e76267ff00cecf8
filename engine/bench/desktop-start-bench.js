// Desktop start: from launching the shell (its test host, under Xvfb, a fresh
// profile each run) to a usable catalogue, and whether the screen keeps
// changing after it with no input. One line a run, then the medians:
//   window    the first change of the X screen after the launch (the window shown)
//   page      the page's navigation start after the launch
//   parsed    the document parsed (its module scripts fetched after it)
//   compile   the engine's WebAssembly compile, start and end
//   usable    the catalogue drawn and taking clicks (its tiles there; one tapped
//             before the engine is ready opens when it is)
//   engine    the engine ready (every view works)
//   painted   two frames after that
//   screen    screen changes (X snapshots every 100 ms, an outside view) in the
//             5 s after it was painted, and their times after painting
//   page      DOM mutations and running animations in those 5 s, by 250 ms span,
//             with the busiest changes named
// Target: usable under 1 s; no screen change once painted. Prints; asserts nothing.
// --base=HOST runs another build of the shell's test host (a copy kept from
// before a change) before each run of this one, and prints both medians.
// Usage (after make build): bash engine/bench/desktop-start-bench.sh [--runs=N] [--no-screen] [--base=HOST]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { profile, runProgram, HOST, reportOf } = require('../../e2e/shell/shell-host.js');

const args = process.argv.slice(2);
const RUNS = Number((args.find((a) => a.startsWith('--runs=')) || '=5').split('=')[1]) || 5;
const SCREEN = !args.includes('--no-screen');
const BASE = (args.find((a) => a.startsWith('--base=')) || '').slice('--base='.length);
const SNAP_S = 0.1;
const WATCH_MS = 5000;

// The screen's snapshots from now until stop(): [[wall ms, digest]…].
function screenSnaps() {
  const child = spawn('/usr/bin/python3', [path.join(__dirname, 'screen-changes.py'), String(SNAP_S)],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  let text = '';
  child.stdout.on('data', (d) => { text += d; });
  const closed = new Promise((resolve) => child.on('close', resolve));
  return {
    stop: async () => {
      child.stdin.end();
      await closed;
      return text.trim().split('\n').filter(Boolean).map((line) => {
        const [at, digest, box] = line.split(' ');
        return [Number(at), digest, box];
      });
    },
  };
}

// The snapshots that differed from the one before them: [[wall ms, box]…].
const changesOf = (snaps) => snaps.filter((s, i) => i > 0 && s[1] !== snaps[i - 1][1]).map((s) => [s[0], s[2]]);

async function oneRun(host) {
  const { dir, env } = profile();
  const driver = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'desktop-start-')), 'driver.js');
  fs.writeFileSync(driver, fs.readFileSync(path.join(__dirname, 'desktop-start-driver.js'), 'utf8'));
  const snaps = SCREEN ? screenSnaps() : null;
  await new Promise((resolve) => setTimeout(resolve, 300)); // a first snapshot of the empty screen
  const launched = Date.now();
  const run = await runProgram(host, ['/app.html', '--timeout', '60', '--inject', driver], env, 90000);
  const shots = snaps ? await snaps.stop() : [];
  fs.rmSync(path.dirname(driver), { recursive: true, force: true });
  fs.rmSync(dir, { recursive: true, force: true });
  let answer;
  try {
    answer = JSON.parse(run.stdout.trim().split('\n').pop());
  } catch (e) {
    return { failed: 'no report (exit ' + run.code + ')\n' + run.stderr };
  }
  const report = reportOf(answer, 'desktop-start');
  if (!report || report.failed) return { failed: report ? report.failed : 'timed out' };
  const m = report.marks;
  const after = (pageMs) => m.origin + pageMs - launched;
  const changes = changesOf(shots);
  const painted = m.paintedWall;
  const compile = report.wasm.find((w) => /compile/.test(w.name));
  return {
    window: changes.length ? changes[0][0] - launched : NaN,
    page: m.origin - launched,
    parsed: after(m.parsed),
    compileStart: compile ? after(compile.start) : NaN,
    compileEnd: compile && compile.end !== undefined ? after(compile.end) : NaN,
    usable: after(m.usable),
    engine: after(m.engine),
    painted: after(m.painted),
    screen: changes.filter(([at]) => at > painted && at <= painted + WATCH_MS).map(([at, box]) => [Math.round(at - painted), box]),
    snaps: shots.length,
    mutations: report.changes.spans,
    what: report.changes.what,
    animations: report.changes.animations,
    resources: report.resources,
    fetches: report.fetches,
  };
}

const median = (xs) => {
  const s = xs.filter(Number.isFinite).sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};
const ms = (x) => (Number.isFinite(x) ? Math.round(x) + ' ms' : '—');

function printRun(label, r) {
  const total = r.mutations.reduce((a, b) => a + b, 0);
  console.log(`${label}: window ${ms(r.window)}, page ${ms(r.page)}, parsed ${ms(r.parsed)}, `
    + `compile ${ms(r.compileStart)}–${ms(r.compileEnd)}, usable ${ms(r.usable)}, painted ${ms(r.painted)}, engine ${ms(r.engine)}; `
    + (SCREEN ? `screen changes in ${WATCH_MS / 1000} s after: ${r.screen.length} (${r.snaps} snaps); ` : '')
    + `page changes ${total} by span ${JSON.stringify(r.mutations)}; at rest `
    + Object.entries(r.fetches).map(([url, f]) => `${url} (${(f.bytes / 1024).toFixed(0)} KB) in ${ms(f.ms)}`).join(', '));
  if (r.screen.length) console.log('   screen changes (ms after painting, box): ' + r.screen.map(([at, box]) => at + ' ' + box).join('; '));
  if (total || r.animations.length) {
    console.log('   busiest: ' + JSON.stringify(r.what.slice(0, 6)) + (r.animations.length ? '; animations ' + JSON.stringify(r.animations) : ''));
  }
}

function printMedians(label, runs) {
  if (!runs.length) return;
  const med = (key) => ms(median(runs.map((r) => r[key])));
  console.log(`${label} median of ${runs.length}: window ${med('window')}, page ${med('page')}, parsed ${med('parsed')}, `
    + `compile ${med('compileStart')}–${med('compileEnd')}, usable ${med('usable')} (target 1000 ms), painted ${med('painted')}, engine ${med('engine')}`
    + (SCREEN ? `, screen changes after painting ${median(runs.map((r) => r.screen.length))} (target 0)` : ''));
}

(async () => {
  if (!fs.existsSync(HOST)) throw new Error('build the shell first (make build)');
  const hosts = BASE ? [['base', BASE], ['this', HOST]] : [['this', HOST]];
  const runs = new Map(hosts.map(([label]) => [label, []]));
  for (let i = 0; i < RUNS; i++) {
    for (const [label, host] of hosts) {
      const r = await oneRun(host);
      if (r.failed) console.log(`run ${i + 1} ${label}: failed: ${r.failed}`);
      else printRun(`run ${i + 1} ${label}`, r);
      if (!r.failed) runs.get(label).push(r);
    }
  }
  for (const [label] of hosts) printMedians(label, runs.get(label));
})();
