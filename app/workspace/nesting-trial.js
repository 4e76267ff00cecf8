// The trial run in the fullscreen editor: the device program's own machine
// paths played back as rapid, pierce and cut, with its report. The timing
// is the engine's; this module draws it and drives the clock.
import { defaultCorner, outputSettings } from './nesting-settings.js';
import { pointText, simLength } from './nesting-trial-texts.js';
import { cutLegs, drawOverlay } from './nesting-trial-overlay.js';
import { playLabel, play, restart, seek, stateAt, stopFrames } from './nesting-trial-playback.js';

export { pointText, simLength, phaseText } from './nesting-trial-texts.js';
export { frameStep } from './nesting-trial-playback.js';
export { screenOverlay } from './nesting-trial-overlay.js';

export const SIM_RATES = Object.freeze([1, 2, 5, 10, 20, 50]);
export const SIM_RAPID = 12000;  // mm/min
export const SIM_PIERCE = 0.5;  // s
const SIM_RATE_START = 10;
const SIM_FEED = 1200;  // mm/min, when the settings give none
const RETURNING_POSTPROCESSOR = 'plasma-cam-std';

const NOTES = Object.freeze({
  'laser-cypcut': 'CypCut 模式输出 DXF，实际由机端套料软件排布；这里按当前排版路径预演。',
  'plasma-hypertherm': '该后处理的切割速度由机端决定；试运行按上方填写的通用速度估算，上机前仍须空运行。',
  'plasma-qtplasmac': '该后处理的切割速度由机端决定；试运行按上方填写的通用速度估算，上机前仍须空运行。',
});
const NOTE_OTHERS = '试运行按设备程序使用的同一套切割路径计算；不含升降速、拐角减速与机端加速度，上机前仍须空运行。';

// Start corner, closing return and feed of a run from the device settings.
export function trialSettings(machine) {
  const pp = machine.postprocessor;
  const speed = Number(machine.speed);
  return {
    corner: machine.startCorner || defaultCorner(pp),
    returnToOrigin: pp === RETURNING_POSTPROCESSOR,
    feed: Number.isFinite(speed) && speed > 0 ? speed : SIM_FEED,
  };
}

// Rapid feed and pierce time from their fields; a refusal keeps the run.
export function readPlayback(rapidText, pierceText) {
  const rapid = String(rapidText).trim() === '' ? NaN : Number(rapidText);
  if (!Number.isFinite(rapid) || rapid <= 0) throw new Error('空程速度必须大于 0');
  const pierce = String(pierceText).trim() === '' ? 0 : Number(pierceText);
  if (!Number.isFinite(pierce) || pierce < 0) throw new Error('每刀穿孔时间不能为负数');
  return { rapid, pierce };
}

function smoothnessLine(run) {
  const whole = run.cutLength + run.travelLength;
  const share = (whole > 0 ? Math.round(run.travelLength / whole * 100) : 0) + '%';
  const rapids = run.legs.filter((l) => l.kind === 'rapid');
  const longest = rapids.reduce((m, l) => Math.max(m, l.length), 0);
  const detail = rapids.length ? '最长一段 ' + simLength(longest) : '没有空程';
  const longs = run.longTravels.length;
  const travel = longs ? '有 ' + longs + ' 段长空程（' + detail + '）' : detail;
  if (run.level === 'good') return '空程占总行程 ' + share + '（' + detail + '），各刀内部连续，顺序顺畅。';
  if (run.level === 'ok') return '空程占总行程 ' + share + '，' + travel + '；基本顺畅，可调整顺序再核对。';
  return (run.breaks.length ? '有 ' + run.breaks.length + ' 刀内部不连续；' : '空程占总行程 ' + share + '，' + travel + '；')
    + '运行不顺，建议先优化排版或调整切割顺序。';
}

function startLine(run) {
  const first = run.legs[0];
  return '起点：以零件组' + run.corner.label + '角为机器 (0,0)。第 1 刀从板材 ' + pointText(run.start) + ' mm（机器 '
    + pointText(run.startMachine) + '）开始'
    + (first && first.kind === 'rapid' ? '，首次空程 ' + simLength(first.length) + '。' : '，第一刀就在原点附近。');
}

// The run's summary at the panel's head: verdict, totals.
function summaryMarkup(run, esc, formatSeconds) {
  return '<div class="trial-head"><b>切割试运行报告</b> <span class="trial-badge trial-' + esc(run.level) + '">' + esc(run.verdict) + '</span></div>'
    + '<p><b>' + esc(formatSeconds(run.total)) + '</b>' + esc(' · ' + run.count + ' 刀 · 切割 ' + simLength(run.cutLength)
      + ' · 空程 ' + simLength(run.travelLength)) + '</p>';
}

// The lines about the run below the buttons: start, smoothness, time split, the post-processor's note.
function notesMarkup(t, esc, formatSeconds) {
  const run = t.run;
  return '<p class="trial-note">' + esc(startLine(run)) + '</p>'
    + '<p class="trial-note">' + esc(smoothnessLine(run)) + '</p>'
    + '<p class="trial-note">' + esc('切割 ' + formatSeconds(run.cutTime) + ' + 空程 ' + formatSeconds(run.travelTime) + ' + 穿孔 '
      + formatSeconds(run.pierceTime)) + '</p>'
    + '<p class="trial-note">' + esc(NOTES[t.postprocessor] || NOTE_OTHERS) + '</p>';
}

// The panel's markup; every inserted text goes through `esc`.
export function panelMarkup(t, esc, formatSeconds) {
  const { run, paths, factor } = t;
  const rows = cutLegs(run).map((l) => {
    const id = paths[l.pathIndex] && paths[l.pathIndex].partId;
    return '<li>' + esc('PATH ' + (l.pathIndex + 1) + ' · ' + (id === null || id === undefined || id === '' ? '未命名' : id)
      + ' · ' + simLength(l.length) + ' · 起点 ' + pointText(l.segments[0].start) + ' mm') + '</li>';
  }).join('');
  const rates = SIM_RATES.map((r) => '<option value="' + r + '"' + (r === factor ? ' selected' : '') + '>' + r + '×</option>').join('');
  return '<div data-trial-summary>' + summaryMarkup(run, esc, formatSeconds) + '</div>'
    + '<div class="trial-bar" role="progressbar" aria-label="试运行进度" aria-valuemin="0" aria-valuemax="100" aria-valuenow="0"><i data-trial-bar></i></div>'
    + '<p class="trial-phase" data-trial-phase>准备就绪</p><p class="trial-clock" data-trial-clock></p>'
    + '<div class="trial-buttons"><button type="button" class="nest-primary" data-trial="play">开始模拟</button>'
    + '<button type="button" data-trial="restart">从头播放</button><button type="button" data-trial="leave">退出试运行</button></div>'
    + '<div data-trial-notes>' + notesMarkup(t, esc, formatSeconds) + '</div>'
    + '<div class="trial-settings"><label>空程速度 <input type="number" min="1" step="any" data-trial-set="rapid" value="'
      + esc(t.rapid) + '"> mm/min</label><label>每刀穿孔 <input type="number" min="0" step="any" data-trial-set="pierce" value="'
      + esc(t.pierce) + '"> 秒</label><label>模拟倍速 <select data-trial-set="factor">' + rates + '</select></label></div>'
    + '<details class="trial-order"><summary>' + esc('切割顺序 · ' + run.count + ' 刀（点开逐个核对）') + '</summary><ol>' + rows + '</ol></details>';
}

// Durations on the clock change once a second of machine time (the engine
// rounds to whole seconds): each whole second is asked for once.
export function secondsWriter(formatSeconds) {
  const known = new Map();
  return (seconds) => {
    const key = Math.round(seconds);
    if (!Number.isFinite(key)) return formatSeconds(seconds);
    let text = known.get(key);
    if (text === undefined) {
      text = formatSeconds(seconds);
      known.set(key, text);
    }
    return text;
  };
}

// o: {layout, getMachine, loadPaths(config) → Promise<paths>, api (pathBounds), simulate (buildRun, legAt,
// formatSeconds, release), host: {panel(), mmGroup(), viewGroup(), view(), toViewGroup(p), fit(), simulating(on)},
// report, toast, escape, frames: {request, cancel, now}}
export function createTrial(o) {
  // t: the open run's state, null while none is open; opening: the ticket of the run being made;
  // handlers: the panel's listeners while a run is open.
  const s = {
    t: null, o, opening: 0, viewFrame: 0,
    frames: o.frames || { request: (f) => requestAnimationFrame(f), cancel: (id) => cancelAnimationFrame(id), now: () => performance.now() },
    clockSeconds: secondsWriter((seconds) => o.simulate.formatSeconds(seconds)),
  };
  s.handlers = { click: (ev) => onClick(s, ev), change: (ev) => onChange(s, ev) };
  return Object.freeze({ open: () => open(s), leave: () => leave(s), shown: () => s.t !== null, viewChanged: () => viewChanged(s) });
}

function refuse(o, e) {
  o.report(e);
  o.toast('TXT 试运行无法开始：' + (e && e.message !== undefined ? e.message : String(e)), 1);
}

function buildRun(o, state) {
  return o.simulate.buildRun({
    paths: state.paths, stock: state.box, startCorner: state.corner, feed: state.feed, rapidFeed: state.rapid,
    pierceSeconds: state.pierce, returnToOrigin: state.returnToOrigin,
  });
}

// The run's state from the device program's paths; null when there is none to show.
async function newRun(s, ticket) {
  const o = s.o;
  const machine = o.getMachine();
  const paths = await o.loadPaths(outputSettings(o.layout, machine));
  if (ticket !== s.opening) return null;
  if (!paths.length) {
    o.toast('没有可切割的 CUT 路径', 1);
    return null;
  }
  const state = Object.assign(trialSettings(machine), {
    paths, box: o.api.pathBounds(paths), postprocessor: machine.postprocessor, rapid: SIM_RAPID, pierce: SIM_PIERCE,
    factor: SIM_RATE_START, time: 0, playing: false, frame: 0, last: 0, offsets: [],
  });
  state.run = buildRun(o, state);
  return state;
}

async function open(s) {
  const o = s.o;
  if (s.t || s.opening) return;
  if (o.layout.parts.length === 0) {
    o.toast('板上还没有零件，先加入构件再试运行', 1);
    return;
  }
  const ticket = ++s.opening;
  let state;
  try {
    state = await newRun(s, ticket);
  } catch (e) {
    if (ticket === s.opening) refuse(o, e);
    return;
  } finally {
    if (ticket === s.opening) s.opening = 0;
  }
  if (!state) return;
  s.t = state;
  o.host.simulating(true);
  const panel = o.host.panel();
  panel.hidden = false;
  panel.innerHTML = panelMarkup(s.t, o.escape, o.simulate.formatSeconds);
  // The panel takes room from the drawing: fit the sheet into what is left.
  o.host.fit();
  panel.addEventListener('click', s.handlers.click);
  panel.addEventListener('change', s.handlers.change);
  drawAll(s);
  warmAfterOpen(s, state);
}

// The first few dozen frames of a playback ran several times slower than
// the rest while the script behind a frame was still being compiled: work
// out frames that are never shown once, between tasks, before play.
function warmAfterOpen(s, state) {
  const WARM_FRAMES = 48;
  setTimeout(() => {
    if (s.t !== state) return;
    for (let i = 0; i < WARM_FRAMES; i++) stateAt(s, (state.run.total * i) / WARM_FRAMES);
  }, 0);
}

function drawAll(s) {
  s.o.host.panel().innerHTML = panelMarkup(s.t, s.o.escape, s.o.simulate.formatSeconds);
  drawOverlay(s.t, s.o.host, s.o.escape);
  seek(s, s.t.time);
  playLabel(s);
}

// After a rebuild: the run's texts again; the settings keep their fields and focus.
function redrawRun(s) {
  const { o, t } = s;
  const panel = o.host.panel();
  panel.querySelector('[data-trial-summary]').innerHTML = summaryMarkup(t.run, o.escape, o.simulate.formatSeconds);
  panel.querySelector('[data-trial-notes]').innerHTML = notesMarkup(t, o.escape, o.simulate.formatSeconds);
  drawOverlay(t, o.host, o.escape);
  seek(s, t.time);
  playLabel(s);
}

function onClick(s, ev) {
  const b = ev.target.closest && ev.target.closest('[data-trial]');
  if (!b || !s.t) return;
  const what = b.getAttribute('data-trial');
  if (what === 'play') play(s);
  else if (what === 'restart') restart(s);
  else if (what === 'leave') leave(s);
}

// A new rapid feed or pierce time builds the run again from its start; a refusal keeps the run.
function onChange(s, ev) {
  const field = ev.target.closest && ev.target.closest('[data-trial-set]');
  const { o, t } = s;
  if (!field || !t) return;
  const panel = o.host.panel();
  if (field.getAttribute('data-trial-set') === 'factor') {
    t.factor = Math.max(1, Number(field.value) || 1);
    playLabel(s);
    return;
  }
  try {
    const v = readPlayback(panel.querySelector('[data-trial-set="rapid"]').value, panel.querySelector('[data-trial-set="pierce"]').value);
    const run = buildRun(o, Object.assign({}, t, { rapid: v.rapid, pierce: v.pierce }));
    stopFrames(s);
    o.simulate.release(t.run);
    Object.assign(t, { rapid: v.rapid, pierce: v.pierce, run, time: 0 });
    redrawRun(s);
  } catch (e) {
    // The fields back to the values in force.
    panel.querySelector('[data-trial-set="rapid"]').value = String(t.rapid);
    panel.querySelector('[data-trial-set="pierce"]').value = String(t.pierce);
    o.report(e);
    o.toast(e && e.message !== undefined ? e.message : String(e), 1);
  }
}

// The view zoomed: marks sized in screen pixels and the live layer follow,
// once a frame however many wheel steps came.
function viewChanged(s) {
  if (!s.t || s.viewFrame) return;
  s.viewFrame = s.frames.request(() => {
    s.viewFrame = 0;
    if (!s.t) return;
    drawOverlay(s.t, s.o.host, s.o.escape);
    seek(s, s.t.time);
  });
}

// Leaving: no frame left pending, the engine's copy of the run freed now.
function leave(s) {
  const o = s.o;
  s.opening = 0;
  if (!s.t) return false;
  stopFrames(s);
  if (s.viewFrame) s.frames.cancel(s.viewFrame);
  s.viewFrame = 0;
  const panel = o.host.panel();
  panel.removeEventListener('click', s.handlers.click);
  panel.removeEventListener('change', s.handlers.change);
  panel.hidden = true;
  panel.innerHTML = '';
  o.simulate.release(s.t.run);
  s.t = null;
  o.host.simulating(false);
  o.host.fit();
  return true;
}
