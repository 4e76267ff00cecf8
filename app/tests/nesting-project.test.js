// Nesting project files written by one build open in the other, keep the
// page's JSON.stringify(x, null, 2) text exactly, and hostile files are
// refused with a sentence instead of breaking the WebAssembly module.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { tempFolder } = require('./helpers/temp-folder.js');
const { execFileSync, spawnSync } = require('node:child_process');
const { loadEngine, CLI } = require('./helpers/engine-loader.js');

const polyline = (points, bulges) => ({
  type: 'POLYLINE', layer: 'CUT', points: points.map(([x, y]) => ({ x, y })), closed: true, bulges,
});
const circle = (x, y, r) => ({ type: 'CIRCLE', layer: 'CUT', points: [{ x, y }], x, y, r });
const arc = (x, y, r, a0, a1, clockwise) => ({ ...circle(x, y, r), type: 'ARC', a0, a1, clockwise });

function richProject(engine) {
  const { handle } = engine.call('nesting.create', { stock: { width: 1500, height: 3000 } });
  try {
    engine.call('nesting.addEntities', {
      handle,
      entities: [polyline([[0, 0], [100, 0], [100, 50], [0, 50]], [0, 0.4142135623730951, 0, -0.25]),
        circle(50, 25, 10),
        { type: 'LINE', layer: 'BEND', points: [{ x: 0.1 + 0.2, y: 0 }, { x: 30, y: 40 }] }],
    });
    engine.call('nesting.addEntities', {
      handle, entities: [arc(0, 0, 40, 350, 10, false), arc(0, 0, 40, 350, 10, true)],
    });
    engine.call('nesting.addEntities', { handle, entities: [polyline([[0, 0], [10, 0], [10, 10]], [0, 0, 0])] });
    engine.call('nesting.apply', { handle, id: 'part-1', patch: { angle: 33.3, mirrorX: true, dx: 400, dy: 123.456 } });
    engine.call('nesting.apply', { handle, id: 'part-2', patch: { mirrorY: true, dx: 300, dy: 500 } });
    engine.call('nesting.apply', { handle, id: 'part-3', patch: { dx: 1e-7 } });
    engine.call('nesting.setCutOrder', { handle, order: ['part-2', 'part-1'] });
    const doc = JSON.parse(engine.call('nesting.serialize', { handle }));
    // The third part waits in the tray; machine settings ride along as their stored copy.
    doc.tray.push(doc.parts.pop());
    doc.machine = {
      machineType: 'plasma', material: 'galvanized', thickness: 1, kerf: 1.2, speed: 1200,
      postprocessor: 'plasma-generic', fileExtension: 'txt', openPathPolicy: 'reject',
    };
    return JSON.stringify(doc, null, 2);
  } finally {
    engine.call('nesting.free', { handle });
  }
}

function roundTrip(engine, text) {
  const { handle } = engine.call('nesting.deserialize', { text });
  try {
    return engine.call('nesting.serialize', { handle });
  } finally {
    engine.call('nesting.free', { handle });
  }
}

test('the project text is JSON.stringify(x, null, 2) and reads back to the same text', async () => {
  const engine = await loadEngine();
  const text = richProject(engine);
  const again = roundTrip(engine, text);
  assert.equal(again, text);
  assert.equal(JSON.stringify(JSON.parse(again), null, 2), again);
  const { handle } = engine.call('nesting.deserialize', { text });
  const state = engine.call('nesting.state', { handle });
  engine.call('nesting.free', { handle });
  assert.deepEqual(state.tray.map((p) => p.id), ['part-3']);
  assert.deepEqual(state.cutOrder, ['part-2', 'part-1']);
  assert.equal(state.parts[0].transform.mirrorX, true);
});

test('a project written by either build opens in the other', async () => {
  const engine = await loadEngine();
  const native = execFileSync(CLI, ['duct-set', '40'], { encoding: 'utf8', maxBuffer: 1 << 28 });
  assert.equal(roundTrip(engine, native), native);
  const dir = tempFolder('nest-');
  const file = path.join(dir, 'wasm.json');
  fs.writeFileSync(file, richProject(engine));
  const checked = spawnSync(CLI, ['check-layout', file], { encoding: 'utf8' });
  assert.equal(checked.stdout.trim(), '{"ok":true,"value":null}');
});

test('hostile files get a sentence and the module keeps working', async () => {
  const engine = await loadEngine();
  const head = '{"format":"zederaveda-nesting","version":2,"unit":"mm","machine":null,"parts":';
  const cases = [
    ['['.repeat(100000) + ']'.repeat(100000), '排版工程嵌套超过 64 层，无法导入'],
    [head + '[' + Array(20000).fill('{}').join(',') + ']}', '排版工程零件超过 5000 个，无法导入'],
    [head + '[],"stock":{"width":1e400,"height":1},"commonEdge":false,"gap":0}', '排版工程板材尺寸无效'],
    ['{"a":', '排版工程不是有效JSON'],
  ];
  for (const [text, message] of cases) {
    assert.throws(() => engine.call('nesting.deserialize', { text }), { message });
  }
  const text = richProject(engine);
  const doc = JSON.parse(text);
  doc.parts[0].label = 'x'.repeat(10 << 20);
  const { handle } = engine.call('nesting.deserialize', { text: JSON.stringify(doc, null, 2) });
  assert.equal(engine.call('nesting.state', { handle }).parts[0].label.length, 180);
  engine.call('nesting.free', { handle });
  assert.equal(roundTrip(engine, text), text);
});

test('automatic nesting answers the same in both builds', async () => {
  const engine = await loadEngine();
  const dir = tempFolder('nest-');
  const file = path.join(dir, 'set.json');
  fs.writeFileSync(file, execFileSync(CLI, ['duct-set', '30'], { encoding: 'utf8', maxBuffer: 1 << 28 }));
  const run = spawnSync(CLI, ['nest', file, '--gap', '2'], { encoding: 'utf8', maxBuffer: 1 << 28 });
  const nativeResult = JSON.parse(run.stderr).value;
  const { handle } = engine.call('nesting.deserialize', { text: fs.readFileSync(file, 'utf8') });
  const result = engine.call('nesting.autoNest', { handle, options: { gap: 2 } });
  const written = engine.call('nesting.serialize', { handle });
  engine.call('nesting.free', { handle });
  assert.equal(result.placed, nativeResult.placed);
  assert.deepEqual(result.unplaced, nativeResult.unplaced);
  assert.ok(Math.abs(result.usedHeight - nativeResult.usedHeight) < 1e-6);
  assert.equal(written, run.stdout);
});
