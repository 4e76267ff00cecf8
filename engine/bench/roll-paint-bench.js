// What one rolled frame costs the page in Chromium, apart from the browser's
// frame: the engine's rolled view, the canvas paint in script, the canvas's
// raster (forced by reading one pixel back) and the script heap the paint
// leaves behind, per rolled component at defaults and a few poses, at the
// page's figure size. Each figure is the best of several tries, so a loaded
// machine moves it less than the frame benchmarks. Prints figures and the
// ratio of engine + script + raster to the 16 ms frame; asserts nothing.
// Usage: node engine/bench/roll-paint-bench.js [components…]
//   ROLL_COMPARE=/figures/other.js  also paints with that module, side by side.
//   ROLL_TAUS=0.002,0.5,1  paints those roll fractions instead (yaw -0.62, el 0.3).
/* global SheetmetalEngine -- the engine's factory, page-wide where the page loads it as a script */
'use strict';
const path = require('node:path');
const { serve } = require('../../config/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');

const FRAME = 16;
const CASES = process.argv.length > 2 ? process.argv.slice(2) : ['r1', 't1', 't2', 'e1', 's1', 'v1', 'h1'];
const POSES = process.env.ROLL_TAUS ? process.env.ROLL_TAUS.split(',').map((t) => ({ tau: +t, yaw: -0.62, el: 0.3 })) : [{ tau: 1, yaw: 0.6, el: 0.3 }, { tau: 0.5, yaw: -0.62, el: 0.3 }, { tau: 0.2, yaw: 2.1, el: 0.45 }];
// The figure box of the component page at 1300 × 900.
const SIZE = { width: 696, height: 150, scale: 1 };
const MODULES = ['/figures/rolled-canvas.js', ...(process.env.ROLL_COMPARE ? [process.env.ROLL_COMPARE] : [])];

// In the page: best-of figures for one pose, per painting module.
async function measure({ k, pose, size, modules }) {
  const engine = window.__engine;
  const args = JSON.stringify({ request: { k }, tau: pose.tau, view: { yaw: pose.yaw, el: pose.el } });
  // The third best: the least a frame takes, past a stray fast reading.
  const best = (times) => times.sort((a, b) => a - b)[2];
  const engineMs = [];
  let view = null;
  for (let i = 0; i < 12; i++) {
    const t0 = performance.now();
    const a = JSON.parse(engine.call('rolledView', args));
    engineMs.push(performance.now() - t0);
    if (!a.ok) return null;
    view = a.value;
  }
  const numbers = engine.numbers().slice();
  const inks = { fig: '#1f5fa8', mark: '#d9481c' };
  const out = { faces: view.faces, engine: best(engineMs), paints: [] };
  // The modules take turns, so neither is measured warmer or under a
  // quieter spell of the machine.
  const painters = [];
  for (const url of modules) {
    const canvas = document.createElement('canvas');
    canvas.width = size.width * size.scale;
    canvas.height = size.height * size.scale;
    document.body.append(canvas);
    painters.push({ url, canvas, ctx: canvas.getContext('2d'), paint: (await import(url)).paintRolledView, script: [], raster: [], heap: [] });
  }
  for (let i = 0; i < 30; i++) {
    for (const p of painters) {
      const t0 = performance.now();
      p.paint(p.ctx, view, numbers, size, inks);
      const t1 = performance.now();
      p.ctx.getImageData(0, 0, 1, 1);
      p.raster.push(performance.now() - t1);
      p.script.push(t1 - t0);
    }
  }
  // The heap apart, paint after paint as a roll paints; readings that do not
  // show 2,000 small objects made beside each paint are not trusted.
  let kept = null;
  for (const p of painters) {
    for (let i = 0; i < 15; i++) {
      const c0 = performance.memory.usedJSHeapSize;
      kept = Array.from({ length: 2000 }, (_, j) => ({ j }));
      if (performance.memory.usedJSHeapSize - c0 >= 16000) p.seen = true;
      const m0 = performance.memory.usedJSHeapSize;
      p.paint(p.ctx, view, numbers, size, inks);
      const grown = performance.memory.usedJSHeapSize - m0;
      // A collection within the paint hides what it made, and the heap's
      // size is not always brought up to date between two readings.
      if (grown > 0) p.heap.push(grown);
    }
  }
  for (const p of painters) {
    p.canvas.remove();
    const heap = !p.seen || !kept ? null : p.heap.sort((a, b) => a - b)[p.heap.length >> 1] || 0;
    out.paints.push({ url: p.url, script: best(p.script), raster: best(p.raster), heap });
  }
  return out;
}

(async () => {
  const server = await serve(path.join(__dirname, '..', '..', 'app'), 0);
  const browser = await launchBrowser(['--enable-precise-memory-info']);
  try {
    const page = await browser.context.newPage();
    const base = `http://127.0.0.1:${server.address().port}`;
    await page.route(base + '/blank.html', (r) => r.fulfill({ body: '<!doctype html><title>b</title>', contentType: 'text/html' }));
    await page.goto(base + '/blank.html');
    await page.addScriptTag({ url: '/engine/engine.js' });
    await page.evaluate(async () => { window.__engine = await SheetmetalEngine({ locateFile: (f) => '/engine/' + f }); });
    for (const k of CASES) {
      let worst = null;
      const lines = [];
      for (const pose of POSES) {
        const r = await page.evaluate(measure, { k, pose, size: SIZE, modules: MODULES });
        if (!r) break;
        const parts = r.paints.map((p) => {
          const sum = r.engine + p.script + p.raster;
          if (p.url === MODULES[0] && (!worst || sum > worst)) worst = sum;
          return `${p.url === MODULES[0] ? '' : `[${path.basename(p.url)}] `}script ${p.script.toFixed(1)} raster ${p.raster.toFixed(1)} `
            + `heap ${p.heap === null ? '?' : (p.heap / 1024).toFixed(0)} KB, sum ${sum.toFixed(1)} ms (ratio ${(sum / FRAME).toFixed(2)})`;
        });
        lines.push(`  tau ${pose.tau} yaw ${pose.yaw}: ${r.faces} faces, engine ${r.engine.toFixed(1)} ms; ${parts.join('; ')}`);
      }
      if (!lines.length) {
        console.log(`${k.padEnd(4)} no rolled view`);
        continue;
      }
      console.log(`${k.padEnd(4)} longest: ${worst.toFixed(1)} ms (ratio to ${FRAME} ms: ${(worst / FRAME).toFixed(2)})\n${lines.join('\n')}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
})();
