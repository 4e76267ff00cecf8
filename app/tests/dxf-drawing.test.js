// Outside drawings held by handle: the bytes cross once, the document stays
// in the engine. Every fixture reads to what the text path reads (document or
// refusal), the pieces asked for agree with the whole document, and opening
// and freeing many drawings leaves nothing behind.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, loadEngine } = require('./engine-loader.js');

const FIXTURES = path.join(ROOT, 'engine', 'tests', 'sheet', 'fixtures', 'dxf');

// The text path the page has used so far, over its own engine.
let core = null;
async function textPath() {
  if (!core) {
    globalThis.Engine = await loadEngine();
    core = require('../geometry-core.js');
  }
  return core;
}

// An engine of its own, reached the way the page's client reaches it: the
// bytes copied once into its memory.
let held = null;
async function heldEngine() {
  if (held) return held;
  const module = await require(path.join(ROOT, 'app', 'engine', 'engine.js'))({
    wasmBinary: fs.readFileSync(path.join(ROOT, 'app', 'engine', 'engine.wasm')),
  });
  const answer = (text) => {
    const a = JSON.parse(text);
    if (!a.ok) throw new Error(a.message);
    return a.value;
  };
  const engine = {
    call: (entry, args) => answer(module.call(entry, JSON.stringify(args))),
    callBytes(entry, args, bytes) {
      const at = module.bytesRoom(bytes.length);
      if (at) module.HEAPU8.set(bytes, at);
      return answer(module.callWithBytes(entry, JSON.stringify(args), bytes.length));
    },
    memoryBytes: () => module.HEAPU8.length,
  };
  // A legacy code page is decoded by the browser and opened again as UTF-8.
  const open = (bytes) => {
    const view = new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const first = engine.callBytes('sheet.dxfOpen', {}, view);
    if (!first.decode) return first;
    const hasBom = view[0] === 0xef && view[1] === 0xbb && view[2] === 0xbf;
    let text;
    try {
      text = new TextDecoder(first.decode, { fatal: true, ignoreBOM: true }).decode(hasBom ? view.subarray(3) : view);
    } catch (e) {
      throw new Error('DXF 文本编码与 ' + first.codePage + ' 不符；请核对来源并重新导出');
    }
    return engine.callBytes('sheet.dxfOpen', { decoded: true }, new TextEncoder().encode(text));
  };
  const drawing = (summary) => ({
    ...summary,
    ask: (entry, args) => engine.call(entry, { handle: summary.handle, ...args }),
    free: () => engine.call('sheet.dxfFree', { handle: summary.handle }),
  });
  const withDrawing = (bytes, work) => {
    const d = drawing(open(bytes));
    try {
      return work(d);
    } finally {
      d.free();
    }
  };
  held = { engine, open: (bytes) => drawing(open(bytes)), withDrawing };
  return held;
}

function outcome(fn) {
  try {
    return fn();
  } catch (e) {
    return { refused: e.message };
  }
}

const withCodePage = (page, body) => Buffer.concat([
  Buffer.from(`  0\nSECTION\n  2\nHEADER\n  9\n$DWGCODEPAGE\n  3\n${page}\n  0\nENDSEC\n`, 'latin1'), body]);
const GBK_ZHONGWEN = Buffer.from([0xd6, 0xd0, 0xce, 0xc4]); // 中文
const gbkText = (codePage) => withCodePage(codePage, Buffer.concat([
  Buffer.from('  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  8\nMARK\n 10\n1\n 20\n2\n 40\n3\n  1\n'), GBK_ZHONGWEN,
  Buffer.from('\n  0\nLINE\n  8\nCUT\n 10\n0\n 20\n0\n 11\n5\n 21\n0\n  0\nENDSEC\n  0\nEOF\n')]));

test('every fixture opens to the document or refusal the text path gives, and is freed', async () => {
  const core = await textPath();
  const { engine, withDrawing } = await heldEngine();
  const before = engine.call('sheet.dxfOpenCount', {});
  const cases = fs.readdirSync(FIXTURES).filter((f) => f.endsWith('.dxf'))
    .map((f) => [f, fs.readFileSync(path.join(FIXTURES, f))]);
  cases.push(['GBK declared', gbkText('ANSI_936')], ['GBK bytes declared as UTF-8', gbkText('UTF8')],
    ['unknown code page', withCodePage('ANSI_437', Buffer.from([0xe9]))],
    ['byte-order mark', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), fs.readFileSync(path.join(FIXTURES, 'ok-mixed.dxf'))])]);
  for (const [name, bytes] of cases) {
    const old = outcome(() => core.parseDxfR12(core.decodeDxfBytes(bytes)));
    const now = outcome(() => withDrawing(bytes, (d) => {
      const doc = d.ask('sheet.dxfDocument', {});
      // The summary counts what the document holds.
      assert.equal(d.entities, doc.entities.length, name);
      assert.equal(d.annotations, doc.annotations.length, name);
      assert.deepEqual(d.warnings, doc.warnings, name);
      assert.deepEqual([d.unit, d.scale, d.unitsDeclared], [doc.unit, doc.scale, doc.unitsDeclared], name);
      const layers = new Map();
      for (const e of doc.entities) layers.set(e.layer, (layers.get(e.layer) || 0) + 1);
      assert.deepEqual(d.layers, [...layers], name);
      return doc;
    }));
    assert.deepEqual(now, old, name);
  }
  assert.equal(engine.call('sheet.dxfOpenCount', {}), before);
});

test('pieces of a drawing agree with the whole: mapped entities, runs, bounds', async () => {
  const core = await textPath();
  const { engine, open } = await heldEngine();
  // The mixed fixture with its first entity on a layer of its own.
  const bytes = Buffer.from(fs.readFileSync(path.join(FIXTURES, 'ok-mixed.dxf'), 'utf8').replace('  8\nCUT', '  8\nHOLES'));
  const doc = core.parseDxfR12(core.decodeDxfBytes(bytes));
  const names = [...new Set(doc.entities.map((e) => e.layer))];
  assert.deepEqual(names, ['HOLES', 'CUT']);
  const pairs = names.map((n, i) => [n, i === 0 ? 'CUT' : 'IGNORE']);
  const d = open(bytes);
  try {
    const mapped = core.mapDxfLayers(doc, Object.fromEntries(pairs));
    assert.deepEqual(d.ask('sheet.dxfDocument', { pairs }), mapped);
    assert.deepEqual(d.ask('sheet.dxfEntities', { pairs }), { total: mapped.entities.length, entities: mapped.entities });
    const second = doc.entities.filter((e) => e.layer === names[1]);
    assert.deepEqual(d.ask('sheet.dxfEntities', { layers: [names[1]] }).entities, second);
    assert.deepEqual(d.ask('sheet.dxfEntities', { from: 1, count: 2 }),
      { total: doc.entities.length, entities: doc.entities.slice(1, 3) });
    assert.deepEqual(d.ask('sheet.dxfEntities', { from: doc.entities.length + 5 }).entities, []);
    assert.deepEqual(d.ask('sheet.dxfBounds', {}), core.bounds(doc.entities));
    assert.deepEqual(d.ask('sheet.dxfBounds', { layers: [names[1]] }), core.bounds(second));
    assert.equal(d.ask('sheet.dxfBounds', { layers: ['NO SUCH LAYER'] }), null);
    for (const bad of [{ CUT: 'CUT' }, 'CUT', [['CUT']], [[1, 'CUT']]]) {
      assert.deepEqual(outcome(() => d.ask('sheet.dxfDocument', { pairs: bad })), { refused: '请确认DXF图层用途' });
    }
  } finally {
    d.free();
  }
  // Freed: refused with a sentence, as is a handle that never was.
  for (const handle of [d.handle, 999999, 'x', null]) {
    assert.deepEqual(outcome(() => engine.call('sheet.dxfDocument', { handle })), { refused: 'DXF 图纸不存在或已释放' });
    assert.deepEqual(outcome(() => engine.call('sheet.dxfFree', { handle })), { refused: 'DXF 图纸不存在或已释放' });
  }
});

test('a drawing added to a layout makes the part the text import makes', async () => {
  const { engine, open } = await heldEngine();
  const bytes = fs.readFileSync(path.join(FIXTURES, 'ok-mixed.dxf'));
  const text = bytes.toString('utf8');
  const doc = engine.call('sheet.parseDxfR12', { text });
  const pairs = [...new Set(doc.entities.map((e) => e.layer))].map((n) => [n, 'CUT']);
  const byText = engine.call('nesting.create', { stock: { width: 1000, height: 1000 } }).handle;
  const byHandle = engine.call('nesting.create', { stock: { width: 1000, height: 1000 } }).handle;
  const d = open(bytes);
  try {
    const fromText = engine.call('nesting.addDxf', { handle: byText, text, id: 'a', layerMap: pairs });
    assert.deepEqual(d.ask('nesting.addDxfDrawing', { layout: byHandle, pairs, id: 'a' }), fromText);
    assert.equal(engine.call('nesting.serialize', { handle: byHandle }), engine.call('nesting.serialize', { handle: byText }));
    assert.deepEqual(outcome(() => d.ask('nesting.addDxfDrawing', { layout: byHandle, pairs, id: 'a' })),
      { refused: '零件编号为空或重复' });
    assert.deepEqual(outcome(() => d.ask('nesting.addDxfDrawing', { layout: -1, pairs })), { refused: '排版布局不存在或已释放' });
  } finally {
    d.free();
    engine.call('nesting.free', { handle: byText });
    engine.call('nesting.free', { handle: byHandle });
  }
});

test('many opens and frees leave no drawing and no growth behind', async () => {
  const { engine, open } = await heldEngine();
  const lines = ['  0', 'SECTION', '  2', 'ENTITIES'];
  for (let i = 0; i < 5000; i++) lines.push('  0', 'LINE', '  8', 'CUT', ' 10', String(i), ' 20', '0', ' 11', String(i + 1), ' 21', '1');
  lines.push('  0', 'ENDSEC', '  0', 'EOF', '');
  const bytes = Buffer.from(lines.join('\n'));
  const before = engine.call('sheet.dxfOpenCount', {});
  const openAndFree = () => {
    const d = open(bytes);
    assert.equal(d.entities, 5000);
    d.free();
  };
  for (let i = 0; i < 20; i++) openAndFree();
  const memory = engine.memoryBytes();
  for (let i = 0; i < 300; i++) openAndFree();
  assert.equal(engine.call('sheet.dxfOpenCount', {}), before);
  assert.equal(engine.memoryBytes(), memory);
});
