// A dead engine never loses the page: whatever WebAssembly throws, the call
// answers the product's sentence and the next calls go to a fresh instance.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { createEngine } = require('../platform/engine-client.js');
const { ROOT } = require('./helpers/engine-loader.js');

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
    assert.equal(module.callView, undefined, 'each start gets a fresh module object');
    // An answer comes as a view of its bytes, held until dropped.
    let held = null;
    module.callView = (entry) => {
      if (entry === 'die') throw new WebAssembly.RuntimeError('unreachable');
      held = new TextEncoder().encode(JSON.stringify({ ok: true, value: id }));
      return held;
    };
    module.dropAnswer = () => {
      held.fill(0);
      held = null;
    };
    // Three reports; what the report answers decides whether the call goes on.
    module.callWithProgress = (entry, request, report) => {
      if (entry === 'die') throw new WebAssembly.RuntimeError('unreachable');
      const answers = [1, 2, 3].map((placed) => report(JSON.stringify({ placed, total: 3, pass: 1, passes: 1 })));
      return JSON.stringify({ ok: true, value: { id, request: JSON.parse(request), answers } });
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
  assert.throws(() => engine.call('die'), (e) => e.message === DIED && e.cause instanceof WebAssembly.RuntimeError);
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

test('a call with progress: reports arrive parsed, a failing report never stops it, a trap restarts', async () => {
  const { factory } = fakeFactory();
  const engine = createEngine(factory, {});
  await engine.ready;
  const seen = [];
  const value = engine.callWithProgress('long', { gap: Infinity }, (p) => {
    seen.push(p.placed);
    if (p.placed === 2) throw new Error('the page failed to paint');
  });
  assert.deepEqual(seen, [1, 2, 3]);
  assert.deepEqual(value.answers, [true, true, true]);
  assert.deepEqual(value.request, { gap: { $number: 'Infinity' } });
  assert.equal(refusal(() => engine.callWithProgress('die', {}, () => {})), DIED);
  await engine.whenReady();
  assert.equal(engine.callWithProgress('long', {}, () => {}).id, 2);
});
