// The work sheet painted by Chromium's canvas: PDFs of a short and a
// many-row component pass the outside checks, the drawing box is not blank,
// canvases are released, the JPEG fallback works and parameter lines fit.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { serve } = require('../config/static-server.js');
const { launchBrowser } = require('./browser.js');
const { checkPdf } = require('../app/tests/helpers/documents-pdf-checks.js');

function sheetInput(rows) {
  const params = [];
  for (let i = 0; i < 24; i++) params.push(['参数项' + i, 100 + i * 12.5]);
  return {
    name: '天圆地方', modeName: '偏心', unit: 'mm', no: 'OV-261213-001', note: '3 号炉 A 段保温',
    withAux: rows <= 10,
    dims: Array.from({ length: 12 }, (_, i) => ({ n: i + 1, label: '边' + (i + 1) + ' ' + (100 + i) })),
    key: Array.from({ length: rows }, (_, i) => ['关键尺寸' + i, i % 3 ? '' : '备注', 100 + i * 1.25, false]),
    list: [['钢板', 'δ0.5', 3, '2 张'], ['铆钉', '', 40]],
    parameters: params, decimals: 1,
  };
}

// Runs in the page: renders, measures, writes the PDF; answers what the test checks.
async function makeSheet({ input, withoutDeflate }) {
  if (withoutDeflate) delete window.CompressionStream;
  // The s1 development in millimetres, as the drawing adapter builds it.
  const run = __modules.Engine.call('run', { k: 's1', vals: {}, unit: 1, machining: 'MANUAL' });
  const geometry = __modules.SheetDrawingAdapter.fromOutput(run, 1, null, {});
  const full = Object.assign({}, input, { geometry, auxGeometry: input.withAux ? geometry : null });
  const layout = __modules.SheetWorkOrder.layout(full);
  const ctx = document.createElement('canvas').getContext('2d');
  ctx.font = '600 ' + (3 * 200 / 25.4) + 'px "Source Han Sans CN", "Noto Sans CJK SC", "Source Han Sans SC", "PingFang SC", "Microsoft YaHei", sans-serif';
  const paramLines = layout.pages[0].ops.filter((op) => op.op === 'text' && op.x === 24 && op.weight === 600);
  const widths = paramLines.map((op) => ctx.measureText(op.text).width / (200 / 25.4));
  const pages = await __modules.SheetWorkOrder.render(full);
  const canvases = pages.map((p) => p.canvas);
  const bytes = await __modules.SheetWorkOrder.pdf(pages, full.name + ' 下料作业单 ' + full.no);
  return {
    b64: __modules.OVFileDelivery.bytesB64(bytes),
    pages: layout.pages.length,
    drawing: layout.pages[0].ops.find((op) => op.op === 'image' && op.slot === 'drawing'),
    widths,
    canvases: canvases.map((c) => [c.width, c.height]),
  };
}

// Dark pixels inside a millimetre box of a grey PGM page rendered at `dpi`.
function darkPixelsIn(pgm, box, dpi) {
  const header = pgm.toString('latin1', 0, 40).match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  const [w, offset] = [Number(header[1]), header[0].length];
  const px = (mm) => Math.round(mm * dpi / 25.4);
  let dark = 0;
  for (let y = px(box.y) + 2; y < px(box.y + box.h) - 2; y++) {
    for (let x = px(box.x) + 2; x < px(box.x + box.w) - 2; x++) if (pgm[offset + y * w + x] < 160) dark++;
  }
  return dark;
}

test('Chromium paints work sheets that become valid PDFs', async (t) => {
  const server = await serve(path.join(__dirname, '..', 'app'), 0);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); server.close(); });
  const base = `http://127.0.0.1:${server.address().port}/`;

  async function sheet(options) {
    const page = await browser.context.newPage();
    await page.goto(base + 'index.html');
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    await page.evaluate(() => window.__pageModules);
    const out = await page.evaluate(makeSheet, options);
    await page.close();
    return out;
  }

  for (const rows of [3, 60]) {
    const out = await sheet({ input: sheetInput(rows) });
    const bytes = Buffer.from(out.b64, 'base64');
    assert.ok(out.pages >= (rows > 10 ? 2 : 1));
    assert.ok(bytes.length < out.pages * 1024 * 1024, 'well under 1 MB a page');
    const images = Array.from({ length: out.pages }, () => ({ w: 1654, h: 2339, kind: 'gray' }));
    const rendered = checkPdf(bytes, { pages: out.pages, title: '天圆地方 下料作业单 OV-261213-001', images, dpi: 100 });
    assert.ok(darkPixelsIn(rendered[0], out.drawing, 100) > 20, 'the drawing box shows the drawing');
    assert.deepEqual(out.canvases, out.canvases.map(() => [0, 0]));
    assert.ok(out.widths.length > 1, 'the parameters wrap');
    for (const w of out.widths) assert.ok(w <= 170.5, 'parameter line ' + w + ' mm');
  }

  const jpeg = await sheet({ input: sheetInput(3), withoutDeflate: true });
  const images = Array.from({ length: jpeg.pages }, () => ({ w: 1654, h: 2339, kind: 'rgb' }));
  checkPdf(Buffer.from(jpeg.b64, 'base64'), { pages: jpeg.pages, title: '天圆地方 下料作业单 OV-261213-001', images });
});
