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
  // A result the kernel cannot finish is refused rather than sent with nulls.
  { request: { k: 's1', vals: { s1_L: '1e300' } }, check: (out, error) => assert.equal(error, '计算结果含有非有限数值') },
);

// Tees.
RUNS.push(
  { request: { k: 't1', vals: {} },
    check: (out) => {
      assert.deepEqual(out.key[1], ['原料高', '三通长 + 剪下值最大', '57.46', 1]);
      assert.ok(out.tip.startsWith('剪下值照旧：从原料上沿按站剪掉，侧面为 0。<b>等径三通</b>'));
    } },
  { request: { k: 't1', vals: { t1_mode: 'ecc', t1e_e: '300' } },
    check: (out) => assert.deepEqual(out.err, ['外偏距超范围',
      '外偏距要在 0 ~ 226.40 之间（226.40 = 同心，0 = 支管外壁与主管最外侧齐平）。再大就不成三通了，请核对主管周长与偏距是否填错。']) },
  { request: { k: 't1', vals: { t1_mode: 'ecc', t1e_Cm: '15095', t1e_Cb: '870', t1e_e: '970', t1_L: '500', t1_lap: '25' }, unit: 'mm' },
    check: (out) => assert.equal(keyValue(out, '偏心距'), '1294.0') },
  { request: { k: 't1', vals: { t1_L: '0' } },
    check: (out) => assert.deepEqual(out.err, ['支管三通长不对', '从最低处（窝里）量起的三通长要大于 0（现在是 0.00）。']) },
  { request: { k: 't1', vals: { t1_n: '8' } }, check: (out) => assert.deepEqual(out.err, ['尺寸对不上', '份数只能选 12、16、24。']) },
  { request: { k: 't2', vals: { t2_sp: '10' } },
    check: (out) => assert.ok(out.tip.includes('<br>本例有负的剪下值')) },
  { request: { k: 't2', vals: { t2_sp: '1001' } },
    check: (out) => assert.deepEqual(out.err, ['铁直径太小',
      '脊高与窝高相差 1001.00，要用直径 50.00 的管子去量——量不出来。铁直径应该是量高时垫的那根管子的直径。']) },
  { request: { k: 't3', vals: {} }, check: (out) => assert.equal(keyValue(out, '椭圆长轴'), '31.77') },
  { request: { k: 't3', vals: { t3_view: '平面椭圆孔' }, unit: 'mm' }, check: (out) => assert.equal(out.solid, 0) },
);

// Reducers.
RUNS.push(
  { request: { k: 'r1', vals: {} },
    check: (out) => {
      assert.equal(keyValue(out, '用料外包'), '95.00 × 52.88');
      assert.deepEqual(out.list[0], ['大头长 1 / 小头长 1', '0.0° · 实用长 25.00 · 加口后 67.50 / 32.50', '62.50', '37.50']);
      assert.equal(out.tables, undefined);
      assert.equal(out.table.rows.length, 9);
    } },
  { request: { k: 'r1', vals: { r1_mode: 'obl', r1_parts: '4', r1_n: '12' }, unit: 'mm' } },
  { request: { k: 'r1', vals: { r1_mode: 'obl', r1_eobl: '-7.37' } },
    check: (out) => assert.deepEqual(out.err, ['外偏距超出范围',
      '外偏距最多到 6.37（大小口半径差，再大就超过下管垂直点、不成大小头了）；实测超出部分请按原表口径换算后再填。现在填的是 -7.37。']) },
  { request: { k: 'r1', vals: { r1_parts: '2.5' } }, check: (out, error) => assert.equal(error, '数量必须填整数') },
  { request: { k: 'r2', vals: { r2_e: '3', r2_parts: '6' } },
    check: (out) => assert.equal(out.figName, '三角形法展开（含加口、搭节 · 圆周 6 片）') },
  { request: { k: 'r3', vals: {} },
    check: (out) => {
      assert.deepEqual(out.key[10], ['展开角度', '', '114.59', 0, '°']);
      assert.equal(keyValue(out, '加口后大 / 小平炫值'), '260.86 / 193.54');
    } },
  { request: { k: 'r3', vals: { r3_L: '9', r3_c: '1', r3_as: '0', r3_lap: '0' } },
    check: (out) => assert.deepEqual(out.err, ['斜长太短',
      '实际斜长 9.00 不大于大小头半径差 9.55，这样的大小头做不出来（展开扇形会超过一整圈、自己重叠），请核对周长与斜长。']) },
  { request: { k: 'r3', vals: { r3_sheets: '3' }, unit: 'mm' } },
  { request: { k: 'r5', vals: {} }, check: (out) => assert.equal(keyValue(out, '每带上下用料'), '113.17') },
  { request: { k: 'r5', vals: { r5_cs: '300，300 400', r5_pick: '3' } },
    check: (out) => assert.equal(out.tables[1].hl, 2) },
  { request: { k: 'r5', vals: { r5_cs: '500,499' } },
    check: (out) => assert.deepEqual(out.err, ['各带斜长合计不等于高斜长', '合计 999.00，高斜长 1000.00。不相等时最后一带对不上小头。']) },
  { request: { k: 'r7', vals: {} }, check: (out) => assert.deepEqual(out.key[3], ['每段度数', '', '5.171', 0, '°']) },
  { request: { k: 'r7', vals: { r7_cap: '0', r7_pick: '5' } },
    check: (out) => assert.equal(keyValue(out, '第 5 节实际小头加口'), '0.00') },
  { request: { k: 'r7', vals: { r7_h: '300' } },
    check: (out) => assert.deepEqual(out.err, ['弓高超范围', '弓高 300.00 已达到罐半径 294.50，这就不是球缺了。']) },
);

module.exports = { RUNS, keyValue };
