'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');

test('an entry answers the same in WebAssembly and natively', async () => {
  const engine = await loadEngine();
  const args = { a: 1, text: '钣金' };
  assert.deepEqual(engine.call('ping', args), callNative('ping', args));
});

test('a refused call becomes an Error with the engine sentence', async () => {
  const engine = await loadEngine();
  assert.throws(() => engine.call('no-such-entry', {}), { message: '未知的引擎入口：no-such-entry' });
  assert.throws(() => engine.call('toFixed', { values: [1] }), { message: '缺少数值参数：digits' });
});
