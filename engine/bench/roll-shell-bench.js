// Rolling, dragging and unrolling figures in the desktop shell (WebKitGTK): per case the
// longest frame interval (also split into in the act and in the still
// frames recorded after it, with the roll button's own click task) and the
// longest frame's own work, the work of all its
// frames summed (in all: steadier than the longest), and the ratio of that
// longest work to the 16 ms frame; beside it the script's own share of a formed
// view (engine answer and canvas paint, off the page); then the CPU time of
// the shell's processes by thread (the page, its garbage collector, the
// script engine's WebAssembly compiling, WebKit's rasterising and
// compositing, the software GL), which holds under load where
// frame times do not. Prints; asserts nothing. WebKit composites with GL only
// where the shell finds a GPU; --compositing forces the GL compositor on (under
// Xvfb that GL is software) and --no-compositing forces it off, to show the
// compositor's share. Where a worker paints the view, its pictures as the
// page hears of them: how many of the poses posted, the longest gap between
// two and the longest wait from a pose to its picture. ROLL_LIST=1 lists the
// frames over 20 ms apart or 12 ms of work (interval, work, start after the act),
// the page's own tasks of 8 ms or more between frames (start after the act,
// ms, what: a timer or the worker's answer), and when each act began, on the
// wall clock, to find its frames in a profile.
// A page drawn formed rests 300 ms before it is unrolled or dragged, or
// ROLL_WAIT ms; its unroll's line says how long the task that drew it took.
// ROLL_GC=1 has the script engine log its collections and prints them by
// heap (the page's is the largest; the painting worker has its own).
// ROLL_TIMELINE=ms prints the CPU by thread in spans of that many ms from the
// start, with when each act began on the same clock; ROLL_LIST also prints
// how the frame intervals of each act spread (a missed frame is 33 ms).
// Usage (after make build): bash engine/bench/roll-shell-bench.sh [cases…] (display, bus and keyring around it)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { profile, runHost, runProgram, HOST, reportOf, driverScript } = require('../../e2e/shell/shell-host.js');
const { threadTimes } = require('./thread-times.js');

const FRAME = 16;
// Cases may be named on the command line (roll-shell-bench.sh h1 t1).
const CASES = process.argv.slice(2).filter((a) => !a.startsWith('--'));
// --formed=N unrolls a page drawn formed N times a case (once by default).
const FORMED = Number((process.argv.find((a) => a.startsWith('--formed=')) || '=1').split('=')[1]) || 1;

(async () => {
  const { dir, env } = profile();
  let where = 'shell';
  if (process.argv.includes('--no-compositing')) {
    env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
    where = 'shell, no GL compositing,';
  } else if (process.argv.includes('--compositing')) {
    env.WEBKIT_FORCE_COMPOSITING_MODE = '1';
    where = 'shell, GL compositing forced,';
  }
  // The frame recorder goes before the driver, in the profile's folder (removed on exit).
  const joined = path.join(dir, 'roll-shell-driver.js');
  const named = (CASES.length ? `var ROLL_CASES = ${JSON.stringify(CASES)};\n` : '') + `var ROLL_FORMED = ${FORMED};\n` + (process.env.ROLL_WAIT ? `var ROLL_WAIT = ${process.env.ROLL_WAIT};\n` : '');
  fs.writeFileSync(joined, named + ['frame-recorder.js', 'roll-shell-driver.js']
    .map((f) => fs.readFileSync(path.join(__dirname, f), 'utf8')).join('\n'));
  const driver = driverScript(joined, 30000);
  const cpu = threadTimes(Number(process.env.ROLL_TIMELINE) || 0);
  let answer;
  let collections = null;
  if (process.env.ROLL_GC) {
    env.JSC_logGC = '1';
    const run = await runProgram(HOST, ['/app.html', '--timeout', '150', '--inject', driver], env, 180000);
    answer = JSON.parse(run.stdout.trim().split('\n').pop());
    collections = collectionsOf(run.stderr);
  } else {
    answer = await runHost('/app.html', env, ['--inject', driver], 150);
  }
  const times = cpu.stop();
  const report = reportOf(answer, 'roll-frames');
  if (!report || report.results.failed) {
    console.log('no figures:', report ? report.results.failed : JSON.stringify(answer));
    return;
  }
  const f = (x) => x.toFixed(1);
  const split = (act) => `${f(act.interval)} (in the act ${f(act.during)}, after it ${f(act.after)}`
    + `${act.click === undefined ? '' : `, click task ${f(act.click)}`})`;
  const wall = (act) => `${(act.at / 1000).toFixed(3)} s`;
  for (const { k, frames: c } of report.results.cases) {
    if (!c) {
      console.log(`${k.padEnd(4)} no rolled view`);
      continue;
    }
    const ratio = (work) => (work / FRAME).toFixed(2);
    console.log(`${k.padEnd(4)} ${where} roll: interval ${split(c.roll)} ms, work ${f(c.roll.work)} ms (first ${f(c.roll.first)}, typical ${f(c.roll.typical)}, in all ${f(c.roll.all)}), `
      + `${c.roll.late} late of ${c.roll.frames}; drag: interval ${split(c.drag)} ms, work ${f(c.drag.work)} ms (typical ${f(c.drag.typical)}, in all ${f(c.drag.all)}), `
      + `${c.drag.late} late of ${c.drag.frames}; unroll: interval ${split(c.unroll)} ms, work ${f(c.unroll.work)} ms `
      + `(first ${f(c.unroll.first)}, typical ${f(c.unroll.typical)}, in all ${f(c.unroll.all)}), ${c.unroll.late} late of ${c.unroll.frames}; `
      + `longest work to ${FRAME} ms: roll ${ratio(c.roll.work)}, drag ${ratio(c.drag.work)}, unroll ${ratio(c.unroll.work)}; `
      + `script alone a formed view: engine ${c.script.engine.toFixed(1)} ms, paint ${c.script.paint.toFixed(1)} ms, `
      + `to ${FRAME} ms ${ratio(c.script.engine + c.script.paint)}`);
    for (const d of c.drawnFormed) {
      console.log(`     unroll of a page drawn formed: interval ${split(d)} ms, work ${f(d.work)} ms (first ${f(d.first)}, typical ${f(d.typical)}, in all ${f(d.all)}), `
        + `${d.late} late of ${d.frames}; longest work to ${FRAME} ms ${ratio(d.work)}; the page drawn in ${f(d.drawn)} ms`
        + (process.env.ROLL_LIST ? `; began at ${wall(d)}, slow frames ${JSON.stringify(d.list)}, long tasks ${JSON.stringify(d.tasks)}` : ''));
    }
    const g = c.dragFormed;
    console.log(`     drag of a page drawn formed: interval ${split(g)} ms, work ${f(g.work)} ms (typical ${f(g.typical)}, in all ${f(g.all)}), `
      + `${g.late} late of ${g.frames}; longest work to ${FRAME} ms ${ratio(g.work)}`
      + (process.env.ROLL_LIST ? `; began at ${wall(g)}, slow frames ${JSON.stringify(g.list)}, long tasks ${JSON.stringify(g.tasks)}` : ''));
    const w = (a) => `${a.worker.pictures} of ${a.worker.posted} poses, gap ${f(a.worker.gap)} ms, lag ${f(a.worker.lag)} ms`;
    if (c.roll.worker.pictures) {
      console.log(`     painting worker${c.warm ? ' (started before the roll)' : ''}: roll ${w(c.roll)}; drag ${w(c.drag)}; unroll ${w(c.unroll)}`);
    }
    if (process.env.ROLL_LIST) {
      console.log(`     intervals: roll ${spread(c.roll)}; drag ${spread(c.drag)}; unroll ${spread(c.unroll)}; `
        + `unroll of a page drawn formed ${c.drawnFormed.map(spread).join(', ')}; drag of a page drawn formed ${spread(c.dragFormed)}`);
      console.log(`     slow frames: roll ${JSON.stringify(c.roll.list)}; drag ${JSON.stringify(c.drag.list)}; unroll ${JSON.stringify(c.unroll.list)}; `
        + `began at: roll ${wall(c.roll)}, drag ${wall(c.drag)}, unroll ${wall(c.unroll)}`);
      console.log(`     long tasks: roll ${JSON.stringify(c.roll.tasks)}; drag ${JSON.stringify(c.drag.tasks)}; unroll ${JSON.stringify(c.unroll.tasks)}`);
    }
  }
  const frames = report.results.cases.reduce((n, { frames: c }) => n + (c ? c.roll.frames + c.drag.frames + c.unroll.frames : 0), 0);
  const total = times.reduce((sum, t) => sum + t.seconds, 0);
  console.log(`${where} CPU of the whole run by thread (${frames} frames recorded; `
    + `${(total * 1000 / frames).toFixed(0)} ms a frame, start-up and the formed views included):`);
  for (const t of times) if (t.seconds >= 0.05) console.log(`  ${t.group.padEnd(44)} ${t.seconds.toFixed(2).padStart(6)} s`);
  console.log(`  ${'all'.padEnd(44)} ${total.toFixed(2).padStart(6)} s`);
  if (process.env.ROLL_TIMELINE) printTimeline(cpu.timeline(), report.results.cases);
  if (collections) {
    console.log(`${where} script collections by heap (largest first):`);
    for (const c of collections) {
      console.log(`  heap of up to ${(c.kb / 1024).toFixed(0)} MB: ${c.eden} eden, ${c.full} full, ${c.ms.toFixed(0)} ms of collecting`);
    }
  }
})();

// Collections per heap from the script engine's log (JSC_logGC): starts by
// kind, the largest heap size seen and the collecting time summed.
function collectionsOf(log) {
  const heaps = new Map();
  const heap = (id) => heaps.get(id) || heaps.set(id, { kb: 0, eden: 0, full: 0, ms: 0 }).get(id);
  for (const line of log.split('\n')) {
    const start = /^\[GC<(\w+)>: START M (\d+)kb => (Eden|Full)Collection/.exec(line);
    if (start) {
      const h = heap(start[1]);
      h.kb = Math.max(h.kb, Number(start[2]));
      if (start[3] === 'Eden') h.eden++;
      else h.full++;
    }
    const end = /^\[GC<(\w+)>: .*cycle ([\d.]+)ms END/.exec(line);
    if (end) heap(end[1]).ms += Number(end[2]);
  }
  return [...heaps.values()].sort((a, b) => b.kb - a.kb);
}

// How an act's frame intervals spread, in ms: vsync is 16.7, one missed frame 33.
const SPREAD = [14, 18, 22, 30, 36, 50];
function spread(act) {
  const counts = new Array(SPREAD.length + 1).fill(0);
  for (const ms of act.intervals) {
    const i = SPREAD.findIndex((top) => ms < top);
    counts[i < 0 ? SPREAD.length : i]++;
  }
  return SPREAD.map((top, i) => `<${top}:${counts[i]}`).join(' ') + ` more:${counts[SPREAD.length]}`;
}

// The CPU by thread in each span, the largest few, and where the acts began.
function printTimeline(spans, cases) {
  const start = spans.length ? spans[0].at : 0;
  const s = (ms) => ((ms - start) / 1000).toFixed(2);
  for (const { at, groups } of spans) {
    const shown = groups.filter(([, seconds]) => seconds >= 0.02).slice(0, 6);
    console.log(`  ${s(at).padStart(6)} s ${groups.reduce((n, [, x]) => n + x, 0).toFixed(2)} s: `
      + shown.map(([group, seconds]) => `${group} ${seconds.toFixed(2)}`).join(', '));
  }
  for (const { k, frames: c } of cases) {
    if (c) console.log(`  ${k}: roll at ${s(c.roll.at)} s, drag ${s(c.drag.at)} s, unroll ${s(c.unroll.at)} s`);
  }
}
