// Writes sample documents a new user can open: node e2e/tools/export-samples.js OUT
// t1 as DXF and SVG (the automatic drawing, millimetres) and the s1 work
// sheet as PDF, both at default inputs, made by the page in headless Chromium.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { serve } = require('../../config/static-server.js');
const { launchBrowser } = require('../browser.js');

const APP = path.join(__dirname, '..', '..', 'app');

// The automatic-mode drawing of one component, as the export panel saves it.
function drawingsOfT1() {
  const request = { k: 't1', unit: 'mm', vals: {} };
  return { dxf: __modules.Engine.call('sheet.componentDxf', request), svg: __modules.Engine.call('sheet.componentSvg', request) };
}

// The page's own gathering: s1's run, figure capture and plan view.
async function workSheetOfS1() {
  const no = __modules.woNext();
  const bytes = await __modules.woPdf('s1', no, '样例');
  return { no, b64: __modules.OVFileDelivery.bytesB64(bytes) };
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
