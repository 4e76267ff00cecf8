#!/usr/bin/env node
// Times the work sheet as users get it, in headless Chromium: per page the
// canvas painting, the grey conversion, the deflate stream and the PDF write
// (WebAssembly), and the bytes per page. Prints each against the aims of
// 1 s and 1 MB per grey page.
'use strict';
const path = require('node:path');
const { serve } = require(path.join(__dirname, '..', '..', 'config', 'static-server.js'));
const { launchBrowser } = require(path.join(__dirname, '..', '..', 'e2e', 'browser.js'));

const AIM_MS = 1000;
const AIM_BYTES = 1024 * 1024;
const ROUNDS = 3;

// In the page: the module's own steps, timed one by one, on a drawing of
// 60 lines made here.
async function measure(rounds) {
  const { SheetWorkOrder } = await import('./documents/work-order.js');
  const { SheetManualWorkflow } = await import('./manufacturing/manual-workflow.js');
  const geometry = {
    svg(profile, opts) {
      const sw = (opts && opts.strokeWidth) || 0.2;
      let d = 'M0 0 L600 0 L600 300 L0 300 Z';
      for (let i = 1; i < 60; i++) d += ' M' + i * 10 + ' 0 L' + i * 10 + ' 300';
      return '<svg xmlns="http://www.w3.org/2000/svg" width="602mm" height="302mm" viewBox="-1 -1 602 302">'
        + '<path d="' + d + '" fill="none" stroke="var(--accent)" stroke-width="' + sw + '"/></svg>';
    },
  };
  const input = {
    name: '天圆地方', unit: 'mm', no: 'OV-261213-001', geometry,
    dims: Array.from({ length: 12 }, (_, i) => ({ n: i + 1, label: '边' + i + ' ' + (100 + i) })),
    key: Array.from({ length: 70 }, (_, i) => ['关键尺寸' + i, '', 100 + i, false]),
    list: [['钢板', 'δ0.5', 3, '2 张']], parameters: Array.from({ length: 12 }, (_, i) => ['参数' + i, 100 + i]),
  };
  const now = () => performance.now();
  const runs = [];
  for (let r = 0; r < rounds; r++) {
    let t = now();
    const pages = await SheetWorkOrder.render(input);
    const paint = (now() - t) / pages.length;
    const images = [];
    let grey = 0, deflate = 0;
    for (const page of pages) {
      t = now();
      const g = SheetWorkOrder.greyBytes(page.ctx, page.canvas.width, page.canvas.height);
      grey += now() - t;
      t = now();
      const data = await SheetWorkOrder.deflate(g);
      deflate += now() - t;
      images.push({ w: page.canvas.width, h: page.canvas.height, cs: 'DeviceGray', filter: 'FlateDecode', data });
      page.canvas.width = 0;
      page.canvas.height = 0;
    }
    t = now();
    const bytes = SheetManualWorkflow.pdf(images, { title: 'bench' });
    const write = (now() - t) / pages.length;
    runs.push({ pages: pages.length, paint, grey: grey / pages.length, deflate: deflate / pages.length, write, bytes: bytes.length / pages.length });
  }
  return runs;
}

async function main() {
  const server = await serve(path.join(__dirname, '..', '..', 'app'), 0);
  const browser = await launchBrowser();
  try {
    const base = `http://127.0.0.1:${server.address().port}/`;
    const page = await browser.context.newPage();
    await page.goto(base + 'index.html');
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    const runs = await page.evaluate(measure, ROUNDS);
    const best = runs.reduce((a, b) => (a.paint + a.grey + a.deflate + a.write <= b.paint + b.grey + b.deflate + b.write ? a : b));
    const total = best.paint + best.grey + best.deflate + best.write;
    console.log(`work sheet of ${best.pages} pages, best of ${ROUNDS}, per page:`);
    for (const k of ['paint', 'grey', 'deflate', 'write']) console.log(`  ${k.padEnd(8)} ${best[k].toFixed(1).padStart(8)} ms`);
    console.log(`  total    ${total.toFixed(1).padStart(8)} ms   ratio to the 1 s aim: ${(total / AIM_MS).toFixed(3)}`);
    console.log(`  bytes    ${Math.round(best.bytes).toString().padStart(8)}      ratio to 1 MB: ${(best.bytes / AIM_BYTES).toFixed(3)}`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((err) => {
  console.error(err && err.message ? err.message : err);
  process.exit(1);
});
