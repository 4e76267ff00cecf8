// The documents entries through the WebAssembly build (what users run), the
// native build agreeing, and every PDF read by the outside tools.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { loadEngine, ROOT } = require('./helpers/engine-loader.js');
const { agreed } = require('./helpers/engine-agreement.js');
const { checkPdf } = require('./helpers/documents-pdf-checks.js');

const CASES = JSON.parse(fs.readFileSync(path.join(ROOT, 'engine', 'tests', 'documents', 'boundary_cases.json'), 'utf8'));

test('the boundary case table: WebAssembly answers, native agrees', async () => {
  const engine = await loadEngine();
  for (const c of CASES) {
    const what = c.entry + ' ' + JSON.stringify(c.args).slice(0, 100);
    const { value, error } = agreed(engine, c.entry, c.args);
    if (c.expect.message !== undefined) assert.equal(error, c.expect.message, what);
    else assert.equal(error, undefined, what);
    if (c.expect.value !== undefined) assert.deepEqual(value, c.expect.value, what);
  }
});

// A full page as the page sends it: real deflate from zlib, one grey byte per pixel.
function greyPage(w, h) {
  const grey = new Uint8Array(w * h).fill(255);
  for (let y = 40; y < h - 40; y += 97) grey.fill(20, y * w + 40, y * w + w - 40);
  return grey;
}

test('PDFs written by the WebAssembly engine pass qpdf and poppler', async () => {
  const engine = await loadEngine();
  const w = 1654, h = 2339;
  const grey = greyPage(w, h);
  const page = { w, h, cs: 'DeviceGray', filter: 'FlateDecode', data: zlib.deflateSync(grey).toString('base64') };
  for (const [pages, title] of [[[page], '作业单'], [[page, page, page], '天圆地方 下料作业单 OV-261213-1000']]) {
    const answer = engine.call('documents.pdf', { pages, meta: { title, date: '2026-12-13 11:48' } });
    const bytes = Buffer.from(answer.data, 'base64');
    assert.equal(bytes.length, answer.size);
    assert.ok(bytes.length < pages.length * 200 * 1024, 'a grey page stays small');
    checkPdf(bytes, { pages: pages.length, title, images: pages.map(() => ({ w, h, kind: 'gray', grey })) });
  }
});
