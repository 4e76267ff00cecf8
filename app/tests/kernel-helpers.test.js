'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');
const { loadPageModules } = require('./helpers/page-modules.js');

// app/platform/kernel.js in a context of its own, over the engine facade.
async function pageKernel() {
  const Engine = await loadEngine();
  const { createEngine } = require('../platform/engine-client.js');
  return loadPageModules(vm.createContext({}), ['platform/kernel.js'],
    { replace: { 'platform/engine-client.js': { createEngine, Engine } } });
}

test('the mathematical aliases are the kernel module\'s exports', async () => {
  const k = await pageKernel();
  assert.equal(k.round(-2.5), -2);
  assert.equal(k.round(0.49999999999999994), 0);
  assert.equal(k.cosd(60).toFixed(12), '0.500000000000');
  assert.deepEqual(Array.from(k.range(4)), [0, 1, 2, 3]);
  assert.equal(k.RAD, Math.PI / 180);
});

test('geometry helpers answer through the engine in both builds alike', async () => {
  const k = await pageKernel();
  const cases = [
    ['seqSide', [12], [3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 5, 4, 3]],
    ['seqTop', [12], [3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3]],
    ['seqEnd', [12], [0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0]],
    ['polyArea', [[[0, 0], [2, 0], [2, 1], [0, 1]]], 2],
    ['cutPolyline', [[[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]], true], [[0, 0], [1, 0], [1, 1], [0, 1]]],
    ['lineHit', [[0, 0], [1, 1], [0, 1], [2, 2]], null],
    ['placeTri', [[0, 0], [4, 0], 3, 5, [2, 0]], [0, 3]],
  ];
  for (const [fn, args, expected] of cases) {
    const viaPage = JSON.parse(JSON.stringify(k[fn](...args)));
    assert.deepEqual(viaPage, expected, fn);
    assert.deepEqual(callNative('kernel.helper', { fn, args }), expected, fn + ' native');
  }
  const st = k.stadiumSeq(11, [4, 5, 6], 2, 10);
  assert.equal(st.pos.length, 21);
  assert.equal(st.pos[20], 2 * 10 + 16 * 2);
});

test('bad helper input is refused with a sentence, never a crash', async () => {
  const k = await pageKernel();
  assert.throws(() => k.seqTop(6), { message: '分段数必须是 4 的倍数' });
  assert.throws(() => k.polyArea([[0, 'x']]), { message: '参数必须是有限数值' });
  assert.throws(() => k.stadiumSeq(5, [4, 5, 6], 1, 1), { message: '站号无效' });
});
