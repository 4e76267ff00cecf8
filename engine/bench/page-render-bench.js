// Time of one component page render in Chromium (fields + run + markup), per
// component at its defaults, and what leaving geometry out of the view's run
// saves on the largest elbow set. Prints numbers and ratios; asserts nothing.
// Usage: node engine/bench/page-render-bench.js   (after make wasm)
'use strict';
const path = require('node:path');
const { serve } = require('../../config/static-server.js');
const { launchBrowser } = require('../../e2e/browser.js');

const ROUNDS = 20;

(async () => {
  const server = await serve(path.join(__dirname, '..', '..', 'app'), 0);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
      if (!localStorage.getItem('sm10')) localStorage.setItem('sm10', JSON.stringify({ modeChosen: true }));
    });
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    const rows = await page.evaluate((rounds) => {
      const time = (fn) => {
        fn();
        const t0 = performance.now();
        for (let i = 0; i < rounds; i++) fn();
        return (performance.now() - t0) / rounds;
      };
      const out = [];
      for (const k of __modules.PAGES.keys()) __modules.page(k);  // warm up the whole path once
      for (const k of __modules.PAGES.keys()) {
        __modules.S.view = 'calc';
        __modules.S.cur = k;
        out.push([k, time(() => __modules.page(k))]);
      }
      __modules.S.vals = { e1_n: '48', e1_48_P: '500' };
      const req = { k: 'e1', vals: __modules.S.vals, unit: 0, machining: 'MANUAL' };
      const full = time(() => __modules.Engine.call('run', req));
      const view = time(() => __modules.Engine.call('run', Object.assign({ view: true }, req)));
      const render = time(() => __modules.page('e1'));
      return { out, full, view, render };
    }, ROUNDS);
    for (const [k, ms] of rows.out) console.log(`${k.padEnd(4)} ${ms.toFixed(2)} ms`);
    const worst = rows.out.reduce((a, b) => (b[1] > a[1] ? b : a));
    console.log(`defaults: slowest ${worst[0]} ${worst[1].toFixed(2)} ms, ratio to the 16 ms frame ${(worst[1] / 16).toFixed(2)}`);
    console.log(`e1 48 parts x 500 pages: full run ${rows.full.toFixed(1)} ms, view run ${rows.view.toFixed(1)} ms, `
      + `ratio ${(rows.view / rows.full).toFixed(2)}; whole render ${rows.render.toFixed(1)} ms`);
  } finally {
    await browser.close();
    server.close();
  }
})();
