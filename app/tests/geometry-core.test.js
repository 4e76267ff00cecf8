// SheetGeometryCore over the WebAssembly engine: a DXF file's bytes read by
// handle (the code page chosen by the engine, a legacy one decoded by the
// browser), reading and mapping it; the native front end reads the same
// fixtures to the same document.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { ROOT, CLI } = require('./helpers/engine-loader.js');
const { modulesOverEngine } = require('./helpers/page-modules.js');

const FIXTURES = path.join(ROOT, 'engine', 'tests', 'sheet', 'fixtures', 'dxf');

let modules = null;
async function geometryCore() {
  if (!modules) modules = await modulesOverEngine(['manufacturing/geometry-core.js', 'manufacturing/dxf-drawing.js']);
  return modules.SheetGeometryCore;
}

// A file's bytes read as the page reads them: through the engine, by handle.
async function fileReader() {
  await geometryCore();
  return (bytes) => modules.withDxfDrawing(bytes, (d) => d.document());
}

const header = (vars) => Buffer.from(`  0\nSECTION\n  2\nHEADER\n${vars}  0\nENDSEC\n`, 'latin1');
// A whole drawing after `head`: a TEXT holding `body`, then a LINE.
const drawingAfter = (head, body) => Buffer.concat([head, Buffer.from('  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  1\n'), body,
  Buffer.from('\n  0\nLINE\n 10\n0\n 20\n0\n 11\n1\n 21\n0\n  0\nENDSEC\n  0\nEOF\n')]);
const withCodePage = (page, body) => drawingAfter(header(`  9\n$DWGCODEPAGE\n  3\n${page}\n`), body);
const GBK_ZHONGWEN = Buffer.from([0xd6, 0xd0, 0xce, 0xc4]); // 中文

function refusal(fn) {
  try {
    fn();
  } catch (e) {
    return e.message;
  }
  return '(accepted)';
}

test('a file is read in its declared code page, strictly', async () => {
  const read = await fileReader();
  const textIn = (bytes) => read(bytes).annotations[0].text;
  assert.equal(refusal(() => read(drawingAfter(Buffer.alloc(0), GBK_ZHONGWEN))), 'DXF 文本编码与 UTF-8 不符；请核对来源并重新导出');
  assert.equal(textIn(withCodePage('ANSI_936', GBK_ZHONGWEN)), '中文');
  // letter case, blanks and tabs around the markers, CR LF lines
  const loose = Buffer.from('  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$dwgcodepage\t \r\n003\r\n ansi_936 \r\n  0\r\nENDSEC\r\n', 'latin1');
  assert.equal(textIn(drawingAfter(loose, GBK_ZHONGWEN)), '中文');
  // Node decodes windows-1252 as Latin-1 (browsers do not), so the label is what is checked here.
  const labels = [];
  const RealDecoder = globalThis.TextDecoder;
  globalThis.TextDecoder = class extends RealDecoder {
    constructor(label, options) {
      super(label, options);
      labels.push([label, options.fatal]);
    }
  };
  try {
    for (let n = 1250; n <= 1258; n += 1) read(withCodePage(`ANSI_${n}`, Buffer.from([0xe0])));
  } finally {
    globalThis.TextDecoder = RealDecoder;
  }
  assert.deepEqual(labels, Array.from({ length: 9 }, (_, i) => [`windows-${1250 + i}`, true]));
  assert.equal(textIn(withCodePage('ANSI_1251', Buffer.from([0xc6]))), 'Ж');
  for (const page of ['UTF8', 'UTF-8', 'ANSI_65001']) assert.equal(textIn(withCodePage(page, Buffer.from('中文'))), '中文');
  assert.equal(refusal(() => read(withCodePage('UTF8', GBK_ZHONGWEN))),
    'DXF 文本编码与 UTF8 不符；请核对来源并重新导出');
  // bytes outside the declared code page are refused, never replaced
  assert.equal(refusal(() => read(withCodePage('ANSI_932', Buffer.from([0xa0])))),
    'DXF 文本编码与 ANSI_932 不符；请核对来源并重新导出');
  assert.equal(refusal(() => read(withCodePage('ANSI_936', Buffer.from([0x81, 0x20])))),
    'DXF 文本编码与 ANSI_936 不符；请核对来源并重新导出');
  // a code page outside the table: bytes that are not UTF-8 are refused
  for (const page of ['ANSI_1259', 'ANSI_437', '']) {
    assert.equal(refusal(() => read(withCodePage(page, GBK_ZHONGWEN))),
      `不支持 DXF 文本编码 ${page}；请另存为 UTF-8 或已支持的 ANSI 编码`);
  }
  // a declaration past the first 64 KiB is not seen
  const late = Buffer.concat([Buffer.from('999\n' + 'x'.repeat(65536) + '\n'), withCodePage('ANSI_936', GBK_ZHONGWEN)]);
  assert.equal(refusal(() => read(late)), 'DXF 文本编码与 UTF-8 不符；请核对来源并重新导出');
});

test('R2007 files are UTF-8, ASCII reads under any label, unknown labels fall back to UTF-8', async () => {
  const read = await fileReader();
  const textIn = (bytes) => read(bytes).annotations[0].text;
  const withVersion = (version, page, body) =>
    drawingAfter(header(`  9\n$ACADVER\n  1\n${version}\n  9\n$DWGCODEPAGE\n  3\n${page}\n`), body);
  assert.equal(textIn(withVersion('AC1021', 'ANSI_1252', Buffer.from('切割层'))), '切割层');
  assert.equal(textIn(withVersion('AC1032', 'ANSI_936', Buffer.from('切割层'))), '切割层');
  assert.equal(refusal(() => read(withVersion('AC1027', 'ANSI_936', GBK_ZHONGWEN))),
    'DXF 文本编码与 UTF-8 不符；请核对来源并重新导出');
  // before R2007 the code page still decides
  assert.equal(textIn(withVersion('AC1018', 'ANSI_936', GBK_ZHONGWEN)), '中文');
  for (const page of ['UNDEFINED', 'MAC-ROMAN', 'DOS850', 'DOS932', 'ANSI_437']) {
    assert.equal(textIn(withCodePage(page, Buffer.from('LINE'))), 'LINE', page);
    assert.equal(textIn(withCodePage(page, Buffer.from('中文'))), '中文', page);
  }
  // a label is shown readably, never as raw bytes or at any length
  assert.equal(refusal(() => read(withCodePage('X\x1b\x07' + 'Y'.repeat(100), GBK_ZHONGWEN))),
    `不支持 DXF 文本编码 X\u241b\u2407${'Y'.repeat(61)}\u2026；请另存为 UTF-8 或已支持的 ANSI 编码`);
});

test('a file is taken as a buffer or a view, its byte-order mark dropped; anything else is refused', async () => {
  const read = await fileReader();
  const bytes = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), drawingAfter(Buffer.alloc(0), Buffer.from('x'))]);
  const plain = new Uint8Array(bytes).slice(3);
  const want = read(plain);
  const copy = new Uint8Array(bytes);
  assert.deepEqual(read(copy), want);
  assert.deepEqual(read(copy.buffer), want);
  assert.deepEqual(read(new DataView(copy.buffer, 3)), want);
  assert.deepEqual(read(new Uint8Array(copy.buffer, 3, plain.length)), want);
  for (const bad of ['  0\nEOF\n', [48], null, undefined, 7, {}]) {
    assert.equal(refusal(() => read(bad)), 'DXF 文件字节无效');
  }
});

function readNative(file) {
  const r = spawnSync(CLI, ['read-dxf', file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  return r.status === 0 ? JSON.parse(r.stdout) : { refused: r.stderr.trim(), status: r.status };
}

test('every fixture reads to the same document or refusal in both builds', async () => {
  const read = await fileReader();
  const files = fs.readdirSync(FIXTURES).filter((f) => f.endsWith('.dxf'));
  assert.ok(files.length > 30);
  for (const f of files) {
    const file = path.join(FIXTURES, f);
    let page;
    try {
      page = read(fs.readFileSync(file));
    } catch (e) {
      page = { refused: e.message, status: 1 };
    }
    assert.deepEqual(page, readNative(file), f);
  }
});

test('files in every code page read alike in both builds, with their names decoded', async () => {
  const read = await fileReader();
  const layerOf = (f) => read(fs.readFileSync(path.join(FIXTURES, f))).entities[0].layer;
  const layers = {
    'cp-r2007-ansi1252.dxf': '切割层', 'cp-ansi1252.dxf': 'Schnittkante-ä', 'cp-ansi936.dxf': '切割层',
    'cp-ansi932.dxf': '切断', 'cp-ascii-dos850.dxf': 'CUT', 'cp-ascii-undefined.dxf': 'CUT', 'cp-unknown-utf8.dxf': '切割层',
  };
  for (const [f, layer] of Object.entries(layers)) {
    assert.equal(layerOf(f), layer, f);
    assert.equal(readNative(path.join(FIXTURES, f)).entities[0].layer, layer, f);
  }
  const refusals = {
    'cp-unknown-gbk.dxf': '不支持 DXF 文本编码 DOS932；请另存为 UTF-8 或已支持的 ANSI 编码',
    'cp-r2007-not-utf8.dxf': 'DXF 文本编码与 UTF-8 不符；请核对来源并重新导出',
  };
  for (const [f, message] of Object.entries(refusals)) {
    assert.equal(refusal(() => layerOf(f)), message, f);
    assert.deepEqual(readNative(path.join(FIXTURES, f)), { refused: message, status: 1 }, f);
  }
  const paper = read(fs.readFileSync(path.join(FIXTURES, 'paper-space.dxf')));
  assert.equal(paper.entities.length, 1);
  assert.deepEqual(paper.warnings, ['图纸空间实体 3 个未读入（图框、标题栏等不进入排版）']);
});

test('read-dxf refuses a file that is not UTF-8 and a missing file', () => {
  const tmp = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'dxf-'));
  const gbk = path.join(tmp, 'gbk.dxf');
  fs.writeFileSync(gbk, Buffer.concat([Buffer.from('  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  1\n'), GBK_ZHONGWEN]));
  assert.deepEqual(readNative(gbk), { refused: 'DXF 文本编码与 UTF-8 不符；请核对来源并重新导出', status: 1 });
  assert.equal(readNative(path.join(tmp, 'none.dxf')).status, 1);
  fs.rmSync(tmp, { recursive: true, force: true });
});

test('mapDxfLayers takes own entries only, "__proto__" included', async () => {
  const { parseDxfR12, mapDxfLayers } = await geometryCore();
  const doc = parseDxfR12([
    '0', 'SECTION', '2', 'ENTITIES',
    '0', 'LINE', '8', '__proto__', '10', '0', '20', '0', '11', '1', '21', '0',
    '0', 'CIRCLE', '8', 'constructor', '10', '0', '20', '0', '40', '1',
    '0', 'ENDSEC', '0', 'EOF'].join('\n'));
  const mapping = JSON.parse('{"__proto__": "CUT", "constructor": "IGNORE"}');
  const mapped = mapDxfLayers(doc, mapping);
  assert.deepEqual(mapped.entities.map((e) => e.layer), ['CUT']);
  assert.deepEqual(mapped.warnings, doc.warnings);
  assert.equal(doc.entities[0].layer, '__proto__');
  // a literal's __proto__ with a text value makes no entry; a computed key does
  assert.equal(refusal(() => mapDxfLayers(doc, { __proto__: 'CUT', constructor: 'CUT' })), '请指定图层用途：__proto__');
  assert.equal(mapDxfLayers(doc, { ['__proto__']: 'CUT', constructor: 'BEND' }).entities.length, 2);
  // inherited entries are not the operator's
  assert.equal(refusal(() => mapDxfLayers(doc, { ['__proto__']: 'CUT' })), '请指定图层用途：constructor');
  assert.equal(refusal(() => mapDxfLayers(doc, Object.create({ __proto__: 'CUT' }))), '请确认DXF图层用途');
  assert.equal(refusal(() => mapDxfLayers(doc, JSON.parse('{"__proto__": "CUT"}'))), '请指定图层用途：constructor');
  for (const bad of [[['__proto__', 'CUT']], null, 'CUT', new Map(), undefined]) {
    assert.equal(refusal(() => mapDxfLayers(doc, bad)), '请确认DXF图层用途');
  }
  assert.equal(refusal(() => mapDxfLayers(doc, JSON.parse('{"__proto__": "IGNORE", "constructor": "BEND"}'))),
    '至少指定一个有几何实体的CUT切割图层');
  assert.equal(refusal(() => mapDxfLayers(doc, JSON.parse('{"__proto__": 1, "constructor": "CUT"}'))),
    '请指定图层用途：__proto__');
});

test('the geometry members answer through the engine', async () => {
  const g = await geometryCore();
  assert.ok(Object.isFrozen(g));
  assert.equal(g.TAU, 2 * Math.PI);
  assert.equal(g.deg(g.rad(90)), 90);
  assert.equal(g.positiveAngle(-Math.PI / 2), 1.5 * Math.PI);
  assert.deepEqual(g.point(1e7, -1e7), { x: 1e7, y: -1e7 });
  for (const bad of [[NaN, 0], [0, Infinity], [1e7 + 0.001, 0]]) {
    assert.equal(refusal(() => g.point(...bad)), '几何坐标超出有效范围');
  }
  assert.equal(refusal(() => g.rotate({ x: 1, y: 0 }, NaN)), '几何坐标超出有效范围');
  const r = g.rotate({ x: 1, y: 0 }, 90);
  assert.ok(Math.abs(r.x) < 1e-15 && r.y === 1);
  assert.equal(g.svgCoord(0.001953125), '0.00195313');
  assert.equal(g.svgCoord(-0.001953125), '-0.00195312');
  assert.equal(g.svgCoord(1.5e-7), '1.5e-7');
  assert.equal(refusal(() => g.svgCoord(NaN)), 'SVG坐标无效');
  const half = { start: { x: 0, y: 2 }, end: { x: 0, y: -2 }, center: { x: 0, y: 0 } };
  assert.equal(g.segmentLength(half), 2 * Math.PI);
  assert.deepEqual(g.along(half, 0.5), { x: -2, y: g.along(half, 0.5).y });
  assert.equal(g.arcInfo(half).direction, 1);
  assert.equal(g.segmentEntity(half, 'CUT').type, 'ARC');
  const circle = { type: 'CIRCLE', layer: 'CUT', points: [{ x: 0, y: 0 }], x: 0, y: 0, r: 5 };
  assert.equal(g.svgPathData(circle), 'M 5 0 A 5 5 0 0 1 -5 0 M -5 0 A 5 5 0 0 1 5 0');
  assert.equal(g.segments(circle).length, 2);
  assert.deepEqual(g.bounds([circle]), { minX: -5, minY: -5, maxX: 5, maxY: 5, width: 10, height: 10 });
  assert.equal(g.insideContours({ x: 1, y: 1 }, [{ segments: g.segments(circle) }]), true);
  assert.equal(g.tx({ x: 1, y: 2 }, { mirrorX: true, dx: 3 }).x, 2);
  assert.equal(g.transformEntity(circle, { dx: 1 }).x, 1);
});
