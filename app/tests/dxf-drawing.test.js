// Outside drawings held by handle: the bytes cross once, the document stays
// in the engine. Every fixture reads to what the native reader reads (document
// or refusal), the pieces asked for agree with the whole document, and opening
// and freeing many drawings leaves nothing behind.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { ROOT, CLI, loadEngine } = require('./helpers/engine-loader.js');
const { tempFolder } = require('./helpers/temp-folder.js');
const { modulesOverEngine } = require('./helpers/page-modules.js');

const FIXTURES = path.join(ROOT, 'engine', 'tests', 'sheet', 'fixtures', 'dxf');

async function pageModules() {
  return modulesOverEngine(['manufacturing/geometry-core.js', 'manufacturing/dxf-drawing.js']);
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

function readNative(bytes) {
  const file = path.join(tempFolder('dxf-drawing-'), 'in.dxf');
  fs.writeFileSync(file, bytes);
  const r = spawnSync(CLI, ['read-dxf', file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  return r.status === 0 ? JSON.parse(r.stdout) : { refused: r.stderr.trim() };
}

test('every fixture opens to the document or refusal the native reader gives, and is freed', async () => {
  const { withDxfDrawing } = await pageModules();
  const engine = await loadEngine();
  const before = engine.call('sheet.dxfOpenCount', {});
  const cases = fs.readdirSync(FIXTURES).filter((f) => f.endsWith('.dxf'))
    .map((f) => [f, fs.readFileSync(path.join(FIXTURES, f))]);
  cases.push(['GBK declared', gbkText('ANSI_936')], ['GBK bytes declared as UTF-8', gbkText('UTF8')],
    ['unknown code page', withCodePage('ANSI_437', Buffer.from([0xe9]))],
    ['byte-order mark', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), fs.readFileSync(path.join(FIXTURES, 'ok-mixed.dxf'))])]);
  for (const [name, bytes] of cases) {
    const native = readNative(bytes);
    const held = outcome(() => withDxfDrawing(bytes, (d) => {
      const doc = d.document();
      // The summary counts what the document holds.
      assert.equal(d.entityCount, doc.entities.length, name);
      assert.equal(d.annotationCount, doc.annotations.length, name);
      assert.deepEqual(d.warnings, doc.warnings, name);
      const layers = new Map();
      for (const e of doc.entities) layers.set(e.layer, (layers.get(e.layer) || 0) + 1);
      assert.deepEqual(d.layers, [...layers], name);
      assert.deepEqual([d.unit, d.scale, d.unitsDeclared], [doc.unit, doc.scale, doc.unitsDeclared], name);
      return doc;
    }));
    assert.deepEqual(held, native, name);
  }
  assert.equal(engine.call('sheet.dxfOpenCount', {}), before);
});

test('pieces of a drawing agree with the whole: mapped entities, runs, bounds', async () => {
  const { SheetGeometryCore: core, openDxfDrawing } = await pageModules();
  // The mixed fixture with its first entity on a layer of its own.
  const bytes = Buffer.from(fs.readFileSync(path.join(FIXTURES, 'ok-mixed.dxf'), 'utf8').replace('  8\nCUT', '  8\nHOLES'));
  const doc = core.parseDxfR12(bytes.toString('utf8'));
  const names = [...new Set(doc.entities.map((e) => e.layer))];
  assert.deepEqual(names, ['HOLES', 'CUT']);
  const layerMap = Object.fromEntries(names.map((n, i) => [n, i === 0 ? 'CUT' : 'IGNORE']));
  const d = openDxfDrawing(bytes);
  try {
    const mapped = core.mapDxfLayers(doc, layerMap);
    assert.deepEqual(d.document(layerMap), mapped);
    assert.deepEqual(d.entities({ layerMap }), { total: mapped.entities.length, entities: mapped.entities });
    const second = doc.entities.filter((e) => e.layer === names[1]);
    assert.deepEqual(d.entities({ layers: [names[1]] }).entities, second);
    assert.deepEqual(d.entities({ from: 1, count: 2 }), { total: doc.entities.length, entities: doc.entities.slice(1, 3) });
    assert.deepEqual(d.entities({ from: doc.entities.length + 5 }).entities, []);
    assert.deepEqual(d.bounds(), core.bounds(doc.entities));
    assert.deepEqual(d.bounds({ layers: [names[1]] }), core.bounds(second));
    assert.equal(d.bounds({ layers: ['NO SUCH LAYER'] }), null);
    for (const bad of [[['CUT', 'CUT']], 'CUT', new Map()]) {
      assert.deepEqual(outcome(() => d.document(bad)), { refused: '请确认DXF图层用途' });
    }
  } finally {
    d.free();
  }
  // Freed: refused with a sentence, and freeing again is harmless; a handle
  // that never was is refused alike.
  const handle = d.handle;
  assert.deepEqual(outcome(() => d.document()), { refused: 'DXF 图纸不存在或已释放' });
  d.free();
  const engine = await loadEngine();
  for (const h of [handle, 999999, 'x', null]) {
    assert.deepEqual(outcome(() => engine.call('sheet.dxfBounds', { handle: h })), { refused: 'DXF 图纸不存在或已释放' });
    assert.deepEqual(outcome(() => engine.call('sheet.dxfFree', { handle: h })), { refused: 'DXF 图纸不存在或已释放' });
  }
  for (const bad of [{ CUT: 'CUT' }, [['CUT']], [[1, 'CUT']]]) {
    const e = openDxfDrawing(bytes);
    try {
      assert.deepEqual(outcome(() => e.ask('sheet.dxfDocument', { pairs: bad })), { refused: '请确认DXF图层用途' });
    } finally {
      e.free();
    }
  }
});

test('a drawing added to a layout makes the part the text import makes', async () => {
  const { openDxfDrawing } = await pageModules();
  const engine = await loadEngine();
  const bytes = fs.readFileSync(path.join(FIXTURES, 'ok-mixed.dxf'));
  const text = bytes.toString('utf8');
  const doc = engine.call('sheet.parseDxfR12', { text });
  const layerMap = Object.fromEntries([...new Set(doc.entities.map((e) => e.layer))].map((n) => [n, 'CUT']));
  const byText = engine.call('nesting.create', { stock: { width: 1000, height: 1000 } }).handle;
  const byHandle = engine.call('nesting.create', { stock: { width: 1000, height: 1000 } }).handle;
  const d = openDxfDrawing(bytes);
  try {
    const fromText = engine.call('nesting.addDxf', { handle: byText, text, id: 'a', layerMap: Object.entries(layerMap) });
    assert.deepEqual(d.addTo({ handle: byHandle }, { layerMap, id: 'a' }), fromText);
    assert.equal(engine.call('nesting.serialize', { handle: byHandle }), engine.call('nesting.serialize', { handle: byText }));
    assert.deepEqual(outcome(() => d.addTo({ handle: byHandle }, { layerMap, id: 'a' })), { refused: '零件编号为空或重复' });
    assert.deepEqual(outcome(() => d.addTo({ handle: -1 }, { layerMap })), { refused: '排版布局不存在或已释放' });
  } finally {
    d.free();
    engine.call('nesting.free', { handle: byText });
    engine.call('nesting.free', { handle: byHandle });
  }
});

test('many opens and frees leave no drawing and no growth behind', async () => {
  const { openDxfDrawing } = await pageModules();
  const engine = await loadEngine();
  const lines = ['  0', 'SECTION', '  2', 'ENTITIES'];
  for (let i = 0; i < 5000; i++) lines.push('  0', 'LINE', '  8', 'CUT', ' 10', String(i), ' 20', '0', ' 11', String(i + 1), ' 21', '1');
  lines.push('  0', 'ENDSEC', '  0', 'EOF', '');
  const bytes = Buffer.from(lines.join('\n'));
  const before = engine.call('sheet.dxfOpenCount', {});
  const openAndFree = () => {
    const d = openDxfDrawing(bytes);
    assert.equal(d.entityCount, 5000);
    d.free();
  };
  for (let i = 0; i < 20; i++) openAndFree();
  const memory = engine.memoryBytes();
  for (let i = 0; i < 300; i++) openAndFree();
  assert.equal(engine.call('sheet.dxfOpenCount', {}), before);
  assert.equal(engine.memoryBytes(), memory);
});
