// The work-order module and the manual workflow over the WebAssembly engine:
// page canvases become grey deflated (or JPEG) PDF pages, canvases are
// released, numbers come from the per-day counter.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadEngine } = require('./helpers/engine-loader.js');
const { loadPageModules } = require('./helpers/page-modules.js');
const { createManualWorkflow } = require('../manufacturing/manual-workflow.js');
const { createWorkOrder, svgExport } = require('../documents/work-order.js');
const { OVFileDelivery } = require('../platform/file-delivery.js');
const { checkPdf, jpegFromPdf } = require('./helpers/documents-pdf-checks.js');

const NOW = new Date(2026, 11, 13, 9, 5);  // local time
const W = 1654, H = 2339;

class FakeGeometry {
  constructor(g) { this.g = g; }
  svg(profile, opts) { return `<svg viewBox="0 0 200 100" data-profile="${profile}" data-stroke="${(opts || {}).strokeWidth}"></svg>`; }
}

async function modules() {
  const engine = await loadEngine();
  const manual = createManualWorkflow({ engine, paths: { SheetGeometry: FakeGeometry }, toB64: OVFileDelivery.bytesB64 });
  const order = createWorkOrder({ engine, manual, now: () => NOW });
  return { engine, manual, order };
}

// A canvas stand-in: an RGBA picture (white with blue bands) and a JPEG for toBlob.
function fakePage(jpeg) {
  const rgba = new Uint8ClampedArray(W * H * 4).fill(255);
  for (let y = 100; y < H; y += 300) {
    for (let x = 0; x < W; x++) rgba.set([0, 102, 255, 255], (y * W + x) * 4);
  }
  const blobs = [];
  const canvas = {
    width: W, height: H, blobs,
    getContext: () => ctx,
    toBlob(cb, type, quality) { blobs.push([type, quality]); cb(new Blob([jpeg || new Uint8Array(0)])); },
  };
  const ctx = { getImageData: (x, y, w, h) => { assert.deepEqual([x, y, w, h], [0, 0, W, H]); return { data: rgba }; } };
  return { canvas, ctx, y: 100 };
}

const expectedGrey = () => {
  const grey = new Uint8Array(W * H).fill(255);
  for (let y = 100; y < H; y += 300) grey.fill(Math.floor(0.299 * 0 + 0.587 * 102 + 0.114 * 255), y * W, y * W + W);
  return grey;
};

test('pages become grey deflated images, canvases are released one by one', async () => {
  const { order } = await modules();
  const pages = [fakePage(), fakePage()];
  const canvases = pages.map((p) => p.canvas);
  const bytes = await order.pdf(pages, '天圆地方 下料作业单 OV-261213-001');
  assert.ok(bytes instanceof Uint8Array);
  for (const c of canvases) assert.deepEqual([c.width, c.height, c.blobs.length], [0, 0, 0]);
  for (const p of pages) assert.equal(p.canvas, null);
  assert.ok(Buffer.from(bytes).includes('/CreationDate (D:202612130905)'));
  const grey = expectedGrey();
  checkPdf(bytes, { pages: 2, title: '天圆地方 下料作业单 OV-261213-001', images: [{ w: W, h: H, kind: 'gray', grey }, { w: W, h: H, kind: 'gray', grey }] });
});

test('without a working deflate stream the pages go as colour JPEG', async (t) => {
  const { order, manual } = await modules();
  // A real JPEG of an A4 page, made by poppler from a PDF of ours.
  const onePage = manual.pdf([{ w: 1, h: 1, cs: 'DeviceGray', filter: 'FlateDecode', data: require('node:zlib').deflateSync(Buffer.from([128])) }], {});
  const jpeg = jpegFromPdf(onePage);
  const jpegW = jpeg.readUInt16BE(jpeg.indexOf(Buffer.from([0xff, 0xc0])) + 7);
  const jpegH = jpeg.readUInt16BE(jpeg.indexOf(Buffer.from([0xff, 0xc0])) + 5);
  const saved = globalThis.CompressionStream;
  t.after(() => { globalThis.CompressionStream = saved; });
  for (const replacement of [undefined, function Broken() { throw new TypeError('unsupported'); }]) {
    globalThis.CompressionStream = replacement;
    const page = fakePage(jpeg);
    page.canvas.width = jpegW;
    page.canvas.height = jpegH;
    const canvas = page.canvas;
    const bytes = await order.pdf([page], 'x');
    assert.deepEqual(canvas.blobs, [['image/jpeg', 0.92]]);
    assert.deepEqual([canvas.width, canvas.height], [0, 0]);
    checkPdf(bytes, { pages: 1, title: 'x', images: [{ w: jpegW, h: jpegH, kind: 'rgb' }] });
  }
});

test('the manual workflow refuses what the writer refuses, a NaN page size included', async () => {
  const { manual } = await modules();
  const data = new Uint8Array([120, 1, 1, 1, 0, 254, 255, 0, 0, 1, 0, 1]);  // zlib stored block holding one 0 byte
  const good = { w: 1, h: 1, cs: 'DeviceGray', filter: 'FlateDecode', data };
  const cases = [
    [[], 'PDF 至少需要一页图纸'],
    [null, 'PDF 至少需要一页图纸'],
    [[{ ...good, pw: NaN }], 'PDF 页面尺寸无效'],
    [[{ ...good, ph: Infinity }], 'PDF 页面尺寸无效'],
    [[{ ...good, pw: 0 }], 'PDF 页面尺寸无效'],
    [[{ ...good, w: NaN }], 'PDF 页面图像无效'],
    [[{ ...good, data: new Uint8Array(0) }], 'PDF 页面图像无效'],
    [[{ ...good, cs: 'DeviceCMYK' }], 'PDF 页面图像无效'],
  ];
  for (const [pages, message] of cases) assert.throws(() => manual.pdf(pages, {}), { message }, message);
  const bytes = manual.pdf([good], { title: 'abc' });
  assert.ok(Buffer.from(bytes).includes('/Title <FEFF006100620063>'));
  assert.ok(Buffer.from(bytes).includes('/MediaBox [0 0 595.28 841.89]'));
  assert.equal(manual.mode, 'MANUAL');
  assert.ok(manual.geometry({ a: 1 }) instanceof FakeGeometry);
  assert.match(manual.svg(new FakeGeometry({}), { strokeWidth: 0.5 }), /data-profile="manual" data-stroke="0.5"/);
});

test('work-order numbers use today by default and commit only this day\'s numbers', async () => {
  const { order } = await modules();
  assert.equal(order.nextNumber(null), 'OV-261213-001');
  assert.equal(order.nextNumber({ d: '261213', n: 1, used: ['OV-261213-002'] }), 'OV-261213-003');
  let counter = { d: '261213', n: 998, used: [] };
  const seen = [];
  for (let i = 0; i < 3; i++) {
    const no = order.nextNumber(counter);
    seen.push(no);
    counter = order.commitNumber(counter, no);
  }
  assert.deepEqual(seen, ['OV-261213-999', 'OV-261213-1000', 'OV-261213-1001']);
  assert.equal(counter.n, 1001);
  assert.deepEqual(order.commitNumber(counter, '手写 12'), { d: '261213', n: 1001, used: [...seen, '手写 12'] });
  assert.equal(order.nextNumber({ d: '261212', n: 40 }), 'OV-261213-001');
  await assert.rejects(order.render({ name: 'x' }), { message: '作业单展开图几何无效' });
});

test('svgExport fixes theme colours and the root size only', () => {
  const cases = [
    ['<svg width="10mm" height="5mm" viewBox="0 0 10 5"><path stroke="var(--accent)" fill="var(--fill)"/><rect width="3"/></svg>', 120.4, 60.6,
      '<svg width="120" height="61" viewBox="0 0 10 5"><path stroke="#0066FF" fill="rgba(0,102,255,.10)"/><rect width="3"/></svg>'],
    ["<svg viewBox='0 0 1 1' height='2'><g fill='var(--nope)' stroke='var(--mark)'/></svg>", 7, 8,
      "<svg width=\"7\" viewBox='0 0 1 1' height=\"8\"><g fill='var(--nope)' stroke='#0B2E66'/></svg>"],
  ];
  for (const [svg, w, h, out] of cases) assert.equal(svgExport(svg, w, h), out);
});

test('the page instances are made as their modules load; a factory without its parts refuses', async () => {
  assert.throws(() => createManualWorkflow({}), { message: '请先加载统一图纸几何模块' });
  assert.throws(() => createWorkOrder({ engine: {} }), { message: '请先加载手工加工工作流' });
  const page = await loadPageModules(vm.createContext({ atob }), ['documents/work-order.js'],
    { replace: { 'platform/engine-client.js': { Engine: { call() {} } } } });
  assert.equal(page.SheetManualWorkflow.mode, 'MANUAL');
  assert.equal(typeof page.SheetWorkOrder.render, 'function');
  assert.ok(Object.isFrozen(page.SheetWorkOrder) && Object.isFrozen(page.SheetManualWorkflow));
});

