'use strict';
// The box-family kernel gives the same answers in WebAssembly and natively:
// numbers within 1e-9 relative, the same shapes, flags and refusals.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');
const { agreed } = require('./helpers/engine-agreement.js');

async function agree(entry, args) {
  return agreed(await loadEngine(), entry, args);
}

const valveModel = { C: 100, tb: 5, H: 20, ts: 5, a: 0.7 };
const flangeBox = { C: 200, Ci: 80, t: 3, a: 2, ai: 0.7, n: 6, L: 40, lap: 5, sk: 2, B: 3, fold: 7, bevel: 3 };

const CASES = [
  ['kernel.calcValveSq', valveModel],
  ['kernel.bandPlate', { Ln: 100, Wb: 20, lap: 5, sk: 2, B: 3, marks: [30, 60], md: 0.9, ma: 10 }],
  ['kernel.bandPlate', { Ln: 100, Wb: 20, lap: 5, sk: 2, B: 3, marks: [0.01], md: 0.9, ma: 10 }],
  ['kernel.bandPlate', { Ln: 100, Wb: 20, lap: 5, sk: 2, B: 9.7, marks: [], md: 0, ma: 10 }],
  ['kernel.halfPlate', { w0: 20.915, top: 35.915, yc: 0, a: 0.7, lap: 2, groove: 0.5 }],
  ['kernel.halfPlate', { w0: 20, top: 30, yc: -3, a: 0, lap: 2, N: 12 }],
  ['kernel.halfPlate', { w0: 20, top: 30, yc: 0, a: 0.7, lap: 2, groove: 25 }],
  ['kernel.calcFlange', { C: 200, t: 3, a: 2 }],
  ['kernel.flangeSector', { ro: 100, ri: 40, outer: 2, inner: 0.7, n: 6, seam: 5, fold: 7, bevel: 3 }],
  ['kernel.flangeSector', { ro: 100, ri: 40, outer: 2, inner: 0.7, n: 6, seam: 5, fold: 0, bevel: 3 }],
  ['kernel.flangeSector', { ro: 100, ri: 0, outer: 2, inner: 0, n: 4, N: 10, seam: 5, fold: 7, bevel: 3 }],
  ['kernel.flangeSector', { ro: 100, ri: 40, outer: 2, inner: 0.7, n: 30, seam: 11, fold: 7, bevel: 3 }],
  ['kernel.flangeSector', { ro: 100, ri: 90, outer: 2, inner: 0.7, n: 6, seam: 5, fold: 7, bevel: 3 }],
  ['kernel.flangeBoxParts', flangeBox],
  ['kernel.variablePlate', { w1: 20, l1: 50, w2: 20, l2: 30 }],
  ['kernel.variablePlate', { w1: 10, l1: 30, w2: 20, l2: 40, w3: 15, l3: 50, align: 'end' }],
  ['kernel.solveTriangle', { A: 50, B: 40, C: 30 }],
  ['kernel.solveTriangle', { A: 6, B: 8, E: 40 }],
  ['kernel.solveTriangle', { B: 40, C: 30, E: 90 }],
  ['kernel.solveTriangle', { C: 10, E: 30, F: 60 }],
  ['kernel.solveTriangle', { A: 3, B: 8, E: 40 }],
  ['kernel.solveTriangle', { E: 60, F: 60, G: 60 }],
  ['kernel.solveTriangle', { A: 3, F: 40 }],
  ['kernel.boxSheet', { len: 40, sides: [30, 20, 30, 0], lapW: 2, lapL: 3, m1: { d: 0.9, a: 10 }, m2: { d: 0.9, a: 10 }, ends: 'cut' }],
  ['kernel.boxSheet', { len: 40, sides: [30, 20, 30, 20], lapW: 2, lapL: 0, m1: { d: 0.9, a: 10 }, m2: { d: 1.2, a: 30 }, ends: 'open' }],
  ['kernel.earBox', { C: 200, topW: 20, length: 25, H: 30, flare: 5, kFold: 0.7, kSock: 2.5, kComp: 0.3, kEnds: 2, B: 1, md: 0.9, ma: 10 }],
  ['kernel.earBox', { C: 200, topW: 20, length: 25, H: 30, flare: 0, kFold: 0.7, kSock: 2.5, kComp: 0, kEnds: 2, N: 12 }],
  ['kernel.earBox', { C: 100, topW: 30, length: 25, H: 2, flare: 0, kFold: 1, kSock: 1, kComp: 0.5, kEnds: 1 }],
  ['kernel.earBox', { C: 200, topW: 20, length: 25, H: 30, flare: 5, kFold: 0.7, kSock: 2.5, kComp: 0.3, kEnds: 2, B: 20, md: 0, ma: 10 }],
];

test('box kernel entries agree between WebAssembly and native builds', async () => {
  for (const [entry, args] of CASES) await agree(entry, args);
});

test('valve box parts and their layout agree, arcs included', async () => {
  const m = (await agree('kernel.calcValveSq', valveModel)).value;
  const parts = (await agree('kernel.valveBoxParts', { m, a: 0.7, L: 50, lap: 2, sk: 1, B: 1, md: 0.9, ma: 10, groove: 0.5 })).value;
  const valve = await agree('kernel.boxPlatesFlatGeometry', {
    band: parts.bandAuto, plate: parts.plate, options: { lap: 2, sk: 1, bends: [m.capR] },
  });
  assert.equal(valve.value.length, 6);
  const flange = (await agree('kernel.flangeBoxParts', flangeBox)).value;
  const layout = await agree('kernel.boxPlatesFlatGeometry', { band: flange.band, plate: flange.plate, options: { lap: 5, sk: 2 } });
  assert.equal(layout.value[1].arcs.length, 2);
});

test('the triangle solver answers with the same texts', async () => {
  const engine = await loadEngine();
  const ambiguous = engine.call('kernel.solveTriangle', { A: 6, B: 8, E: 40 });
  assert.match(ambiguous.warning, /^两边一角有两组解，当前按锐角解计算；另一组 E=40\.00°、F=\d+\.\d\d°、G=\d+\.\d\d°$/);
  assert.deepEqual(engine.call('kernel.solveTriangle', { A: 3, F: 40 }), { ok: false, need: 1 });
  assert.deepEqual(engine.call('kernel.solveTriangle', { A: 3, B: 8, E: 40 }),
    { ok: false, reason: '这个角对不上这两条边（sin 值大于 1）' });
  // A side a rounding step short of the right triangle's: still a right triangle.
  const p = 8 * Math.sin(40 * (Math.PI / 180)) * (1 - 2 ** -52);
  const right = engine.call('kernel.solveTriangle', { A: p, B: 8, E: 40 });
  assert.equal(right.ok, true);
  assert.ok(Math.abs(right.angles.F - 90) < 1e-6);
});

test('lug box flags cross as data', async () => {
  const engine = await loadEngine();
  const wide = engine.call('kernel.earBox', { C: 100, topW: 30, length: 25, H: 2, flare: 0, kFold: 1, kSock: 1, kComp: 0.5, kEnds: 1 });
  assert.equal(wide.model.wallHit, true);
  assert.equal(wide.model.capHit, false);
  const example = engine.call('kernel.earBox', { C: 200, topW: 20, length: 25, H: 30, flare: 5, kFold: 0.7, kSock: 2.5, kComp: 0.3, kEnds: 2 });
  assert.equal(example.outline.length, 24 + 11);
  assert.equal(example.face.length, 16 + 7);
  assert.ok(Math.abs(example.model.cap.arcDeg - 59.89) < 0.01);
});

test('refusals carry the kernel sentence', async () => {
  const engine = await loadEngine();
  assert.throws(() => engine.call('kernel.bandPlate', { Ln: 100, Wb: 20, lap: 5, sk: 2, B: 3, marks: [0.01], md: 0.9, ma: 10 }),
    { message: '标记豁口超出净料边，请减小深度或角度' });
  assert.throws(() => engine.call('kernel.flangeSector', { ro: 100, ri: 40, outer: 2, inner: 0.7, n: 30, seam: 11, fold: 7, bevel: 3 }),
    { message: '搭接太大：弧端后退超过该片半跨角，请减小搭接或减少分份数' });
});

test('step and sector counts must be whole numbers of at least one', async () => {
  const ring = { ro: 100, ri: 40, outer: 2, inner: 0.7, n: 6, seam: 5, fold: 7, bevel: 3 };
  const cases = [
    ['kernel.halfPlate', { w0: 20, top: 30, yc: 0, a: 0.7, lap: 2, N: 0 }, 'N'],
    ['kernel.halfPlate', { w0: 20, top: 30, yc: 0, a: 0.7, lap: 2, N: 2.5 }, 'N'],
    ['kernel.flangeSector', { ...ring, N: 3e8 }, 'N'],
    ['kernel.flangeSector', { ...ring, n: 1e300 }, 'n'],
    ['kernel.flangeSector', { ...ring, n: 0 }, 'n'],
    ['kernel.earBox', { C: 200, topW: 20, length: 25, H: 30, flare: 5, N: -1 }, 'N'],
    ['kernel.boxPlatesFlatGeometry', {
      band: { X: 10, Y: 5, outline: [[0, 0], [10, 0], [10, 5], [0, 5]] },
      plate: { outline: [[0, 0], [1, 0], [0, 1]], arcs: [{ c: [0, 0], r: 1, a0: 0, a1: 1, i0: 0, i1: 1e20 }] },
    }, 'i1'],
  ];
  for (const [entry, args, key] of cases) {
    const { error: message } = await agree(entry, args);
    assert.equal(message, `整数参数无效：${key}`, `${entry} ${JSON.stringify(args)}`);
  }
});
