'use strict';
// The trial run's screen rules: frame steps, the closing rapid's text, path
// numbers up to 60, the panel's escaping and the playback settings; runs are
// built by the WebAssembly engine.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');

const load = () => import('../workspace/nesting-trial.js');
const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const line = (x0, y0, x1, y1) => ({ start: { x: x0, y: y0 }, end: { x: x1, y: y1 } });

// n short CUT paths along x, 20 mm apart, every other one 10 mm higher.
const rowOfPaths = (n, partId) => Array.from({ length: n }, (_, i) => ({
  layer: 'CUT', partId: partId === undefined ? 'P' + i : partId, closed: false, segments: [line(20 * i + 20, 10 * (i % 2), 20 * i + 30, 10 * (i % 2))],
}));

async function runOf(paths, more) {
  const engine = await loadEngine();
  const stock = engine.call('machine.pathBounds', { paths });
  const { run, handle } = engine.call('machine.trialRun', Object.assign({ paths, stock }, more));
  engine.call('machine.trialRelease', { handle });
  return { engine, run };
}

test('a frame adds the real time since the last one, at most 0.25 s, times the factor', async () => {
  const { frameStep, SIM_RATES } = await load();
  assert.deepEqual(SIM_RATES, [1, 2, 5, 10, 20, 50]);
  const cases = [[1, 50, 12.5], [0.016, 10, 0.16], [0.25, 1, 0.25], [3, 1, 0.25], [-1, 10, 0]];
  for (const [real, factor, machine] of cases) assert.ok(Math.abs(frameStep(real, factor) - machine) < 1e-12, String([real, factor]));
});

test('corner, return and feed come from the device settings', async () => {
  const { trialSettings } = await load();
  const cases = [
    [{ postprocessor: 'plasma-cam-std', speed: 20000 }, { corner: 'top-left', returnToOrigin: true, feed: 20000 }],
    [{ postprocessor: 'plasma-cam-std', startCorner: 'bottom-right' }, { corner: 'bottom-right', returnToOrigin: true, feed: 1200 }],
    [{ postprocessor: 'plasma-generic', speed: 0 }, { corner: 'bottom-left', returnToOrigin: false, feed: 1200 }],
    [{ postprocessor: 'laser-generic', startCorner: 'top-right', speed: 3000 }, { corner: 'top-right', returnToOrigin: false, feed: 3000 }],
  ];
  for (const [machine, want] of cases) assert.deepEqual(trialSettings(machine), want, JSON.stringify(machine));
});

test('rapid feed and pierce time: refusals name the field, an empty pierce is no dwell', async () => {
  const { readPlayback } = await load();
  assert.deepEqual(readPlayback('12000', ''), { rapid: 12000, pierce: 0 });
  assert.deepEqual(readPlayback(' 500 ', '0.3'), { rapid: 500, pierce: 0.3 });
  for (const rapid of ['0', '-5', '', 'abc', 'Infinity']) assert.throws(() => readPlayback(rapid, '0'), { message: '空程速度必须大于 0' });
  for (const pierce of ['-0.1', 'x']) assert.throws(() => readPlayback('100', pierce), { message: '每刀穿孔时间不能为负数' });
});

test('phases: rapid, pierce, cut, the closing rapid of plasma-cam-std, and the end', async () => {
  const { phaseText } = await load();
  const paths = rowOfPaths(2);
  const { engine, run } = await runOf(paths, { startCorner: 'top-left', returnToOrigin: true, pierceSeconds: 0.5 });
  const { handle } = engine.call('machine.trialAdopt', { legs: run.legs });
  const at = (time) => {
    const p = engine.call('machine.trialLegAt', { handle, time });
    return phaseText(run, { leg: run.legs[p.index], cutProgress: p.cutProgress }, Math.min(time, run.total));
  };
  const last = run.legs[run.legs.length - 1];
  assert.equal(last.returning, true);
  const cut = run.legs.find((l) => l.kind === 'cut');
  assert.equal(at(0.001), '空程定位到第 1 刀起点（10.0 mm）');
  assert.equal(at(cut.startTime + 0.1), '穿孔停留 0.5 秒 · 即将切割 PATH 1');
  assert.equal(at(cut.startTime + 0.5 + cut.cutDuration / 2), '正在切割 PATH 1 / 2 · P0 · 50%');
  assert.equal(at((last.startTime + last.endTime) / 2), '收尾空程回机器原点（30.0 mm）');
  assert.equal(at(run.total + 5), '模拟完成：2 刀全部走完。');
  engine.call('machine.trialRelease', { handle });
  const plain = await runOf(paths, { startCorner: 'bottom-left', returnToOrigin: false });
  assert.ok(plain.run.legs[plain.run.legs.length - 1].kind === 'cut', 'other post-processors end at the last path');
});

test('path numbers are drawn for 60 paths, not for 61', async () => {
  const { screenOverlay } = await load();
  const at = (p) => p;
  for (const [n, numbered] of [[60, 60], [61, 0]]) {
    const { run } = await runOf(rowOfPaths(n), { startCorner: 'bottom-left' });
    const markup = screenOverlay(run, 2, at, esc);
    const numbers = markup.match(/<g class="trial-numbers">(.*?)<\/g>/)[1];
    assert.equal((numbers.match(/<text/g) || []).length, numbered, String(n));
    assert.match(markup, /零件组原点 下左/);
  }
});

test('the panel escapes every inserted text and lists one row per path', async () => {
  const { panelMarkup, simLength, pointText } = await load();
  const hostile = '<img src=x onerror=alert(1)>';
  const paths = rowOfPaths(2, hostile);
  paths.push({ layer: 'CUT', partId: null, closed: false, segments: [line(100, 5, 1200, 5)] });
  const { run } = await runOf(paths, { startCorner: 'bottom-left' });
  const html = panelMarkup({ run, paths, factor: 10, postprocessor: 'plasma-hypertherm', rapid: 12000, pierce: 0.5 }, esc, (s) => s.toFixed(1) + ' 秒');
  assert.ok(!html.includes('<img'));
  const rows = html.match(/<li>.*?<\/li>/g);
  assert.equal(rows.length, 3);
  assert.equal(rows[2], '<li>PATH 3 · 未命名 · 1.10 m · 起点 (100.0, 5.0) mm</li>');
  assert.match(html, /该后处理的切割速度由机端决定/);
  assert.match(html, /<option value="10" selected>10×<\/option>/);
  assert.equal(simLength(999.94), '999.9 mm');
  assert.equal(simLength(1000), '1.00 m');
  // a value that rounds to zero never reads "-0.0"
  const texts = [
    [pointText({ x: -0.04, y: 12.25 }), '(0.0, 12.3)'],
    [pointText({ x: -1e-12, y: -0 }), '(0.0, 0.0)'],
    [pointText({ x: -0.06, y: -12.25 }), '(-0.1, -12.3)'],
    [simLength(-0.01), '0.0 mm'],
  ];
  for (const [text, want] of texts) assert.equal(text, want);
});

test('a trial whose first path starts a hair left of the corner writes no "-0.0"', async () => {
  const { panelMarkup } = await load();
  // the first point lies 1e-9 mm beyond the box's corner
  const paths = [{ layer: 'CUT', partId: 'A', closed: false, segments: [line(-1e-9, -1e-9, 50, 0), line(50, 0, 50, 40)] }];
  const { run } = await runOf(paths, { startCorner: 'top-right' });
  const html = panelMarkup({ run, paths, factor: 10, postprocessor: 'plasma-generic', rapid: 12000, pierce: 0.5 }, esc, (s) => s + ' 秒');
  assert.doesNotMatch(html, /-0\.0\b/);
  assert.match(html, /起点 \(0\.0, 0\.0\) mm/);
});

test('the clock asks the engine once a second and writes what it would write for every time', async () => {
  const { secondsWriter } = await load();
  const engine = await loadEngine();
  const asked = [];
  const write = secondsWriter((seconds) => {
    asked.push(seconds);
    return engine.call('machine.formatSeconds', { seconds });
  });
  const times = [0, 0.2, 0.49, 0.5, 0.51, 59.4, 59.5, 59.6, 3724.5, 3725, 3725.49, 0.3, -0.2, 1e9];
  for (const s of times) assert.equal(write(s), engine.call('machine.formatSeconds', { seconds: s }), String(s));
  assert.equal(write(3725), '1 小时 2 分 5 秒');
  const before = asked.length;
  write(59.7);
  write(3724.6);
  assert.equal(asked.length, before, 'seconds already written are not asked again');
});
