'use strict';
// The square-to-round and tee kernels give the same records in WebAssembly
// as natively (numbers within 1e-9 relative) and refuse with the same sentence.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');
const { firstDifference } = require('./helpers/engine-agreement.js');

async function agree(entry, args) {
  const engine = await loadEngine();
  const diff = firstDifference(engine.call(entry, args), callNative(entry, args));
  assert.equal(diff, null, `${entry} ${JSON.stringify(args)}`);
}

const square = { x0: -250, x1: 250, W: 500, H: 100, r: 1570.8 / (2 * Math.PI) };
const eccentric = { x0: -120, x1: 380, W: 400, H: 250, r: 90 };
const bigCircle = { x0: -100, x1: 100, W: 200, H: 40, r: 260 };

test('square-to-round developments agree across builds', async () => {
  for (const shape of [square, eccentric, bigCircle]) {
    for (const parts of [1, 2, 4, 8]) {
      for (const n of [20, 36]) {
        const args = { ...shape, n, parts, aSq: 2, aRd: 1.5, lap: 3, mark: { d: 0.9, ang: 10 } };
        await agree('kernel.sqPieces', args);
        await agree('kernel.sqPieceFlatGeometry', args);
      }
    }
  }
  await agree('kernel.sqPieces', { ...square, n: 20, parts: 4, aRd: 0, mark: { d: 0.5, ang: 20 } });
  await agree('kernel.calcSq2r', { L: 600, W: 400, H: 250, C: 1000, n: 36 });
  await agree('kernel.calcSq2rOff', { L: 800, W: 500, H: 300, C: 1200, e: -20 });
});

test('a marker notch wider than its edge is refused with the same sentence', async () => {
  const engine = await loadEngine();
  const args = { ...square, n: 20, parts: 1, aSq: 1, aRd: 1, lap: 1, mark: { d: 40, ang: 60 } };
  const sentence = { message: '标记豁口宽于所在料边，请减小深度或角度' };
  assert.throws(() => engine.call('kernel.sqPieces', args), sentence);
  assert.throws(() => callNative('kernel.sqPieces', args), sentence);
});

test('tee pieces, their outlines and rolled edges agree across builds', async () => {
  const cases = [
    { kind: 'con', model: { Cm: 450, Cb: 200, n: 12 } },
    { kind: 'con', model: { Cm: 300, Cb: 300, n: 24 } },
    { kind: 'ecc', model: { Cm: 450, Cb: 200, n: 16, e: 0 } },
    { kind: 'ecc', model: { Cm: 450, Cb: 150, n: 24, e: 30 } },
    { kind: 'uni', model: { Cm: 450, Cb: 200, spine: 65.66, crotch: 0, d: 50 } },
    { kind: 'miter', model: { C: 300, H: 40 } },
  ];
  for (const c of cases) {
    const C = c.model.Cb || c.model.C;
    await agree('kernel.teePiece', { ...c, piece: { C, L: 80, lap: 4 } });
    await agree('kernel.teeModel', c);
  }
  await agree('kernel.miterPlane', { C: 100, H: 30, margin: 6 });
});

test('a division count beyond the pages\' limits is refused at once, not computed for hours', async () => {
  const engine = await loadEngine();
  const cases = [
    ['kernel.sqPieces', { ...square, n: 4000, parts: 1 }, '分段数必须是 4 到 360 之间 4 的倍数'],
    ['kernel.sqPieces', { ...square, n: 2, parts: 1 }, '分段数必须是 4 到 360 之间 4 的倍数'],
    ['kernel.teePiece', { kind: 'con', model: { Cm: 450, Cb: 200, n: 100000 }, piece: { C: 200, L: 80 } },
      '分段数必须是 4 到 400 之间 4 的倍数'],
  ];
  for (const [entry, args, message] of cases) {
    assert.throws(() => engine.call(entry, args), { message }, entry);
    assert.throws(() => callNative(entry, args), { message }, entry);
  }
  assert.ok(engine.call('kernel.sqPieces', { ...square, n: 360, parts: 8 }).pieces.length === 8);
});

test('a tee model always matches the kind whose rolled view is drawn', async () => {
  const engine = await loadEngine();
  const piece = { C: 200, L: 80 };
  const cases = [
    [{ kind: 'ecc', model: { Cm: 450, Cb: 200, n: 12 }, piece }, '缺少数值参数：e'],
    [{ kind: 'tee', model: { Cm: 450, Cb: 200, n: 12 }, piece }, '未知的三通类型：tee'],
  ];
  for (const [args, message] of cases) {
    assert.throws(() => engine.call('kernel.teePiece', args), { message });
    assert.throws(() => callNative('kernel.teePiece', args), { message });
  }
  // A concentric request ignores an offset: its strip starts in the crotch.
  const con = engine.call('kernel.teeModel', { kind: 'con', model: { Cm: 450, Cb: 200, n: 12, e: 10 } });
  assert.equal(con.kind, 'con');
  assert.equal(con.st.length, 4);
});
