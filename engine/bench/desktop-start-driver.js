// Page side of desktop-start-bench.js, run at document start in the shell: when
// the catalogue became usable (its tiles drawn: a tile tapped before the engine
// is ready opens when it is), when the engine was ready, when it was painted, and for WATCH_MS after that every change the page made (DOM
// mutations and running animations) in BUCKET_MS spans. It also times the
// engine's compile and instantiation by wrapping WebAssembly's functions, and
// reads the resource timings. Reports once, with done.
(function () {
  if (!location.pathname.endsWith('/app.html')) return;
  const WATCH_MS = 5000;
  const BUCKET_MS = 250;
  const post = (r) => window.webkit.messageHandlers.ovTestReport.postMessage(JSON.stringify(r));
  const now = () => performance.now();
  const marks = { origin: performance.timeOrigin };
  const wasm = [];

  // Times each call of WebAssembly's compile and instantiate functions.
  for (const name of ['compile', 'compileStreaming', 'instantiate', 'instantiateStreaming']) {
    const original = WebAssembly[name];
    if (typeof original !== 'function') continue;
    WebAssembly[name] = function (...args) {
      const entry = { name, start: now() };
      wasm.push(entry);
      const answer = original.apply(this, args);
      Promise.resolve(answer).then(() => { entry.end = now(); }, (e) => { entry.end = now(); entry.failed = String(e); });
      return answer;
    };
  }
  document.addEventListener('DOMContentLoaded', () => { marks.parsed = now(); });
  window.addEventListener('load', () => { marks.load = now(); });

  const engineReady = () => document.documentElement && document.documentElement.dataset.engine === 'ready';
  const usable = () => document.querySelector('#app [data-go]');
  const failed = () => document.documentElement && document.documentElement.dataset.engine === 'failed';

  const describe = (node) => {
    if (!node || node.nodeType !== 1) return node && node.parentElement ? describe(node.parentElement) + ' text' : '?';
    return node.tagName.toLowerCase() + (node.id ? '#' + node.id : '')
      + (typeof node.className === 'string' && node.className ? '.' + node.className.trim().split(/\s+/).join('.') : '');
  };

  // Every change after the catalogue was painted, by span and by what changed.
  function watchChanges() {
    const began = now();
    const spans = new Array(Math.ceil(WATCH_MS / BUCKET_MS)).fill(0);
    const what = new Map();
    const count = (key, at) => {
      const i = Math.floor((at - began) / BUCKET_MS);
      if (i < spans.length) spans[i]++;
      what.set(key, (what.get(key) || 0) + 1);
    };
    const observer = new MutationObserver((records) => {
      const at = now();
      for (const r of records) {
        count(r.type + ' ' + describe(r.target) + (r.attributeName ? ' [' + r.attributeName + ']' : ''), at);
      }
    });
    observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    const animations = new Map();
    const poll = setInterval(() => {
      for (const a of document.getAnimations()) {
        if (a.playState !== 'running') continue;
        const key = (a.constructor && a.constructor.name) + ' ' + (a.transitionProperty || a.animationName || '')
          + ' on ' + describe(a.effect && a.effect.target);
        animations.set(key, (animations.get(key) || 0) + 1);
        count('animation ' + key, now());
      }
    }, BUCKET_MS / 5);
    return new Promise((resolve) => setTimeout(() => {
      observer.disconnect();
      clearInterval(poll);
      resolve({ spans, what: [...what].sort((a, b) => b[1] - a[1]).slice(0, 20), animations: [...animations] });
    }, WATCH_MS));
  }

  function resources() {
    const entries = performance.getEntriesByType('resource');
    const scripts = entries.filter((e) => /\.js$/.test(e.name));
    return {
      count: entries.length,
      scripts: scripts.length,
      lastScriptEnd: scripts.reduce((m, e) => Math.max(m, e.responseEnd), 0),
      wasm: entries.filter((e) => /\.wasm$/.test(e.name)).map((e) => [e.startTime, e.responseEnd]),
    };
  }

  // After the watch, on a page at rest: how long the engine's file and one
  // module take to come through the shell's scheme on their own.
  async function fetchTimes() {
    const times = {};
    for (const url of ['engine/engine.wasm', 'main.js']) {
      const start = now();
      const bytes = (await (await fetch(url)).arrayBuffer()).byteLength;
      times[url] = { ms: now() - start, bytes };
    }
    return times;
  }

  // When the engine was ready, which may come after the catalogue is shown.
  function engineMark() {
    return new Promise((resolve) => {
      const look = () => {
        if (!engineReady() && !failed()) return false;
        marks.engine = now();
        resolve();
        return true;
      };
      if (look()) return;
      const watching = new MutationObserver(() => { if (look()) watching.disconnect(); });
      watching.observe(document.documentElement, { attributes: true, attributeFilter: ['data-engine'] });
    });
  }

  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  async function finish() {
    const engine = engineMark();
    marks.usable = now();
    marks.usableWall = Date.now();
    await frame();
    await frame();
    marks.painted = now();
    marks.paintedWall = Date.now();
    const changes = await watchChanges();
    await engine;
    if (failed()) throw new Error('the engine did not load');
    post({ page: 'desktop-start', done: true, marks, wasm, resources: resources(), changes, fetches: await fetchTimes() });
  }

  const waiting = new MutationObserver(() => {
    if (failed()) {
      waiting.disconnect();
      post({ page: 'desktop-start', done: true, failed: 'the engine did not load' });
    } else if (usable()) {
      waiting.disconnect();
      finish().catch((e) => post({ page: 'desktop-start', done: true, failed: String(e) }));
    }
  });
  waiting.observe(document, { subtree: true, childList: true, attributes: true });
})();
