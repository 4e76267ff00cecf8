// A dead engine never loses the page: whatever WebAssembly throws, the call
// answers the product's sentence and the next calls go to a fresh instance.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { createEngine } = require('../platform/engine-client.js');
const { ROOT } = require('./engine-loader.js');

const DIED = '计算引擎出错，这一步没有完成；引擎已重新启动，请再试一次';
const RESTARTING = '计算引擎正在重新启动，请稍候再试';
const ENGINE_DIR = path.join(ROOT, 'app', 'engine');

function refusal(fn) {
  try {
    fn();
  } catch (e) {
    return e.message;
  }
  return '(answered)';
}

// Instances that die on "die", each numbered; `loads` decides whether a start succeeds.
function fakeFactory(loads) {
  let made = 0;
  const factory = async (module) => {
    made += 1;
    const id = made;
    if (loads && !loads(id)) throw new Error('no network');
    assert.equal(module.call, undefined, 'each start gets a fresh module object');
    module.call = (entry) => {
      if (entry === 'die') throw new WebAssembly.RuntimeError('unreachable');
      return JSON.stringify({ ok: true, value: id });
    };
    return module;
  };
  return { factory, made: () => made };
}

test('a trap, an abort or a thrown library error: the sentence, then a fresh instance', async () => {
  const { factory, made } = fakeFactory();
  const engine = createEngine(factory, { wasmBinary: 'bytes' });
  await engine.ready;
  assert.equal(engine.call('ping'), 1);
  assert.equal(refusal(() => engine.call('die')), DIED);
  // Until the new one is up the page hears that it is coming.
  assert.equal(refusal(() => engine.call('ping')), RESTARTING);
  await engine.whenReady();
  assert.equal(engine.call('ping'), 2);
  assert.equal(made(), 2);
});

test('a restart that fails to load is tried again on the next call', async () => {
  const { factory, made } = fakeFactory((id) => id !== 2);
  const engine = createEngine(factory, {});
  await engine.ready;
  assert.equal(refusal(() => engine.call('die')), DIED);
  await assert.rejects(engine.whenReady());
  assert.equal(refusal(() => engine.call('ping')), RESTARTING);
  await engine.whenReady();
  assert.equal(engine.call('ping'), 3);
  assert.equal(made(), 3);
});

test('the real engine aborted inside WebAssembly comes back and computes again', async () => {
  const factory = require(path.join(ENGINE_DIR, 'engine.js'));
  const engine = createEngine(factory, { wasmBinary: fs.readFileSync(path.join(ENGINE_DIR, 'engine.wasm')),
    printErr: () => {} });
  await engine.ready;
  const request = { k: 't1', unit: 'cm', machining: 'MANUAL', vals: {} };
  const before = engine.call('run', request);
  assert.equal(refusal(() => engine.call('engine.abort', {})), DIED);
  await engine.whenReady();
  assert.deepEqual(engine.call('run', request), before);
  // Again: every death is survived, not just the first.
  assert.equal(refusal(() => engine.call('engine.abort', {})), DIED);
  await engine.whenReady();
  assert.deepEqual(engine.call('run', request), before);
});
