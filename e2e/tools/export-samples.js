// Writes sample documents a new user can open: node e2e/tools/export-samples.js OUT
// t1 as DXF and SVG (the automatic drawing), and the s1 work sheet as PDF,
// gathered from the engine's runs with default inputs in millimetres and
// painted by headless Chromium. The drawings come from the sheet modules;
// the figure capture (numbered dimensions) is not used yet.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { serve } = require('../static-server.js');
const { launchBrowser } = require('../browser.js');

const APP = path.join(__dirname, '..', '..', 'app');
const SCRIPTS = ['export-formats.js', 'file-delivery.js', 'manual-workflow.js', 'work-order.js'];

// The sheet modules need the geometry core only to be present when they load.
const SHEET_SCRIPTS = ['sheet-geometry.js', 'drawing-adapter.js'];

// The automatic-mode drawing of one component, as the export panel saves it.
function drawingsOfT1() {
  const request = { k: 't1', unit: 'mm', vals: {} };
  return { dxf: Engine.call('sheet.componentDxf', request), svg: Engine.call('sheet.componentSvg', request) };
}

async function workSheetOfS1() {
  const MM = 1;
  const out = Engine.call('run', { k: 's1', vals: {}, unit: MM, machining: 'MANUAL' });
  const fields = Engine.call('fields', { k: 's1', vals: {}, unit: MM }).fields;
  const parameters = fields.filter((f) => !String(f.hint || '').startsWith('sel:') && f.type !== 'txt')
    .map((f) => [f.label, String(f.def)]);
  const geometry = SheetDrawingAdapter.fromOutput(out, MM, null, {});
  const no = SheetWorkOrder.nextNumber(null);
  const pages = await SheetWorkOrder.render({
    name: '天圆地方', unit: 'mm', no, note: '样例', geometry,
    key: out.key || [], list: out.list || [], parameters, decimals: 1,
  });
  const bytes = await SheetWorkOrder.pdf(pages, '天圆地方 下料作业单 ' + no);
  return { no, b64: OVFileDelivery.bytesB64(bytes) };
}

async function main() {
  const outDir = process.argv[2];
  if (!outDir) {
    console.error('usage: node e2e/tools/export-samples.js OUT');
    process.exit(2);
  }
  fs.mkdirSync(outDir, { recursive: true });
  const server = await serve(APP, 0);
  const browser = await launchBrowser();
  try {
    const base = `http://127.0.0.1:${server.address().port}/`;
    const page = await browser.context.newPage();
    await page.goto(base + 'index.html');
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    await page.evaluate(() => { if (!window.SheetGeometryCore) window.SheetGeometryCore = Object.freeze({}); });
    for (const name of SHEET_SCRIPTS.concat(SCRIPTS)) {
      const loaded = await page.evaluate((n) => Array.from(document.scripts).some((s) => s.src.endsWith('/' + n)), name);
      if (!loaded) await page.addScriptTag({ url: base + name });
    }
    const t1 = await page.evaluate(drawingsOfT1);
    for (const [ext, text] of [['dxf', t1.dxf], ['svg', t1.svg]]) {
      const file = path.join(outDir, 't1-图纸.' + ext);
      fs.writeFileSync(file, text);
      console.log('wrote', file);
    }
    const sheet = await page.evaluate(workSheetOfS1);
    const file = path.join(outDir, 's1-作业单-' + sheet.no + '.pdf');
    fs.writeFileSync(file, Buffer.from(sheet.b64, 'base64'));
    console.log('wrote', file);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((err) => {
  console.error(err && err.message ? err.message : err);
  process.exit(1);
});
