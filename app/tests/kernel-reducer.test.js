'use strict';
// The conical kernels give the same records in WebAssembly as natively
// (numbers within 1e-9 relative).
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');
const { firstDifference } = require('./helpers/engine-agreement.js');

async function agree(entry, args) {
  const engine = await loadEngine();
  const diff = firstDifference(engine.call(entry, args), callNative(entry, args));
  assert.equal(diff, null, `${entry} ${JSON.stringify(args)}`);
}

const allow = { ab: 1.5, as: 1, lap: 3 };

test('universal and triangulated reducers agree across builds', async () => {
  for (const [e, n] of [[0, 16], [3, 12], [-4, 16]]) {
    for (const count of [1, 2, 4]) {
      await agree('kernel.reducer', { Cb: 300, Cs: 180, h: 60, e, n, count, allow });
    }
  }
  for (const count of [1, 2, 3, 24]) await agree('kernel.tri', { h: 40, Cb: 300, Cs: 180, e: 5, count, allow });
});

test('cones, bands and caps agree across builds', async () => {
  await agree('kernel.cone', { Cb: 300, Cs: 240, L: 30, parts: 4, cut: 10, count: 3, allow });
  await agree('kernel.cone', { Cb: 300, Cs: 100, L: 50, count: 1, allow });
  await agree('kernel.bands', { Cb: 900, Cs: 500, L: 120, cs: [50, 40, 30], n: 3, allow });
  await agree('kernel.cap', { C: 1850.4, rise: 72.5, cap: 0, gores: 12, segs: 5, allow });
  await agree('kernel.cap', { C: 1850.4, rise: 72.5, cap: 40, gores: 12, segs: 5, allow: { as: 20, lap: 10 } });
});

test('refusals carry the same sentence in both builds', async () => {
  const engine = await loadEngine();
  const refusals = [
    // The outline samples search the station table: a huge station count would never finish.
    ['kernel.reducer', { Cb: 300, Cs: 180, h: 60, n: 1000000 }, '分段数无效'],
    ['kernel.reducer', { Cb: 300, Cs: 180, h: 60, n: 0 }, '分段数无效'],
    ['kernel.bands', { Cb: 900, Cs: 500, L: 120, n: 3 }, '缺少数组参数：cs'],
    ['kernel.tri', { h: 40, Cb: 300, Cs: 180, count: 5 }, '分片数必须能整除 24'],
    ['kernel.cone', { Cb: 300, Cs: 300, L: 30 }, '计算结果含有非有限数值'],
  ];
  for (const [entry, args, message] of refusals) {
    assert.throws(() => engine.call(entry, args), { message }, entry);
    assert.throws(() => callNative(entry, args), { message }, entry);
  }
});
