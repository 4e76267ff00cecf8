// Where a frame's time goes in Chromium, for the rolled-view benchmark: a
// trace and a CPU profile are taken while the page acts, and one frame (its
// start and length on the page's clock) is split into the engine's calls,
// building and painting the canvas in script (face batching included), the
// browser's rendering update (style, layout, paint, commit with the canvas's
// raster), garbage collection and the rest; beside it the main thread's CPU
// time in the frame, which a loaded machine stretches less than the wall
// clock. Rendering that is not CPU is mostly the commit waiting: the main
// thread blocks until the compositor takes the frame, which waits for the
// page's tiles rastered on worker threads (after a change to the page, such
// as a roll's first frame replacing the drawing with the canvas); both are
// printed.
'use strict';
const path = require('node:path');

const GC = /^(MinorGC|MajorGC|V8\.GC_SCAVENGER|V8\.GC_MARK_COMPACTOR|BlinkGC\.AtomicPauseMarkEpilogue|BlinkGC\.AtomicPauseSweepAndCompact)$/;
const RENDERING = /^(WebFrameWidgetImpl::UpdateLifecycle|Commit)$/;
const CANVAS_CALLS = new Set(['fill', 'stroke', 'beginPath', 'moveTo', 'lineTo', 'closePath', 'clearRect', 'setTransform',
  'getContext', 'getImageData']);
const MARK = 'roll-bench-clock';

// Runs act() under a trace and a CPU profile; answers what split() needs.
async function traceDuring(cdp, page, act) {
  const events = [];
  const onData = ({ value }) => events.push(...value);
  cdp.on('Tracing.dataCollected', onData);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Tracing.start', {
    categories: 'toplevel,cc,devtools.timeline,disabled-by-default-devtools.timeline,v8,v8.gc,blink.gc,blink.user_timing',
    transferMode: 'ReportEvents',
  });
  await cdp.send('Profiler.start');
  // One mark ties the page's clock to the trace's.
  const markAt = await page.evaluate((name) => performance.mark(name).startTime, MARK);
  const result = await act();
  const { profile } = await cdp.send('Profiler.stop');
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  await done;
  cdp.off('Tracing.dataCollected', onData);
  await cdp.send('Profiler.disable');
  // The mark was made on the page's main thread: several renderers may be traced.
  const mark = events.find((e) => e.name === MARK);
  const own = events.filter((e) => e.ph === 'X' && mark && e.pid === mark.pid && e.tid === mark.tid);
  // The page's tiles rastered on the renderer's worker threads.
  const raster = events.filter((e) => e.ph === 'X' && mark && e.pid === mark.pid && e.name === 'RasterTask');
  // The page's own workers' tasks (the rolled view is painted in one).
  const workerTids = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && mark && e.pid === mark.pid
    && /DedicatedWorker/.test((e.args || {}).name || '')).map((e) => e.tid));
  const workers = events.filter((e) => e.ph === 'X' && workerTids.has(e.tid) && e.name === 'RunTask');
  // Trace and profile times are µs on one clock; the page's are ms from its origin.
  const offset = mark ? mark.ts / 1000 - markAt : null;
  return { result, own, raster, workers, profile, offset };
}

const within = (e, from, to) => e.ts / 1000 >= from && (e.ts + (e.dur || 0)) / 1000 <= to;

// Sum of the events' lengths matching `re`, leaving out those inside another counted one.
function outermost(events, re, from, to) {
  const hits = events.filter((e) => re.test(e.name) && within(e, from, to)).sort((a, b) => a.ts - b.ts);
  let sum = 0;
  let end = -Infinity;
  for (const e of hits) {
    if (e.ts < end) continue;
    sum += e.dur / 1000;
    end = e.ts + e.dur;
  }
  return sum;
}

// Script time by kind, from the profile's samples in [from, to] (trace ms).
function scriptShares(profile, from, to) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const shares = { engine: 0, canvas: 0 };
  let ts = profile.startTime;
  profile.samples.forEach((id, i) => {
    ts += profile.timeDeltas[i];
    const at = ts / 1000;
    if (at < from || at > to) return;
    const ms = (profile.timeDeltas[i + 1] || profile.timeDeltas[i]) / 1000;
    const { functionName, url } = nodes.get(id).callFrame;
    const file = path.basename(url || '');
    if (file === 'engine.wasm' || file === 'engine.js' || file === 'engine-client.js' || url.startsWith('wasm://')) shares.engine += ms;
    else if (file === 'rolled-canvas.js' || (!file && CANVAS_CALLS.has(functionName))) shares.canvas += ms;
  });
  return shares;
}

// Main-thread CPU time of the tasks within [from, to] (trace ms).
function cpuWithin(traced, from, to) {
  return traced.own.filter((e) => e.name === 'ThreadControllerImpl::RunTask' && e.ts / 1000 >= from && e.ts / 1000 < to)
    .reduce((s, e) => s + (e.tdur !== undefined ? e.tdur / 1000 : 0), 0);
}

// The longest main-thread CPU time of the frames ([interval, work, start]).
function longestCpu(traced, frames) {
  if (traced.offset === null) return null;
  return frames.reduce((m, f) => Math.max(m, cpuWithin(traced, f[2] + traced.offset, f[2] + traced.offset + f[1])), 0);
}

// Main-thread time in [from, to] spent blocked in commits, waiting for the
// compositor.
function commitWait(own, from, to) {
  return own.filter((e) => e.name === 'ProxyMain::BeginMainFrame::commit' && within(e, from, to))
    .reduce((s, e) => s + Math.max(0, (e.dur - (e.tdur || 0)) / 1000), 0);
}

// Worker time rastering page tiles from `from` to `to`, as overlapped.
function rasterWithin(events, from, to) {
  return events.reduce((s, e) => {
    const a = Math.max(from, e.ts / 1000);
    const b = Math.min(to, (e.ts + (e.dur || 0)) / 1000);
    return b > a ? s + (b - a) : s;
  }, 0);
}

// The split of the frame starting at `start` (page clock) lasting `work` ms.
function split(traced, start, work) {
  if (traced.offset === null) return null;
  const from = start + traced.offset;
  const to = from + work;
  const cpu = cpuWithin(traced, from, to);
  const script = scriptShares(traced.profile, from, to);
  const rendering = outermost(traced.own, RENDERING, from, to);
  const gc = outermost(traced.own, GC, from, to);
  const wait = commitWait(traced.own, from, to);
  const raster = rasterWithin(traced.raster || [], from, to);
  return { engine: script.engine, canvas: script.canvas, rendering, wait, raster, gc, cpu };
}

const describe = (s) => (s
  ? `engine ${s.engine.toFixed(1)}, canvas script ${s.canvas.toFixed(1)}, rendering ${s.rendering.toFixed(1)} `
    + `(of it commit waiting ${s.wait.toFixed(1)}), gc ${s.gc.toFixed(1)} ms; main thread cpu ${s.cpu.toFixed(1)} ms; `
    + `tiles rastered on workers meanwhile ${s.raster.toFixed(1)} ms`
  : 'no split (the trace lost its clock mark)');

// The page's workers' longest task while it acted: wall and CPU ms, or null
// when no worker ran; with how many tasks of 2 ms or more ran, how many of
// them went over 16 ms, and their median, since under load one stretched
// task says more about the machine than about the paint.
function longestWorkerTask(traced) {
  if (!traced.workers || !traced.workers.length) return null;
  const longest = traced.workers.reduce((m, e) => (e.dur > m.dur ? e : m), traced.workers[0]);
  const real = traced.workers.filter((e) => e.dur >= 2000).map((e) => e.dur).sort((a, b) => a - b);
  return { ...longest, tasks: real.length, over: real.filter((d) => d > 16000).length, median: real.length ? real[real.length >> 1] : 0 };
}

const describeWorker = (e) => (e
  ? `longest worker task ${(e.dur / 1000).toFixed(1)} ms (cpu ${e.tdur !== undefined ? (e.tdur / 1000).toFixed(1) : '?'} ms, ratio ${(e.dur / 16000).toFixed(2)}); `
    + `${e.over} of ${e.tasks} tasks over 16 ms, median ${(e.median / 1000).toFixed(1)} ms`
  : 'no worker task');

module.exports = { traceDuring, split, describe, longestCpu, longestWorkerTask, describeWorker };
