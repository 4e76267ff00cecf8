// The trial run's clock: what the playback shows at a time, a seek that
// writes only what changed, and play, pause and restart on animation frames.
import { phaseText } from './nesting-trial-texts.js';
import { drawOverlay } from './nesting-trial-overlay.js';

const FRAME_MAX_SECONDS = 0.25;

// Machine time one animation frame adds: the real time since the last one, capped, times the factor.
export const frameStep = (realSeconds, factor) => Math.min(Math.max(0, realSeconds), FRAME_MAX_SECONDS) * factor;

// Dash offset of a path's cut line at a time: 0 once cut, its length before.
// The path being cut is shown on the live layer, so its line keeps its length until done.
const cutLineOffset = (leg, time) => (leg.endTime <= time ? 0 : leg.length);

// s: {t (the open run's state), o (createTrial's options), frames, clockSeconds}.

// What the playback shows at a time, worked out without touching the page.
export function stateAt(s, time) {
  const t = s.t;
  const run = t.run;
  const found = s.o.simulate.legAt(run, time);
  const at = Math.min(Math.max(0, time), run.total);
  const ratio = run.total > 0 ? at / run.total : 1;
  return {
    found, time: at,
    cutting: found.leg && found.leg.kind === 'cut' && at < found.leg.endTime ? found.leg : null,
    bar: (Math.round(ratio * 1000) / 10) + '%', now: String(Math.round(ratio * 100)), phase: phaseText(run, found, at),
    clock: '已用 ' + s.clockSeconds(at) + ' / 总 ' + s.clockSeconds(run.total) + ' · 剩余 ' + s.clockSeconds(run.total - at) + ' · ' + t.factor + '×',
  };
}

// The panel's moving parts, found once per panel drawing: a frame asks the
// page for nothing while the panel it found is still in place.
function panelParts(s) {
  const t = s.t;
  if (t.parts && t.parts.panel.isConnected && t.parts.panel.contains(t.parts.phase)) return t.parts;
  const panel = s.o.host.panel();
  if (!t.parts || t.parts.panel !== panel || !panel.contains(t.parts.phase)) {
    t.parts = {
      panel, bar: panel.querySelector('[data-trial-bar]'), progress: panel.querySelector('[role="progressbar"]'),
      phase: panel.querySelector('[data-trial-phase]'), clock: panel.querySelector('[data-trial-clock]'),
    };
    t.shown = {};
  }
  return t.parts;
}

// Panel texts and attributes are written only when they change.
function show(t, key, el, write, value) {
  if (!el || t.shown[key] === value) return;
  t.shown[key] = value;
  write(el, value);
}

export function seek(s, time) {
  const t = s.t;
  if (time < t.time) t.offsets = [];
  const now = stateAt(s, time);
  t.time = now.time;
  t.live.draw(now.cutting, now.found.cutProgress || 0, s.o.host.toViewGroup(now.found.at));
  for (const { el, i, leg } of t.cuts) {
    const offset = cutLineOffset(leg, t.time);
    if (t.offsets[i] !== offset) {
      el.setAttribute('stroke-dashoffset', String(offset));
      t.offsets[i] = offset;
    }
  }
  const e = panelParts(s);
  const text = (el, v) => { el.textContent = v; };
  show(t, 'bar', e.bar, (el, v) => { el.style.width = v; }, now.bar);
  show(t, 'now', e.progress, (el, v) => el.setAttribute('aria-valuenow', v), now.now);
  show(t, 'phase', e.phase, text, now.phase);
  show(t, 'clock', e.clock, text, now.clock);
}

export function playLabel(s) {
  const t = s.t;
  const b = s.o.host.panel().querySelector('[data-trial="play"]');
  if (!b) return;
  b.textContent = t.playing ? '暂停' : t.time >= t.run.total ? '重新模拟' : '开始模拟';
}

function tick(s) {
  const t = s.t;
  if (!t || !t.playing) return;
  const now = s.frames.now();
  const step = frameStep((now - t.last) / 1000, t.factor);
  t.last = now;
  seek(s, t.time + step);
  if (t.time >= t.run.total) {
    t.playing = false;
    t.frame = 0;
    playLabel(s);
    return;
  }
  t.frame = s.frames.request(() => tick(s));
}

export function stopFrames(s) {
  const t = s.t;
  if (t.frame) s.frames.cancel(t.frame);
  t.frame = 0;
  t.playing = false;
}

// From the start again: the cut lines back to uncut.
export function rewind(s) {
  s.t.time = 0;
  drawOverlay(s.t, s.o.host, s.o.escape);
  seek(s, 0);
}

// Play, or pause when playing; a run played to its end starts again.
export function play(s) {
  const t = s.t;
  if (t.playing) {
    stopFrames(s);
    seek(s, t.time);
    playLabel(s);
    return;
  }
  if (t.time >= t.run.total) rewind(s);
  t.playing = true;
  t.last = s.frames.now();
  t.frame = s.frames.request(() => tick(s));
  playLabel(s);
}

export function restart(s) {
  stopFrames(s);
  rewind(s);
  play(s);
}
