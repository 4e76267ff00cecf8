'use strict';
// The elbow, head, plate and box pages answer the same in WebAssembly and
// natively; their exact texts are checked on the WebAssembly build.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');
const { agreed } = require('./helpers/engine-agreement.js');

const PAGES = ['e1', 'e2', 'e3', 'e4', 'e5', 'h1', 'h2', 'v1', 'v4', 'v5', 'v6', 'v7'];

function key(out, name) {
  const row = out.key.find((r) => r[0] === name);
  return row ? row[2] : undefined;
}

function run(engine, k, vals = {}, unit = 'cm', machining = 'MANUAL') {
  const { value, error } = agreed(engine, 'run', { k, vals, unit, machining });
  assert.equal(error, undefined, `${k} ${JSON.stringify(vals)}`);
  return value;
}

test('fields of every mode and part count agree, with their notes and steps', async () => {
  const engine = await loadEngine();
  const sets = { e1_n: ['12', '16', '24', '48'], e2_n: ['12', '24', '48', '80'], h1_n: ['10', '12', '15', '18', '20'] };
  const modes = { e1: ['arc', 'chord'], e3: ['edge', 'link', 'center'], e4: ['edge', 'heart'], e5: ['edge', 'link', 'center'], v1: ['box', 'fl'], v4: ['belt', 'sock', 'cap'] };
  for (const k of PAGES) {
    const variants = [{}];
    for (const m of modes[k] || []) variants.push({ [`${k}_mode`]: m });
    for (const n of sets[`${k}_n`] || []) variants.push({ [`${k}_n`]: n });
    for (const vals of variants) {
      for (const unit of ['cm', 'mm']) {
        const { value } = agreed(engine, 'fields', { k, vals, unit });
        assert.equal(value.issue, null, `${k} ${JSON.stringify(vals)}`);
        const grouped = value.groups.flatMap((g) => g.fields).sort();
        assert.deepEqual(grouped, value.fields.map((f) => f.id).sort(), `${k} ${JSON.stringify(vals)}`);
      }
    }
  }
  const e1 = agreed(engine, 'fields', { k: 'e1', vals: { e1_n: '48', e1_mode: 'chord' }, unit: 'mm' }).value;
  const seam = e1.fields.find((f) => f.id === 'e1_48_seam');
  assert.equal(seam.def, 25);
  assert.equal(seam.unitHint, 'mm');
  assert.ok(e1.fields.some((f) => f.id === 'e1_48_ch' && f.label === '实测斜长'));
  assert.equal(e1.fields.find((f) => f.id === 'e1_48_f').measure, 'ratio');
  const e3 = agreed(engine, 'fields', { k: 'e3', vals: { e3_nh: '2', e3_mode: 'center' }, unit: 'cm' }).value;
  assert.deepEqual(e3.hiddenModes, ['center']);
  assert.equal(e3.mode, 'link');  // the mode its run computes
  const e4 = agreed(engine, 'fields', { k: 'e4', vals: {}, unit: 'cm' }).value;
  assert.equal(e4.fields.find((f) => f.id === 'e4_Dd').hint, '建议 25.42');
  const h1 = agreed(engine, 'fields', { k: 'h1', vals: {}, unit: 'cm' }).value;
  assert.deepEqual(h1.steps.map((s) => s.fields.length), [8, 7]);
  const v7 = agreed(engine, 'fields', { k: 'v7', vals: { v7_A: '' }, unit: 'cm' }).value;
  assert.equal(v7.issue, null);
  assert.equal(v7.steps[0].name, '任填 3 个边或角');
});

test('defaults give the worked numbers', async () => {
  const engine = await loadEngine();
  const expected = {
    e1: { 保温后直径: '38.20', 中心r: '30.43', 份距: '10.00', 外弧半页高: '6.88', 内弧半页高: '1.88', 裁切横向宽: '125.00', 环缝搭接: '2.50' },
    e2: { 中心r: '57.10', 弯头角度: '39.64', 逐段长: '10.00' },
    e3: { 单边度数: '19.42', 心度数: '51.15', 近边心弧长: '19.61', 中心页外弧: '19.16', 心接边位置弧长: '10.03', 心加宽: '3.00' },
    e4: { 边逐段增加长: '6.00', 裁切横向宽: '77.00' },
    e5: { 中心页偏直: '31.28', 参考边度数: '21', 参考心度数: '48' },
    h1: { 封页总长: '131.44', 内圆实际截取长度: '10.06', 整页宽: '19.55', 封页大头宽: '18.75', 每页孔数: '19' },
    h2: { 直径: '31.83', 周长: '100.00', 半径: '15.92', 面积: '795.77' },
    v1: { 堵不加口上下高: '56.83', 堵加口半径: '21.62', 角至园高: '35.92', '园 4 份之一长': '32.85', 插口片总长: '89.68', 插口带板: '94.68 × 55.00' },
    v4: { 展开宽: '89.21', 展开长: '29.00', 壁长: '34.61', 壁面斜度: '0.1667' },
    v5: { 展开长: '110.00', 成形: '四面方桶', 要切的线: '7 条' },
    v6: { 总宽: '40.00', 总长: '50.00', 有效板数: '2' },
    v7: { 'E 角': '90.00', 'F 角': '53.13', 'G 角': '36.87' },
  };
  for (const [k, rows] of Object.entries(expected)) {
    const out = run(engine, k);
    for (const [name, value] of Object.entries(rows)) assert.equal(key(out, name), value, `${k} ${name}`);
  }
  assert.equal(key(run(engine, 'v1', { v1_mode: 'fl' }), '外圆切割半径'), '16.62');
  assert.equal(key(run(engine, 'v4', { v4_mode: 'cap' }), '底弧张角'), '59.9°');
  assert.equal(key(run(engine, 'e1', {}, 'mm'), '环缝搭接'), '25.0');
});

test('elbow outputs carry their labelled profile as data', async () => {
  const engine = await loadEngine();
  const half = run(engine, 'e1', { e1_12_f: '0.6' });
  assert.equal(half.profile.name, '半页高');
  assert.deepEqual([half.profile.labels[0], half.profile.labels[3], half.profile.labels[6]], ['站 1 内弧', '站 4 侧面', '站 7 外弧']);
  assert.equal(half.profile.extras[0][0][0], '防涨口下页');
  assert.equal(half.profile.endLap, 2.5);
  assert.equal(half.cutGeo, undefined);
  const whole = run(engine, 'e1', { e1_view: '整套', e1_12_gap: '3' });
  assert.equal(whole.profile, undefined);
  assert.deepEqual(whole.cutPieces[0].geo, whole.cutGeo);
  assert.equal(key(whole, '页间排版间距'), '3.00');
  const link = run(engine, 'e3', { e3_mode: 'link' });
  assert.equal(link.profile.nameLo, '接中心心页半页心');
  assert.equal(link.profile.firstName, '首段');
  assert.equal(link.profile.tags[5], '中5');
  assert.equal(link.profile.labels[4], '站 小5');
  assert.deepEqual(link.cutPieces.map((p) => `${p.id}×${p.perComponent}`), ['edge×2', 'link×2', 'center×1']);
  const fell = run(engine, 'e3', { e3_nh: '2', e3_mode: 'center' });
  assert.ok(fell.tip.endsWith('<br><b>2 心没有中心页，已按「接边心页」显示。</b>'));
  assert.equal(run(engine, 'e5', { e5_nh: '1' }).manufacturingError, '心页数为 1 时缺少同时连接两侧边页的完整下料图，请将心页数设为至少 2 再加入工作组');
});

test('every refusal reads exactly as the page gives it', async () => {
  const engine = await loadEngine();
  const NEG = ['尺寸对不上', '展开页高出现负数，轮廓会自相交叉，无法下料：请检查内弧减量、截短量或弯头尺寸'];
  const cases = [
    ['e1', { e1_12_P: '1' }, ['尺寸对不上', '边加心页数至少 2；周长、铁直径、铁外弧（或实测斜长）都要是正数，环缝搭接和页间排版间距不能为负。']],
    ['e1', { e1_12_P: '501' }, ['页数太多了', '页数最多 500，你填了 501。多半是填错了位数。']],
    ['e1', { e1_12_k: '3' }, NEG],
    ['e2', { e2_12_o: '0' }, ['尺寸对不上', '页数至少 2；周长、铁尺寸、外弧都要是正数，环缝搭接和页间排版间距不能为负。']],
    ['e2', { e2_12_P: '5000' }, ['页数太多了', '页数最多 500，你填了 5000。多半是填错了位数。']],
    ['e2', { e2_12_o: '34' }, ['外弧要大于内弧', '铁外弧必须比铁内弧大。']],
    ['e2', { e2_n: '80', e2_80_o: '54' }, ['外弧要大于内弧', '铁心外宽必须比铁心内宽大。']],
    ['e2', { e2_n: '80', e2_80_Ps: '2.5' }, ['整套页数不对', '80 份整套边加心页数须为 2 至 500 的整数，不能自动改动实际下料数量。']],
    ['e3', { e3_Ch: '195' }, ['尺寸对不上', '边周长、边外弧高要是正数，心页数至少 2，心周长不能小于边周长。']],
    ['e3', { e3_seam: '-1' }, ['环缝搭接不能为负', '请输入 0 或正数，0 表示不留端部搭接。']],
    ['e3', { e3_ea: '-1' }, ['边加口不能为负', '请输入 0 或正数，0 表示不加。']],
    ['e3', { e3_He: '1' }, ['算不出来（原表出现 #NUM!）', '边外弧设计过大或过小，或心页数不合适。调整边外弧，或改心页数。']],
    ['e4', { e4_Ch: '70' }, ['尺寸对不上', '周长、偏直径、心外弧要是正数，心周长不能小于管周长。']],
    ['e4', { e4_Dd: '20' }, ['心 4 方向偏直径太小', '至少要等于管直径 22.92（建议 25.42），再小心加宽会算成负数。现在填的是 20.00。']],
    ['e5', { e5_Cc: '90' }, ['尺寸对不上', '周长、心外弧要是正数，中心页周长不能小于管周长。']],
    ['h1', { h1_15_N: '2' }, ['尺寸对不上', '周长和弓高要是正数；页数至少 3。']],
    ['h1', { h1_15_N: '2001' }, ['页数太多了', '页数最多 2000，你填了 2001。多半是填错了位数。']],
    ['h1', { h1_hn: '201' }, ['孔分份数太多了', '孔分份数最多 200，你填了 201。多半是填错了位数。']],
    ['h1', { h1_hg: '-1' }, ['加口 / 打孔不对', '大头加口、打孔直径、孔分份数、孔距边、小头居中孔距端都不能为负。']],
    ['h1', { h1_15_hole: '200' }, ['内圆直径太大', '内圆直径 200.00 已经超过罐口直径 190.99，剪不出极帽孔。填 0 表示不留极帽。']],
    ['h1', { h1_15_nw: '1' }, ['小头改小太大', '小头改小 1.00 超过了口 0.40，小头两条边会交叉，剪不出下料页。请把小头改小减到不大于口。']],
    ['h2', { h2_v: '0' }, ['数值不对', '周长或直径必须大于 0。']],
    ['v6', { v6_w3: '0', v6_l3: '50' }, ['平板尺寸不对', '每块板要么长和宽都大于 0，要么长和宽都填 0；至少一块不能为 0。']],
    ['v7', { v7_A: '50', v7_B: '40' }, ['还差 1 个数字', 'A/B/C 边和 E/F/G 角中任意填 3 个有效数值，系统会算出另外 3 个；当前还缺 1 个。']],
    ['v7', { v7_E: '60', v7_F: '60', v7_G: '60' }, ['三个角定不了大小', '三个角只能定形状、定不了大小；至少还要填一条边']],
    ['v7', { v7_A: '5', v7_B: '4', v7_C: '3', v7_E: '9' }, ['同时填多了', '同时填写超过 3 个有效值，请保留 3 个基准值']],
    ['v7', { v7_A: '1', v7_B: '2', v7_C: '5' }, ['这组数据组不成三角形', '任意两条边加起来必须大于第三条边']],
    ['v1', { v1_C: '0' }, ['尺寸对不上', '管周长要是正数，棉厚和加口不能为负。']],
    ['v1', { v1_ma: '90' }, ['带板尺寸不对', '盒长要是正数；搭接、插口、角豁口长、豁口深不能为负；豁口角在 0 ~ 90° 之间。']],
    ['v1', { v1_B: '30' }, ['角豁口太长', '角豁口长 30.00 加斜切 1.20 超过了带板宽的一半，两头的豁口会连上。']],
    ['v1', { v1_ts: '60' }, ['侧加棉太厚', '当前侧加棉使下圆切点高于盒顶，盒身无法成形。请将侧加棉减至 40.92 以下，或增加管至顶高。']],
    ['v1', { v1_a: '11' }, ['堵片加口过大', '顶角一次斜剪需要净半宽至少为加口的两倍，圆至角高不能小于加口。']],
    ['v1', { v1_C: '5', v1_H: '0.1', v1_tb: '0', v1_ts: '0', v1_a: '0' }, ['坡口太长', '缝边高度不足以开上下两处对口坡口（各需 1.20），请调整尺寸。']],
    ['v1', { v1_mode: 'fl', v1_fn: '1' }, ['尺寸对不上', '法兰周长要是正数（内孔周长填 0 = 整圆堵不挖孔），份数至少 2，棉厚和加口不能为负。']],
    ['v1', { v1_mode: 'fl', v1_fn: '121' }, ['份数太多了', '份数最多 120，你填了 121。多半是填错了位数。']],
    ['v1', { v1_mode: 'fl', v1_fL: '0' }, ['带板尺寸不对', '长度要是正数，搭接、插口、角豁口长不能为负。']],
    ['v1', { v1_mode: 'fl', v1_Ci: '700' }, ['内孔太大', '内孔半径 111.41 必须小于法兰外半径 15.92。']],
    ['v1', { v1_mode: 'fl', v1_fia: '12.8' }, ['内圆搬边加口太大', '内圆搬边加口要小于内孔半径 12.73。']],
    ['v1', { v1_mode: 'fl', v1_fn: '30', v1_flap: '5' }, ['搭接太大', '搭接 5.00 使外弧端后退超过该片半跨角（6.0°），请减小搭接或减少份数。']],
    ['v1', { v1_mode: 'fl', v1_Ci: '82' }, ['圆环料宽不足', '径向料宽要能放下开豁端的直剪搬边 0.70 + 斜切 1.13，并给分缝中段留出贴合边，否则坡口会在分缝上连起来。']],
    ['v4', { v4_ma: '0' }, ['豁口不对', '角豁口长、豁口深不能为负，豁口角在 0 ~ 90° 之间。']],
    ['v4', { v4_H: '0' }, ['尺寸对不上', '管周长、盒上宽、顺管方向长、高都要是正数。']],
    ['v4', { v4_k4: '-1' }, ['尺寸对不上', '加宽与四个系数都不能为负。']],
    ['v4', { v4_k1: '9.7' }, ['搬边+补偿太大', '盒上宽只有 20.00，半宽 10.00 要放得下「搬边 + 补偿」= 10.00，否则堵片顶边算出来是负的。']],
    ['v4', { v4_s: '200' }, ['两侧壁碰不到管面', '下端两边各加宽 200.00 相对高 30.00 太大：壁按这个斜度往下走从管子外面擦过去了，贴不到管面。把加宽改小、或把高加大。']],
    ['v4', { v4_md: '20' }, ['插口无法下料', '标记豁口深度必须小于带板宽度的一半'], 'AUTO'],
    ['v5', { v5_len: '0' }, ['尺寸对不上', '桶长、一方口长、二方口宽要是正数；三方、四方可以填 0。']],
    ['v5', { v5_s3: '0', v5_s4: '10' }, ['四方面不能单独保留', '三方口长填 0 时，四方口宽也要填 0；要做 U 型只把四方口宽填 0。']],
    ['v5', { v5_a1: '90' }, ['搭接 / 豁口不对', '搭接、豁口深不能为负；豁口角在 0 ~ 90° 之间。']],
    ['v5', { v5_d1: '50', v5_d2: '50' }, ['豁口太深', '两端豁口加起来 100.00 已经比桶长还长。']],
    ['v5', { v5_lw: '2.7' }, ['豁口太宽', '另一端豁口在边上张开 2.71，比最窄的一面 2.70 还宽，相邻豁口会连上。']],
  ];
  for (const [k, vals, err, machining] of cases) {
    assert.deepEqual(run(engine, k, vals, 'cm', machining || 'MANUAL').err, err, `${k} ${JSON.stringify(vals)}`);
  }
  // A fractional count is thrown for the page shell to report.
  assert.equal(agreed(engine, 'run', { k: 'e5', vals: { e5_ne: '1.5' } }).error, '数量必须填整数');
});

test('machining mode decides the marker notches', async () => {
  const engine = await loadEngine();
  assert.equal(key(run(engine, 'v5', {}, 'cm', 'AUTO'), '要切的线'), '12 条');
  assert.equal(key(run(engine, 'v5', { v5_ends: '切' }), '要切的线'), '1 条');
  const manual = run(engine, 'v1');
  const plasma = run(engine, 'v1', {}, 'cm', 'AUTO');
  assert.ok(plasma.cutGeo[0].p.length > manual.cutGeo[0].p.length);
  assert.ok(manual.tip.includes('手工图：从这头量出堵不加口半径画折弯线；起弧线从另一头量园 4 份之一长。'));
});
