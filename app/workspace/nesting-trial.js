// The trial run in the fullscreen editor: the device program's own machine
// paths played back as rapid, pierce and cut, with its report. The timing
// is the engine's; this module draws it and drives the clock.
import { defaultCorner, outputSettings } from './nesting-settings.js';
import { segmentCommand } from './nesting-drawing.js';

export const SIM_RATES = Object.freeze([1, 2, 5, 10, 20, 50]);
export const SIM_RAPID = 12000;  // mm/min
export const SIM_PIERCE = 0.5;  // s
const SIM_RATE_START = 10;
const SIM_FEED = 1200;  // mm/min, when the settings give none
const FRAME_MAX_SECONDS = 0.25;
const NUMBERED_PATHS_MAX = 60;
const RETURNING_POSTPROCESSOR = 'plasma-cam-std';

const NOTES = Object.freeze({
  'laser-cypcut': 'CypCut 模式输出 DXF，实际由机端套料软件排布；这里按当前排版路径预演。',
  'plasma-hypertherm': '该后处理的切割速度由机端决定；试运行按上方填写的通用速度估算，上机前仍须空运行。',
  'plasma-qtplasmac': '该后处理的切割速度由机端决定；试运行按上方填写的通用速度估算，上机前仍须空运行。',
});
const NOTE_OTHERS = '试运行按设备程序使用的同一套切割路径计算；不含升降速、拐角减速与机端加速度，上机前仍须空运行。';

// A number rounded for display; a value that rounds to zero reads "0.0", never "-0.0".
export const fixedText = (v, digits) => {
  const text = Number(v).toFixed(digits);
  return /^-0\.?0*$/.test(text) ? text.slice(1) : text;
};
export const simLength = (mm) => (mm >= 1000 ? fixedText(mm / 1000, 2) + ' m' : fixedText(mm, 1) + ' mm');
export const pointText = (p) => '(' + fixedText(p.x, 1) + ', ' + fixedText(p.y, 1) + ')';

// Machine time one animation frame adds: the real time since the last one, capped, times the factor.
export const frameStep = (realSeconds, factor) => Math.min(Math.max(0, realSeconds), FRAME_MAX_SECONDS) * factor;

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

const SVG_NS = 'http://www.w3.org/2000/svg';
const cutLegs = (run) => run.legs.filter((l) => l.kind === 'cut');

// What the machine does at `time` on the leg legAt found.
export function phaseText(run, found, time) {
  if (time >= run.total) return '模拟完成：' + run.count + ' 刀全部走完。';
  const leg = found.leg;
  if (leg.kind === 'rapid') {
    if (leg.returning) return '收尾空程回机器原点（' + simLength(leg.length) + '）';
    return '空程定位到第 ' + (leg.nextPathIndex + 1) + ' 刀起点（' + simLength(leg.length) + '）';
  }
  const number = leg.pathIndex + 1;
  if (time - leg.startTime < leg.pierce) return '穿孔停留 ' + fixedText(leg.pierce, 1) + ' 秒 · 即将切割 PATH ' + number;
  return '正在切割 PATH ' + number + ' / ' + run.count + ' · ' + leg.partId + ' · '
    + Math.round((found.cutProgress || 0) * 100) + '%';
}

export function smoothnessLine(run) {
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

export function startLine(run) {
  const first = run.legs[0];
  return '起点：以零件组' + run.corner.label + '角为机器 (0,0)。第 1 刀从板材 ' + pointText(run.start) + ' mm（机器 '
    + pointText(run.startMachine) + '）开始'
    + (first && first.kind === 'rapid' ? '，首次空程 ' + simLength(first.length) + '。' : '，第一刀就在原点附近。');
}

const segmentsPath = (segments) => (segments.length
  ? 'M' + segments[0].start.x + ' ' + segments[0].start.y + segments.map(segmentCommand).join('') : '');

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

// Overlay in sheet millimetres (inside the y-flipped group): rapids, pending and cut lines.
// The cut lines scale with the view, so their dashes are measured along the path.
export function sheetOverlay(run, k) {
  const width = 2.6 / Math.max(0.05, k);
  const rapids = run.legs.filter((l) => l.kind === 'rapid').map((l) => '<line class="trial-rapid" x1="' + l.from.x + '" y1="'
    + l.from.y + '" x2="' + l.to.x + '" y2="' + l.to.y + '"/>').join('');
  const legs = cutLegs(run);
  const pending = legs.map((l) => '<path class="trial-pending" d="' + segmentsPath(l.segments) + '"/>').join('');
  const cuts = legs.map((l) => '<path class="trial-cut" data-trial-cut="' + l.pathIndex + '" d="' + segmentsPath(l.segments)
    + '" stroke-width="' + width + '" pathLength="' + l.length + '" stroke-dasharray="' + l.length + ' ' + l.length + '" stroke-dashoffset="' + l.length + '"/>').join('');
  return rapids + pending + cuts;
}

// Marks in the view group, sized in screen pixels: origin cross and tag,
// first start and path numbers (up to 60 paths); the head moves on the live
// layer. `at` maps a sheet point into the group.
export function screenOverlay(run, k, at, esc) {
  const px = (n) => n / Math.max(0.05, k);
  const o = at(run.corner.origin);
  const s = at(run.start);
  const cross = '<line x1="' + (o.x - px(6)) + '" y1="' + o.y + '" x2="' + (o.x + px(6)) + '" y2="' + o.y + '"/><line x1="' + o.x
    + '" y1="' + (o.y - px(6)) + '" x2="' + o.x + '" y2="' + (o.y + px(6)) + '"/>';
  const tag = (p, dx, dy, size, anchor, text) => '<text x="' + (p.x + px(dx)) + '" y="' + (p.y + px(dy)) + '" font-size="' + px(size)
    + '"' + (anchor ? ' text-anchor="' + anchor + '"' : '') + '>' + esc(text) + '</text>';
  const legs = cutLegs(run);
  const numbers = legs.length <= NUMBERED_PATHS_MAX
    ? legs.map((l) => tag(at(l.segments[0].start), 0, 0, 10, '', String(l.pathIndex + 1))).join('') : '';
  return '<g class="trial-origin">' + cross + tag(o, -8, -8, 11, 'end', '零件组原点 ' + run.corner.label) + '</g>'
    + '<circle class="trial-first" cx="' + s.x + '" cy="' + s.y + '" r="' + px(7) + '"/>' + tag(s, 9, -9, 11, '', '第 1 刀起点')
    + '<g class="trial-numbers">' + numbers + '</g>';
}

// Dash offset of a path's cut line at a time: 0 once cut, its length before.
// The path being cut is shown on the live layer, so its line keeps its length until done.
export const cutLineOffset = (leg, time) => (leg.endTime <= time ? 0 : leg.length);

// The live layer: a canvas over the drawing with the path being cut, as far as
// it is cut, and the tool head. Painting it leaves the drawing untouched, so a
// frame costs one small canvas however many paths there are.
function createLiveLayer(doc, size, view, flipY, colours, legs) {
  const canvas = doc.createElement('canvas');
  const ratio = (doc.defaultView && doc.defaultView.devicePixelRatio) || 1;
  canvas.width = Math.round(size.width * ratio);
  canvas.height = Math.round(size.height * ratio);
  canvas.style.width = size.width + 'px';
  canvas.style.height = size.height + 'px';
  const ctx = canvas.getContext('2d');
  // Every path's shape is made now, before the first frame needs it.
  const shapes = new Map(legs.map((leg) => [leg, new Path2D(segmentsPath(leg.segments))]));
  const pathOf = (leg) => shapes.get(leg) || new Path2D(segmentsPath(leg.segments));
  function draw(leg, cutProgress, head) {
    if (!ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (leg && cutProgress > 0) {
      // sheet millimetres to canvas pixels: the view after the y flip
      ctx.setTransform(ratio * view.k, 0, 0, -ratio * view.k, ratio * view.x, ratio * (view.y + view.k * flipY));
      ctx.lineWidth = 2.6 / view.k;
      ctx.strokeStyle = colours.ink;
      ctx.setLineDash([leg.length, leg.length]);
      ctx.lineDashOffset = leg.length * (1 - cutProgress);
      ctx.stroke(pathOf(leg));
    }
    const x = ratio * (view.x + view.k * head.x);
    const y = ratio * (view.y + view.k * head.y);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.setLineDash([]);
    ctx.globalAlpha = 0.7;
    ctx.fillStyle = colours.soft;
    ctx.beginPath();
    ctx.arc(x, y, 12 * ratio, 0, 2 * Math.PI);
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.fillStyle = colours.ink;
    ctx.beginPath();
    ctx.arc(x, y, 6 * ratio, 0, 2 * Math.PI);
    ctx.fill();
  }
  // One dashed stroke now sets the canvas up; the first seek paints over it.
  if (legs.length) draw(legs[0], 0.5, { x: 0, y: 0 });
  return { canvas, draw };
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
  let t = null;
  let opening = 0;
  const frames = o.frames || {
    request: (f) => requestAnimationFrame(f), cancel: (id) => cancelAnimationFrame(id), now: () => performance.now(),
  };

  const clockSeconds = secondsWriter((seconds) => o.simulate.formatSeconds(seconds));
  const shown = () => t !== null;
  const release = (run) => o.simulate.release(run);

  function refuse(e) {
    o.report(e);
    o.toast('TXT 试运行无法开始：' + (e && e.message !== undefined ? e.message : String(e)), 1);
  }

  function build(state) {
    return o.simulate.buildRun({
      paths: state.paths, stock: state.box, startCorner: state.corner, feed: state.feed, rapidFeed: state.rapid,
      pierceSeconds: state.pierce, returnToOrigin: state.returnToOrigin,
    });
  }

  async function open() {
    if (t || opening) return;
    if (o.layout.parts.length === 0) {
      o.toast('板上还没有零件，先加入构件再试运行', 1);
      return;
    }
    const ticket = ++opening;
    let state;
    try {
      const machine = o.getMachine();
      const paths = await o.loadPaths(outputSettings(o.layout, machine));
      if (ticket !== opening) return;
      if (!paths.length) {
        o.toast('没有可切割的 CUT 路径', 1);
        return;
      }
      state = Object.assign(trialSettings(machine), {
        paths, box: o.api.pathBounds(paths), postprocessor: machine.postprocessor, rapid: SIM_RAPID, pierce: SIM_PIERCE,
        factor: SIM_RATE_START, time: 0, playing: false, frame: 0, last: 0, offsets: [],
      });
      state.run = build(state);
    } catch (e) {
      if (ticket === opening) refuse(e);
      return;
    } finally {
      if (ticket === opening) opening = 0;
    }
    t = state;
    o.host.simulating(true);
    const panel = o.host.panel();
    panel.hidden = false;
    panel.innerHTML = panelMarkup(t, o.escape, o.simulate.formatSeconds);
    // The panel takes room from the drawing: fit the sheet into what is left.
    o.host.fit();
    panel.addEventListener('click', onClick);
    panel.addEventListener('change', onChange);
    drawAll();
    warmAfterOpen(state);
  }

  // The first few dozen frames of a playback ran several times slower than
  // the rest while the script behind a frame was still being compiled: work
  // out frames that are never shown once, between tasks, before play.
  function warmAfterOpen(state) {
    const WARM_FRAMES = 48;
    setTimeout(() => {
      if (t !== state) return;
      for (let i = 0; i < WARM_FRAMES; i++) stateAt((state.run.total * i) / WARM_FRAMES);
    }, 0);
  }

  function drawPanel() {
    o.host.panel().innerHTML = panelMarkup(t, o.escape, o.simulate.formatSeconds);
  }

  // The still lines and marks go into the editor's drawing; what moves every
  // frame is on the live layer laid over it.
  function drawOverlay() {
    const doc = o.host.panel().ownerDocument;
    for (const el of doc.querySelectorAll('[data-trial-overlay]')) el.remove();
    const sheet = doc.createElementNS(SVG_NS, 'g');
    sheet.setAttribute('data-trial-overlay', 'sheet');
    sheet.innerHTML = sheetOverlay(t.run, o.host.view().k);
    o.host.mmGroup().appendChild(sheet);
    const screen = doc.createElementNS(SVG_NS, 'g');
    screen.setAttribute('data-trial-overlay', 'screen');
    screen.innerHTML = screenOverlay(t.run, o.host.view().k, o.host.toViewGroup, o.escape);
    o.host.viewGroup().appendChild(screen);
    const drawing = o.host.viewGroup().ownerSVGElement;
    const style = doc.defaultView.getComputedStyle(drawing);
    const colours = { ink: style.getPropertyValue('--accent-ink').trim(), soft: style.getPropertyValue('--accent-soft').trim() };
    const size = { width: Number(drawing.getAttribute('width')), height: Number(drawing.getAttribute('height')) };
    t.live = createLiveLayer(doc, size, Object.assign({}, o.host.view()), o.host.toViewGroup({ x: 0, y: 0 }).y, colours,
      cutLegs(t.run));
    t.live.canvas.setAttribute('data-trial-overlay', 'live');
    t.live.canvas.className = 'trial-live';
    drawing.after(t.live.canvas);
    const legOf = new Map(cutLegs(t.run).map((l) => [l.pathIndex, l]));
    t.cuts = [...sheet.querySelectorAll('[data-trial-cut]')].map((el) => {
      const i = Number(el.getAttribute('data-trial-cut'));
      return { el, i, leg: legOf.get(i) };
    });
    t.offsets = [];
    t.shown = {};
  }

  // Panel texts and attributes are written only when they change.
  function show(key, el, write, value) {
    if (!el || t.shown[key] === value) return;
    t.shown[key] = value;
    write(el, value);
  }

  // After a rebuild: the run's texts again; the settings keep their fields and focus.
  function redrawRun() {
    const panel = o.host.panel();
    panel.querySelector('[data-trial-summary]').innerHTML = summaryMarkup(t.run, o.escape, o.simulate.formatSeconds);
    panel.querySelector('[data-trial-notes]').innerHTML = notesMarkup(t, o.escape, o.simulate.formatSeconds);
    drawOverlay();
    seek(t.time);
    playLabel();
  }

  function drawAll() {
    drawPanel();
    drawOverlay();
    seek(t.time);
    playLabel();
  }

  function playLabel() {
    const b = o.host.panel().querySelector('[data-trial="play"]');
    if (!b) return;
    b.textContent = t.playing ? '暂停' : t.time >= t.run.total ? '重新模拟' : '开始模拟';
  }

  // What the playback shows at a time, worked out without touching the page.
  function stateAt(time) {
    const run = t.run;
    const found = o.simulate.legAt(run, time);
    const at = Math.min(Math.max(0, time), run.total);
    const ratio = run.total > 0 ? at / run.total : 1;
    return {
      found, time: at,
      cutting: found.leg && found.leg.kind === 'cut' && at < found.leg.endTime ? found.leg : null,
      bar: (Math.round(ratio * 1000) / 10) + '%', now: String(Math.round(ratio * 100)), phase: phaseText(run, found, at),
      clock: '已用 ' + clockSeconds(at) + ' / 总 ' + clockSeconds(run.total) + ' · 剩余 ' + clockSeconds(run.total - at) + ' · ' + t.factor + '×',
    };
  }

  function seek(time) {
    if (time < t.time) t.offsets = [];
    const s = stateAt(time);
    t.time = s.time;
    t.live.draw(s.cutting, s.found.cutProgress || 0, o.host.toViewGroup(s.found.at));
    for (const { el, i, leg } of t.cuts) {
      const offset = cutLineOffset(leg, t.time);
      if (t.offsets[i] !== offset) {
        el.setAttribute('stroke-dashoffset', String(offset));
        t.offsets[i] = offset;
      }
    }
    const e = panelParts();
    const text = (el, v) => { el.textContent = v; };
    show('bar', e.bar, (el, v) => { el.style.width = v; }, s.bar);
    show('now', e.progress, (el, v) => el.setAttribute('aria-valuenow', v), s.now);
    show('phase', e.phase, text, s.phase);
    show('clock', e.clock, text, s.clock);
  }

  // The panel's moving parts, found once per panel drawing: a frame asks the
  // page for nothing while the panel it found is still in place.
  function panelParts() {
    if (t.parts && t.parts.panel.isConnected && t.parts.panel.contains(t.parts.phase)) return t.parts;
    const panel = o.host.panel();
    if (!t.parts || t.parts.panel !== panel || !panel.contains(t.parts.phase)) {
      t.parts = {
        panel, bar: panel.querySelector('[data-trial-bar]'), progress: panel.querySelector('[role="progressbar"]'),
        phase: panel.querySelector('[data-trial-phase]'), clock: panel.querySelector('[data-trial-clock]'),
      };
      t.shown = {};
    }
    return t.parts;
  }

  function tick() {
    if (!t || !t.playing) return;
    const now = frames.now();
    const step = frameStep((now - t.last) / 1000, t.factor);
    t.last = now;
    seek(t.time + step);
    if (t.time >= t.run.total) {
      t.playing = false;
      t.frame = 0;
      playLabel();
      return;
    }
    t.frame = frames.request(tick);
  }

  function stopFrames() {
    if (t.frame) frames.cancel(t.frame);
    t.frame = 0;
    t.playing = false;
  }

  function play() {
    if (t.playing) {
      stopFrames();
      seek(t.time);
      playLabel();
      return;
    }
    if (t.time >= t.run.total) {
      t.time = 0;
      drawOverlay();
      seek(0);
    }
    t.playing = true;
    t.last = frames.now();
    t.frame = frames.request(tick);
    playLabel();
  }

  function restart() {
    stopFrames();
    t.time = 0;
    drawOverlay();
    seek(0);
    play();
  }

  function onClick(ev) {
    const b = ev.target.closest && ev.target.closest('[data-trial]');
    if (!b || !t) return;
    const what = b.getAttribute('data-trial');
    if (what === 'play') play();
    else if (what === 'restart') restart();
    else if (what === 'leave') leave();
  }

  function onChange(ev) {
    const field = ev.target.closest && ev.target.closest('[data-trial-set]');
    if (!field || !t) return;
    const panel = o.host.panel();
    if (field.getAttribute('data-trial-set') === 'factor') {
      t.factor = Math.max(1, Number(field.value) || 1);
      playLabel();
      return;
    }
    try {
      const v = readPlayback(panel.querySelector('[data-trial-set="rapid"]').value, panel.querySelector('[data-trial-set="pierce"]').value);
      const next = Object.assign({}, t, { rapid: v.rapid, pierce: v.pierce });
      const run = build(next);
      stopFrames();
      release(t.run);
      Object.assign(t, { rapid: v.rapid, pierce: v.pierce, run, time: 0 });
      redrawRun();
    } catch (e) {
      showPlayback(panel);
      o.report(e);
      o.toast(e && e.message !== undefined ? e.message : String(e), 1);
    }
  }

  // The fields back to the values in force, after a refusal.
  function showPlayback(panel) {
    panel.querySelector('[data-trial-set="rapid"]').value = String(t.rapid);
    panel.querySelector('[data-trial-set="pierce"]').value = String(t.pierce);
  }

  // The view zoomed: marks sized in screen pixels and the live layer follow,
  // once a frame however many wheel steps came.
  let viewFrame = 0;
  function viewChanged() {
    if (!t || viewFrame) return;
    viewFrame = frames.request(() => {
      viewFrame = 0;
      if (!t) return;
      drawOverlay();
      seek(t.time);
    });
  }

  // Leaving: no frame left pending, the engine's copy of the run freed now.
  function leave() {
    opening = 0;
    if (!t) return false;
    stopFrames();
    if (viewFrame) frames.cancel(viewFrame);
    viewFrame = 0;
    const panel = o.host.panel();
    panel.removeEventListener('click', onClick);
    panel.removeEventListener('change', onChange);
    panel.hidden = true;
    panel.innerHTML = '';
    release(t.run);
    t = null;
    o.host.simulating(false);
    o.host.fit();
    return true;
  }

  return Object.freeze({ open, leave, shown, viewChanged });
}
