// One compiled engine for the page and its workers: an engine made from a
// compiled module answers as one that compiled its own, restarts from the same
// module, and a module that cannot become an engine fails its start instead of
// leaving it waiting; a worker handed the page's module posts nothing of its own.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { createEngine } = require('../platform/engine-client.js');
const { ROOT } = require('./helpers/engine-loader.js');

const ENGINE_DIR = path.join(ROOT, 'app', 'engine');
const factory = () => require(path.join(ENGINE_DIR, 'engine.js'));
const wasmBytes = () => fs.readFileSync(path.join(ENGINE_DIR, 'engine.wasm'));
// The smallest valid module: it compiles and instantiates, but it is not the engine.
const EMPTY_MODULE = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);

const RECT = (w, h) => ({ type: 'POLYLINE', layer: 'CUT', closed: true, bulges: [0, 0, 0, 0],
  points: [{ x: 0, y: 0 }, { x: w, y: 0 }, { x: w, y: h }, { x: 0, y: h }] });

// A nesting of a few parts, as text: what the page compares across workers.
function nestedLayout(engine) {
  const { handle } = engine.call('nesting.create', {});
  try {
    engine.call('nesting.setStock', { handle, width: 300, height: 200 });
    engine.call('nesting.addEntities', { handle, entities: [RECT(90, 40), RECT(60, 55), RECT(35, 35)] });
    engine.call('nesting.autoNest', { handle, options: { gap: 2, rotations: [0, 90] } });
    return engine.call('nesting.serialize', { handle });
  } finally {
    engine.call('nesting.free', { handle });
  }
}

test('an engine made from the compiled module answers byte for byte as one that compiled its own', async () => {
  const module = await WebAssembly.compile(wasmBytes());
  let asked = 0;
  const shared = createEngine(factory(), { compiled: () => { asked += 1; return Promise.resolve(module); } });
  const own = createEngine(factory(), { wasmBinary: wasmBytes() });
  await Promise.all([shared.ready, own.ready]);
  const layout = nestedLayout(shared);
  assert.ok(layout.length > 100);
  assert.equal(layout, nestedLayout(own));
  assert.equal(asked, 1);
});

test('a module that cannot become the engine, or none at all, fails the start; it never waits', async () => {
  const cases = [
    ['not the engine', () => WebAssembly.compile(EMPTY_MODULE)],
    ['no module', () => Promise.reject(new Error('engine.wasm: 404'))],
  ];
  for (const [what, compiled] of cases) {
    const engine = createEngine(factory(), { compiled });
    const late = new Promise((resolve) => { setTimeout(() => resolve('still waiting'), 5000).unref(); });
    const settled = await Promise.race([engine.ready.then(() => 'ready', () => 'failed'), late]);
    assert.equal(settled, 'failed', what);
    assert.throws(() => engine.call('nesting.create', {}), { message: '计算引擎尚未就绪' }, what);
  }
});

// A worker of a page that has a compile of its own gets it as {engineModule};
// one whose compile failed gets null; a page without one (its engine loaded
// otherwise) posts nothing, and the worker compiles its own.
test('the page offers its workers its compile, null when it failed, nothing when it has none', async () => {
  const modules = await import('../platform/engine-module.js');
  const posted = (given) => new Promise((resolve) => {
    const worker = { got: [], postMessage(m) { this.got.push(m); } };
    if (given !== undefined) modules.takeCompiledEngine(given);
    modules.offerCompiledEngine(worker);
    setTimeout(() => resolve(worker.got), 50);
  });
  assert.deepEqual(await posted(undefined), []);
  const module = await WebAssembly.compile(EMPTY_MODULE);
  const got = await posted(Promise.resolve(module));
  assert.equal(got.length, 1);
  assert.equal(got[0].engineModule, module);
  assert.equal(await modules.compiledEngine(), module);
  // Nothing usable given: compiled here, which under node cannot fetch the file.
  assert.deepEqual(await posted(Promise.resolve(null)), [{ engineModule: null }]);
});
