// The trial run's calculation, done by the engine. A run is built once and
// kept in the engine behind a handle, so each playback frame sends only a
// time. Segments are measured by the engine's own segmentLength (the one the
// geometry core exposes), so a segmentLength argument is not needed.
import { Engine } from '../platform/engine-client.js';


function deepFreeze(value) {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}

const handles = new WeakMap();
// A run the page drops frees its engine copy.
const released = typeof FinalizationRegistry === 'function'
  ? new FinalizationRegistry((handle) => {
    try { Engine.call('machine.trialRelease', { handle }); } catch (e) { /* engine gone */ }
  })
  : null;

function remember(run, handle) {
  handles.set(run, handle);
  if (released) released.register(run, handle);
}

function handleOf(run) {
  if (handles.has(run)) return handles.get(run);
  if (!run || !Array.isArray(run.legs) || run.legs.length === 0) throw new Error('试运行没有可播放的路径');
  const { handle } = Engine.callExact('machine.trialAdopt', { legs: run.legs });
  remember(run, handle);
  return handle;
}

let corners = null;

const OVNestingSimulate = Object.freeze({
  get CORNERS() {
    if (!corners) {
      const table = {};
      for (const c of Engine.call('machine.corners')) table[c.key] = { label: c.label, right: c.right, top: c.top };
      corners = deepFreeze(table);
    }
    return corners;
  },

  buildRun(options) {
    const o = options || {};
    const { run, handle } = Engine.callExact('machine.trialRun', {
      paths: o.paths, stock: o.stock, startCorner: o.startCorner, feed: o.feed, rapidFeed: o.rapidFeed,
      pierceSeconds: o.pierceSeconds, returnToOrigin: o.returnToOrigin === true,
    });
    run.longTravels = run.longTravelIndexes.map((i) => run.legs[i]);
    delete run.longTravelIndexes;
    deepFreeze(run);
    remember(run, handle);
    return run;
  },

  legAt(run, time) {
    const handle = handleOf(run);
    const t = Number(time);
    const p = Engine.call('machine.trialLegAt', { handle, time: Number.isFinite(t) ? t : t > 0 ? run.total : 0 });
    return { leg: run.legs[p.index], progress: p.progress, cutProgress: p.cutProgress, at: p.at };
  },

  pointOn(segments, distance) {
    return Engine.callExact('machine.pointOn', { segments: segments || [], distance: Number(distance) || 0 });
  },

  formatSeconds(seconds) {
    return Engine.callExact('machine.formatSeconds', { seconds: Number(seconds) });
  },
});

export { OVNestingSimulate };
