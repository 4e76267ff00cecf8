// Injected into the shell's test host by roll-shell-bench.js: rolls, drags and unrolls
// each case's figure in WebKitGTK and reports, per case, the longest frame
// interval and the longest frame's own work (from the frame's start to a
// message posted in it, which is taken after its rendering update); and, to
// tell the page's work from the compositor's, what one formed view costs in
// script alone, on average over a turn: the engine's answer and its paint on
// a canvas off the page (read back, so WebKit has drawn it).
// Runs after the shell drivers' prelude (post, pause, $, until) and frame-recorder.js.
/* global ROLL_CASES, ROLL_FORMED, ROLL_WAIT, recordFrames -- roll-shell-bench.js puts them before this driver */
(function () {
  'use strict';
  if (!location.pathname.endsWith('/app.html')) return;
  // roll-shell-bench.js puts the cases named on its command line before this driver.
  const CASES = typeof ROLL_CASES !== 'undefined' ? ROLL_CASES : ['r1', 't1', 't2', 'e1', 's1', 'v1', 'h1'];
  // How many times a page drawn formed is unrolled (--formed=N on the bench's
  // command line), and how long it rests before (ROLL_WAIT ms).
  const FORMED = typeof ROLL_FORMED !== 'undefined' ? ROLL_FORMED : 1;
  const WAIT = typeof ROLL_WAIT !== 'undefined' ? ROLL_WAIT : 300;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

  try {
    localStorage.clear();
    localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'MANUAL' }));
  } catch (e) { /* the report says what failed */ }

  // The page's own tasks that ran 8 ms or more, as [start, ms, what]: the
  // frame recorder sees only the frames' work, and a task between two frames
  // (a timer, the worker's answer) makes the interval long all the same. A
  // long interval with neither is WebKit's own work between frames, such as
  // the style it recalculates soon after a change, before the next frame.
  const tasks = [];
  const LONG_TASK = 8;
  const timed = (what, f) => function (...args) {
    const t = performance.now();
    try {
      return f.apply(this, args);
    } finally {
      const ms = performance.now() - t;
      if (ms >= LONG_TASK) tasks.push([t, ms, what]);
    }
  };
  const nameOf = (f) => f.name || String(f).replace(/\s+/g, ' ').slice(0, 60);
  const pageSetTimeout = window.setTimeout;
  window.setTimeout = function (f, ...rest) {
    return pageSetTimeout.call(window, typeof f === 'function' ? timed('timer ' + nameOf(f), f) : f, ...rest);
  };

  // The painting worker's pictures as the page hears of them: when each pose
  // was posted and when its picture landed. A worker that cannot keep up
  // shows as long gaps between pictures and poses skipped.
  const posted = new Map();
  const pictures = [];
  let workerStarted = 0;
  if (typeof window.Worker === 'function') {
    const PageWorker = window.Worker;
    window.Worker = class extends PageWorker {
      constructor(url, options) {
        super(url, options);
        workerStarted = performance.now();
        const own = Object.getOwnPropertyDescriptor(PageWorker.prototype, 'onmessage')
          || Object.getOwnPropertyDescriptor(Object.getPrototypeOf(PageWorker.prototype), 'onmessage');
        if (own && own.set) {
          Object.defineProperty(this, 'onmessage', {
            set: (f) => { own.set.call(this, typeof f === 'function' ? timed('worker ' + nameOf(f), f) : f); },
            get: () => own.get.call(this),
          });
        }
        this.addEventListener('message', (ev) => {
          const id = ev.data && ev.data.painted;
          if (id) pictures.push([performance.now(), id]);
        });
      }

      postMessage(message, transfer) {
        if (message && message.id) posted.set(message.id, performance.now());
        super.postMessage(message, transfer);
      }
    };
  }

  // The worker's pictures since `from`: how many, of how many poses posted,
  // the longest gap between two and the longest wait from a pose's post to
  // its picture.
  function workerSince(from) {
    const got = pictures.filter(([t]) => t >= from);
    const sent = [...posted.values()].filter((t) => t >= from).length;
    let gap = 0;
    let lag = 0;
    for (let i = 0; i < got.length; i++) {
      if (i > 0) gap = Math.max(gap, got[i][0] - got[i - 1][0]);
      if (posted.has(got[i][1])) lag = Math.max(lag, got[i][0] - posted.get(got[i][1]));
    }
    return { pictures: got.length, posted: sent, gap, lag };
  }

  // recordFrames() comes from frame-recorder.js, put before this driver. The
  // typical frame is the median work of the frames that began before the act
  // ended: under load the longest frame says more about the machine; `all`
  // sums the work of every frame, less noisy than the longest. The slow
  // frames are listed as [interval, work, start after the act]. The longest
  // interval is also split at the act's end as the driver saw it (a roll's
  // up to one wait of `until` after its last pose): `during` the act, and
  // `after` it, while the page shows no change and only the recorder asks
  // for frames, so a late frame there is the shell's own pacing.
  function recorder() {
    const stop = recordFrames();
    const began = performance.now();
    return async () => {
      const ended = performance.now();
      const done = await stop(400);
      const most = (i, frames = done) => frames.reduce((m, f) => Math.max(m, f[i]), 0);
      const inAct = done.filter((f) => f[2] < ended);
      const acting = inAct.map((f) => f[1]).sort((a, b) => a - b);
      return {
        worker: workerSince(began),
        at: performance.timeOrigin + began,
        interval: most(0), work: most(1), typical: acting.length ? acting[acting.length >> 1] : 0,
        during: most(0, inAct), after: most(0, done.filter((f) => f[2] >= ended)),
        all: done.reduce((sum, f) => sum + f[1], 0),
        first: done.length ? done[0][1] : 0,
        late: done.filter((f) => f[0] > 1.5 * 16.7).length, frames: done.length,
        list: done.map((f) => [Math.round(f[0]), Math.round(f[1]), Math.round(f[2] - began)]).filter((f) => f[0] > 20 || f[1] > 12),
        tasks: tasks.filter(([t]) => t >= began).map(([t, ms, what]) => [Math.round(t - began), Math.round(ms), what]),
        intervals: done.map((f) => Math.round(f[0] * 10) / 10),
      };
    };
  }

  // Clicks the roll button; answers how long its own task took (the engine
  // asked and the first pose sent, the labels changed and laid out).
  const clickRoll = () => {
    const t = performance.now();
    $('#roll').click();
    return performance.now() - t;
  };

  const pointer = (el, type, x, y) => el.dispatchEvent(new PointerEvent(type, {
    bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: 5, isPrimary: true, pointerType: 'mouse',
  }));

  async function scriptOnly(k) {
    const { paintRolledView } = await import(new URL('/figures/rolled-canvas.js', location.href).href);
    const rect = $('#figbox').getBoundingClientRect();
    const c = document.createElement('canvas');
    c.width = Math.round(rect.width);
    c.height = Math.round(rect.height);
    const ctx = c.getContext('2d');
    const size = { width: c.width, height: c.height, scale: 1 };
    const inks = { fig: '#1f5fa8', mark: '#d9481c' };
    const request = __modules.engineRequest(k);
    const TURNS = 12;
    let engine = 0;
    let paint = 0;
    for (let i = -1; i < TURNS; i++) {
      const t0 = performance.now();
      let t1 = t0;
      __modules.Engine.useNumbers('rolledView', { request, tau: 1, view: { yaw: 0.6 + 0.1 * i, el: 0.3 } }, (view, numbers) => {
        t1 = performance.now();
        paintRolledView(ctx, view, numbers, size, inks);
      });
      ctx.getImageData(0, 0, 1, 1);
      // The first turn warms up and is not counted.
      if (i < 0) continue;
      engine += t1 - t0;
      paint += performance.now() - t1;
    }
    return { engine: engine / TURNS, paint: paint / TURNS };
  }

  // A drag across the figure's box, turning the formed view.
  async function dragged() {
    const box = $('#figbox');
    const rect = box.getBoundingClientRect();
    const x = rect.left + rect.width / 2;
    const y = rect.top + rect.height / 2;
    const stop = recorder();
    pointer(box, 'pointerdown', x, y);
    for (let i = 1; i <= 20; i++) {
      pointer(box, 'pointermove', x + i * 6, y + i * 2);
      await frame();
    }
    pointer(box, 'pointerup', x + 120, y + 40);
    return stop();
  }

  // A page drawn formed, as opened after a formed view was saved.
  // Answers how long the task that drew it took.
  async function drawnFormedPage(k) {
    __modules.S.tau[k] = 1;
    const t = performance.now();
    __modules.redraw();
    const drawn = performance.now() - t;
    await until(() => $('#roll') && $('#roll').classList.contains('on') && $('#figbox').dataset.rot, 'the formed page of ' + k);
    await pause(WAIT);
    return drawn;
  }

  async function one(k) {
    __modules.S.tau[k] = 0;
    __modules.go('calc', k);
    await until(() => __modules.S.cur === k && $('#pout'), 'the page of ' + k);
    if (!$('#roll')) return null;
    await pause(300);
    // Whether the page readied the worker before the first roll.
    const warm = workerStarted > 0;
    let stop = recorder();
    const click = clickRoll();
    await until(() => __modules.S.tau[k] === 1 && $('#figbox canvas'), 'the roll of ' + k);
    const roll = { ...await stop(), click };
    const drag = await dragged();
    await pause(300);
    // Back to flat: the roll's frames, then the drawing shown again.
    stop = recorder();
    const unclick = clickRoll();
    await until(() => __modules.S.tau[k] === 0 && !$('#figbox').dataset.rot, 'the unroll of ' + k);
    const unroll = { ...await stop(), click: unclick };
    // A page drawn formed (as opened after a formed view was saved), unrolled:
    // its formed drawing gives way to the flat one.
    const drawnFormed = [];
    for (let i = 0; i < FORMED; i++) {
      const drawn = await drawnFormedPage(k);
      stop = recorder();
      const click = clickRoll();
      await until(() => __modules.S.tau[k] === 0 && !$('#figbox').dataset.rot, 'the unroll of the formed page of ' + k);
      drawnFormed.push({ ...await stop(), drawn, click });
    }
    // The same page turned before it is unrolled.
    await drawnFormedPage(k);
    const dragFormed = await dragged();
    return { roll, drag, unroll, drawnFormed, dragFormed, warm, script: await scriptOnly(k) };
  }

  (async () => {
    const r = { cases: [] };
    try {
      await until(() => document.documentElement && document.documentElement.dataset.engine === 'ready', 'the engine');
      for (const k of CASES) r.cases.push({ k, frames: await one(k) });
    } catch (e) {
      // WebKit's stack leaves out the message.
      r.failed = String(e) + (e && e.stack ? ' at ' + e.stack : '');
    }
    post({ page: 'roll-frames', results: r, done: true });
  })();
})();
