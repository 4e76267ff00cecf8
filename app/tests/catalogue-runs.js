'use strict';
// Runs executed natively and through WebAssembly; each may check exact texts.
const assert = require('node:assert/strict');

function keyValue(out, name) {
  const row = out.key.find((r) => r[0] === name);
  assert.ok(row, `key row ${name}`);
  return row[2];
}

const RUNS = [];

// Square-to-round.
RUNS.push(
  { request: { k: 's1', vals: {}, unit: 0, machining: 'MANUAL' },
    check: (out) => {
      assert.equal(keyValue(out, '长三角中垂线'), '100.00');
      assert.equal(keyValue(out, '每片用料'), '849.04 × 261.97');
      assert.equal(keyValue(out, '方口角豁口'), '47.4°');
      assert.equal(out.figName, '2 片展开 · 分线图（手工）');
      assert.equal(out.fig, 'sqPieces');
      assert.equal(out.fig2, 'sq2r');
    } },
  { request: { k: 's1', vals: { s1_n: '36', s1_parts: '8' }, unit: 'cm', machining: 'AUTO' },
    check: (out) => assert.equal(out.cutPieces.length, 8) },
  { request: { k: 's1', vals: { s1_L: '1000', s1_W: '600', s1_H: '800', s1_C: '3000' }, unit: 'mm', machining: 'AUTO' } },
  { request: { k: 's1', vals: { s1_parts: '3' } }, check: (out) => assert.deepEqual(out.err, ['分份不对', '分份只能是 1、2、4、8 份。']) },
  { request: { k: 's2', vals: {}, machining: 'AUTO' },
    check: (out) => {
      assert.equal(keyValue(out, '长三角高'), '120.00');
      assert.equal(keyValue(out, '短端宽三角斜长'), '120.00');
      assert.equal(keyValue(out, '宽三角斜长'), '120.00');
    } },
  { request: { k: 's2', vals: { s2_e: '-30', s2_parts: '4' } } },
  { request: { k: 's2', vals: { s2_e: '-200.01' } }, check: (out) => assert.equal(out.err[0], '外偏距太负') },
  { request: { k: 's1', vals: { s1_md: '200' }, machining: 'AUTO' },
    check: (out, error) => assert.equal(error, '标记豁口宽于所在料边，请减小深度或角度') },
);

module.exports = { RUNS, keyValue };
