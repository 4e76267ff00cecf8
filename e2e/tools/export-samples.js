// Writes sample documents a new user can open: node e2e/tools/export-samples.js OUT
// The s1 work sheet is gathered from the engine's run of s1 with its default
// inputs and painted by headless Chromium. Until the sheet-geometry module is
// in the build, its drawing is a plain outline of the run's cut geometry and
// the t1 DXF/SVG samples are skipped.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { serve } = require('../static-server.js');
const { launchBrowser } = require('../browser.js');

const APP = path.join(__dirname, '..', '..', 'app');
const SCRIPTS = ['export-formats.js', 'file-delivery.js', 'manual-workflow.js', 'work-order.js'];

function installOutlineGeometry() {
  if (window.SheetPathGeometry) return;
  window.SheetPathGeometry = { SheetGeometry: class {
    constructor(g) { this.lines = (g && g.lines) || []; }
    svg(profile, opts) {
      const pts = this.lines.flat();
      const xs = pts.map((p) => p[0]), ys = pts.map((p) => p[1]);
      const x0 = Math.min(...xs) - 1, y0 = Math.min(...ys) - 1;
      const w = Math.max(...xs) - x0 + 1, h = Math.max(...ys) - y0 + 1;
      const d = this.lines.map((l) => 'M ' + l.map((p) => p[0] + ' ' + p[1]).join(' L ')).join(' ');
      return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}mm" height="${h}mm" viewBox="${x0} ${y0} ${w} ${h}">` +
        `<path d="${d}" fill="none" stroke="var(--fig)" stroke-width="${(opts && opts.strokeWidth) || 0.2}"/></svg>`;
    }
  } };
}

async function workSheetOfS1() {
  const MM = 1;
  const out = Engine.call('run', { k: 's1', vals: {}, unit: MM, machining: 'MANUAL' });
  const fields = Engine.call('fields', { k: 's1', vals: {}, unit: MM }).fields;
  const parameters = fields.filter((f) => !String(f.hint || '').startsWith('sel:') && f.type !== 'txt')
    .map((f) => [f.label, String(f.def)]);
  const lines = out.cutGeo.map((c) => (c.c ? c.p.concat([c.p[0]]) : c.p));
  const G = SheetPathGeometry.SheetGeometry;
  const no = SheetWorkOrder.nextNumber(null);
  const pages = await SheetWorkOrder.render({
    name: '天圆地方', unit: 'mm', no, note: '样例', geometry: new G({ lines }),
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
    await page.evaluate(installOutlineGeometry);
    for (const name of SCRIPTS) {
      const loaded = await page.evaluate((n) => Array.from(document.scripts).some((s) => s.src.endsWith('/' + n)), name);
      if (!loaded) await page.addScriptTag({ url: base + name });
    }
    const sheet = await page.evaluate(workSheetOfS1);
    const file = path.join(outDir, 's1-作业单-' + sheet.no + '.pdf');
    fs.writeFileSync(file, Buffer.from(sheet.b64, 'base64'));
    console.log('wrote', file);
    const hasWriters = await page.evaluate(() => !!(window.SheetPathGeometry && window.SheetPathGeometry.layoutDxf));
    if (!hasWriters) console.log('skipped t1 DXF/SVG: the sheet-geometry writers are not in this build yet');
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((err) => {
  console.error(err && err.message ? err.message : err);
  process.exit(1);
});
