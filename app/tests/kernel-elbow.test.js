// Elbows, elbow pages and heads give the same answers in the WebAssembly
// build the page runs and in the native build the engine tests check.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');
const { assertClose } = require('./helpers/engine-agreement.js');

const ELBOW90 = { P: 7, C: 120, arc: 65, d: 21.9, a: 0.4, n: 12 };
const DOOR = { Cb: 196, Ch: 202, He: 22, nh: 3, a: 0.7, ea: 0 };
const COLD12 = { Cp: 92, Ch: 104, Dd: 92 / Math.PI + 6, hi: 5, ao: 40, ai: 20, nh: 2, a: 0.5 };
const COLD16 = { Cp: 92, ho: 12, hi: 4, ne: 1, a: 0.5, Cc: 96, ao: 40, nh: 2, ai: 20, he: 8, hc: 6 };
const HEAD = { C: 600, rise: 70, gores: 32, segs: 15, hole: 20, edge: 0.4, stretch: 0.05 };

function sheetArgs(params, extra) {
  const m = callNative('kernel.calcElbow90', params);
  return {
    model: { kind: 'elbow90', params },
    n: params.n, P: params.P, C: params.C, seam: 2.5, edge: 3, gap: 0, whole: true,
    half: m.st.map((s) => s.h), top: m.st.map((s) => s.lower), bot: m.st.map((s) => s.upper),
    ...extra,
  };
}

const CASES = [
  ['kernel.elbowCore', { C: 120, R: 30, th: Math.PI / 24, n: 16, a: 0.4, k: 0.1, f: 0.3 }],
  ['kernel.calcElbow90', ELBOW90],
  ['kernel.calcElbow90', { ...ELBOW90, arc: undefined, chord: 40, n: 48, f: 0.6, hearts: 3, chordDeg: 30 }],
  ['kernel.calcElbowAny', { P: 5, C: 150, d: 30, arcO: 120, arcI: 40, a: 0.2, k: 0.05, cut: 0.3, n: 80 }],
  ['kernel.calcDoor', DOOR],
  ['kernel.calcDoor', { ...DOOR, nh: 2, ea: 5 }],
  ['kernel.calcCold12', COLD12],
  ['kernel.calcCold16', COLD16],
  ['kernel.applySeamAllowance', { params: DOOR, a: 2.5, unitToMm: 10 }],
  ['kernel.profileFlatGeometry', { pos: [0, 1, 2, 3, 4], idx: [1, 0, 1, 2, 1], hi: [0, 1.5, 3], endLap: 0.4, label: 'x' }],
  ['kernel.elbowSet', { top: [1, 2, 3, 4, 5, 6, 7], bot: [7, 6, 5, 4, 3, 2, 1], n: 12, P: 5, pitch: 10, edge: 2, gap: 0, seam: 1 }],
  ['kernel.elbowSheetPattern', sheetArgs(ELBOW90, {})],
  ['kernel.elbowSheetPattern', sheetArgs({ ...ELBOW90, f: 0.6 }, { gap: 3 })],
  ['kernel.elbowSheetPattern', sheetArgs({ ...ELBOW90, n: 24 }, { whole: false })],
  ['kernel.calcHead', HEAD],
  ['kernel.calcHead', { ...HEAD, hole: 0, sf: 3, narrow: 0.1 }],
  ['kernel.headCut', { head: HEAD, page: { ext: 5, hd: 1.5, hn: 10, gap: 2, tip: 2 } }],
  ['kernel.headFlatGeometry', { head: HEAD, page: { ext: 5, hd: 1.5, hn: 8, gap: 2, tip: 3 }, options: { cutView: true, holes: true, hd: 1.5 } }],
  ['kernel.headFlatGeometry', { head: HEAD, page: {}, options: { cutView: false } }],
];
for (const [variant, params, modes] of [
  ['door', DOOR, ['edge', 'link', 'center']],
  ['cold12', COLD12, ['edge', 'heart']],
  ['cold16', COLD16, ['edge', 'link', 'center']],
]) {
  for (const mode of modes) {
    CASES.push(['kernel.elbowVariantPattern', { variant, mode, params, C: 100, seam: 2.5 }]);
    CASES.push(['kernel.elbowVariantCutPiece', { variant, mode, params, C: 100, seam: 2.5 }]);
  }
}

test('elbow and head entries agree between WebAssembly and native within 1e-9', async () => {
  const engine = await loadEngine();
  for (const [entry, args] of CASES) {
    assertClose(engine.call(entry, args), callNative(entry, args), `${entry} ${JSON.stringify(args).slice(0, 80)}`);
  }
});

test('refusals carry the same sentence in both builds', async () => {
  const engine = await loadEngine();
  const refusals = [
    ['kernel.elbowSet', { top: [1, 2, 3, 4, 5, 6, 7], bot: [1, 2, 3, 4, 5, 6, 7], n: 12, P: 5, pitch: 10, gap: -1 },
      '整套页间排版间距须为非负数'],
    ['kernel.elbowSheetPattern', sheetArgs({ ...ELBOW90, k: 3 }, {}),
      '展开页高出现负数，轮廓会自相交叉，无法下料：请检查内弧减量、截短量或弯头尺寸'],
    ['kernel.applySeamAllowance', { params: DOOR, a: -1, unitToMm: 10 }, '环缝搭接必须为非负数'],
    ['kernel.applySeamAllowance', { params: DOOR, a: 1, unitToMm: 0 }, '单位换算系数无效'],
    // A degenerate door elbow yields no finite heart angle: refused, never sent as null.
    ['kernel.calcDoor', { Cb: 0, Ch: 10, He: 5, nh: 3 }, '计算结果含有非有限数值'],
    // Counts that are no sane whole numbers cannot be converted: refused.
    ['kernel.calcHead', { ...HEAD, sf: 1e20 }, '整数参数无效：sf'],
    ['kernel.calcElbow90', { ...ELBOW90, n: -1e20 }, '整数参数无效：n'],
  ];
  for (const [entry, args, message] of refusals) {
    assert.throws(() => engine.call(entry, args), { message }, entry);
    assert.throws(() => callNative(entry, args), { message }, entry);
  }
});
