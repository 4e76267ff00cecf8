'use strict';
// The catalogue entries answer the same in WebAssembly and natively; the
// exact page texts are checked against the WebAssembly build users run.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');
const { agreed } = require('./helpers/engine-agreement.js');
const { RUNS } = require('./helpers/catalogue-runs.js');

test('catalogue lists the 22 pages in menu order', async () => {
  const engine = await loadEngine();
  const { value } = agreed(engine, 'catalogue', {});
  assert.equal(value.pages.map((p) => p.k).join(' '), 't1 t2 t3 r1 r2 r3 r5 r7 s1 s2 e1 e2 e3 e4 e5 h1 h2 v1 v4 v5 v6 v7');
  assert.deepEqual(value.cats[2], ['sq', '天方地圆']);
  const s1 = value.pages.find((p) => p.k === 's1');
  assert.equal(s1.desc, '正方 / 长方 · 20 / 36 份 · 分 1/2/4/8 片');
});

test('fields answer the same in both builds, with unit notes and problems', async () => {
  const engine = await loadEngine();
  for (const k of ['t1', 't2', 't3', 'r1', 'r2', 'r3', 'r5', 'r7', 's1', 's2']) {
    for (const unit of ['cm', 'mm']) agreed(engine, 'fields', { k, unit, vals: {} });
  }
  const { value } = agreed(engine, 'fields', { k: 't1', unit: 'mm', vals: { t1_mode: 'ecc', t1e_Cb: '' } });
  assert.equal(value.mode, 'ecc');
  assert.deepEqual(value.issue, { id: 't1e_Cb', message: '支管周长需要填写有效数字' });
  assert.equal(value.fields[0].unitHint, 'mm');
  assert.equal(value.steps.length, 1);
});

test('unit conversion round-trips through the engine', async () => {
  const engine = await loadEngine();
  const vals = { r5_cs: '100, 200，300', v1_meas: 'abc', t1e_n: '16', e2_80_Ps: '3' };
  const { value: mm } = agreed(engine, 'convertUnit', { vals, from: 0, to: 1 });
  assert.equal(mm.vals.r5_cs, '1000, 2000，3000');
  assert.equal(mm.vals.t1_Cm, '4500');
  assert.equal(mm.vals.v1_meas, 'abc');
  assert.equal(mm.vals.t1e_n, '16');
  assert.equal(mm.vals.e2_80_Ps, '3');
  const { value: cm } = agreed(engine, 'convertUnit', { vals: mm.vals, from: 'mm', to: 'cm' });
  assert.equal(cm.vals.t1_Cm, '450');
  assert.equal(cm.vals.r5_cs, '100, 200，300');
});

test('bad requests are refused with a sentence', async () => {
  const engine = await loadEngine();
  assert.equal(agreed(engine, 'fields', { k: 'r4' }).error, '未知的构件：r4');
  assert.equal(agreed(engine, 'run', { k: 't1', unit: 'inch' }).error, '单位只能是 cm 或 mm：unit');
  assert.equal(agreed(engine, 'run', { k: 't1', vals: { t1_Cm: [1] } }).error, '字段 t1_Cm 的值必须是文本');
});

test('the table of runs answers the same natively and in WebAssembly', async () => {
  const engine = await loadEngine();
  for (const run of RUNS) {
    const { value, error } = agreed(engine, 'run', run.request);
    if (run.check) run.check(value, error);
  }
});

test('the CLI verbs print the engine answers of their requests', () => {
  const { execFileSync } = require('node:child_process');
  const { CLI } = require('./helpers/engine-loader.js');
  const verb = (...args) => JSON.parse(execFileSync(CLI, args, { encoding: 'utf8' }));
  assert.deepEqual(verb('catalogue').value, callNative('catalogue', {}));
  assert.deepEqual(verb('fields', 'r1', '--unit', 'mm', 'r1_mode=two', 'r1_Cb=').value,
    callNative('fields', { k: 'r1', unit: 'mm', vals: { r1_mode: 'two', r1_Cb: '' } }));
  assert.deepEqual(verb('run', 's1', '--unit', 'cm', '--machining', 'AUTO', 's1_parts=4', 's1_L=600').value,
    callNative('run', { k: 's1', unit: 'cm', machining: 'AUTO', vals: { s1_parts: '4', s1_L: '600' } }));
  assert.equal(verb('run', 'r5', 'r5_k=2.5').message, '数量必须填整数');
});
