'use strict';
// The drawing builder through the engine boundary: the WebAssembly build and
// the native one record the same strokes, and the markup passes outside checks.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');
const { agreed } = require('./helpers/engine-agreement.js');
const { xmllint, render, inked } = require('./helpers/drawing-render.js');

const RECORD_OPS = [
  ['dot', 1, 2, 0.5, 'var(--ink-3)'],
  ['recScale', 1, 4],
  ['circle', 10, 40, 5, 'net'],
  ['recScale', 0, 0],
  ['poly', [[7, 7]], 'net', true],
  ['poly', [], 'net', true],
  ['poly', [[0, 0], [4, 0]], 'stroke="red" data-lyr="bend"', false, 'mark'],
  ['poly', [[0, 0], [4, 4]], 'stroke="red" data-lyr="bend"'],
  ['line', 0, 0, 9, 9, 'ref'],
  ['contour', [[0, 0], [2, 0], [2, 4]], [{ c: [1, 4], r: 1, a0: 0.5, a1: 1.5, i0: 0, i1: 1 }], 'net', true],
  ['txt', 3, 3, '<编号 & "引号">', { n: 7, tableLabel: '整表 12.5' }],
  ['dim', 0, 0, 30, 0, '外包宽 123.4', { n: 1, print: '123.4', rot: true }],
  ['out'],
];

test('records keep their layers and true sizes alike in both builds', async () => {
  const engine = await loadEngine();
  const { value } = agreed(engine, 'drawingOps', { sp: 50, capture: {}, ops: RECORD_OPS });
  const geo = value.capture.geo;
  assert.deepEqual(geo.slice(0, 2).map((r) => [r.l, r.c, r.p]), [
    ['ctr', false, [[0.5, 2], [1.5, 2]]],
    ['ctr', false, [[1, 1.5], [1, 2.5]]],
  ]);
  assert.deepEqual(geo[2].circ, [10, 10, 5]);
  assert.equal(geo[2].p.length, 25);
  assert.deepEqual(geo.slice(3, 5).map((r) => [r.l, r.c]), [['mark', false], ['bend', false]]);
  assert.equal(geo[5].l, 'cut');
  assert.deepEqual(geo[5].arcs[0].c, [1, 4]);
  // The dimension line in two pieces around its label, then its two ticks.
  assert.deepEqual(geo.slice(6).map((r) => r.l), ['mark', 'mark', 'mark', 'mark']);
  assert.deepEqual(value.capture.dims, [{ n: 7, label: '整表 12.5' }, { n: 1, label: '外包宽 123.4' }]);
  assert.equal(value.capture.annotations[1].text, '[1] 123.4');
  assert.deepEqual(value.zones.g1.map((z) => [z.t, z.rows]), [['外包宽', [['尺寸', '123.4']]]]);
  assert.equal(value.gid, 2);
});

test('dimension labels follow the line folded into the upper half turn', async () => {
  const engine = await loadEngine();
  const cases = [[120, -60], [-90, 90], [0, 0], [180, 0], [-60, -60]];
  for (const [deg, shown] of cases) {
    const a = (deg * Math.PI) / 180;
    const { value } = agreed(engine, 'drawingOps', {
      ops: [['line', 0, 0, 60, 60, 'thin'], ['dim', 0, 0, 10 * Math.cos(a), 10 * Math.sin(a), '边 1', { rot: true }], ['out']],
    });
    const m = /rotate\(([-0-9.]+) /.exec(value.results[0].svg);
    assert.ok(Math.abs(Number(m ? m[1] : 0) - shown) < 1e-3, `${deg}° shown at ${m && m[1]}`);
  }
});

test('a capture whose inner figure throws leaves the outer capture as it was', async () => {
  const engine = await loadEngine();
  const { value } = agreed(engine, 'drawingOps', {
    capture: {},
    ops: [
      ['line', 0, 0, 1, 0, 'net'],
      ['try', ['capture', {}, [['line', 5, 5, 6, 6, 'net'], ['throw', '里面的图坏了']]]],
      ['capture', { grid: true }, [['line', 7, 7, 8, 8, 'bend'], ['out']]],
      ['line', 0, 0, 0, 1, 'net'],
      ['out'],
    ],
  });
  assert.deepEqual(value.results[0], { error: '里面的图坏了' });
  const inner = value.results.find((r) => r.capture).capture;
  assert.deepEqual(inner.geo.map((r) => r.p), [[[7, 7], [8, 8]]]);
  assert.match(inner.svg, /<pattern/);
  assert.deepEqual(value.capture.geo.map((r) => r.p), [[[0, 0], [1, 0]], [[0, 0], [0, 1]]]);
  assert.doesNotMatch(value.capture.svg, /<pattern/);
});

test('the overlay view box covers the mapped millimetre bounds; one screen width in both units', async () => {
  const engine = await loadEngine();
  const entity = { type: 'POLYLINE', layer: 'CUT', closed: true, points: [{ x: 0, y: 0 }, { x: 400, y: 0 }, { x: 400, y: 300 }, { x: 0, y: 300 }] };
  const widths = [];
  for (const scale of [10, 1]) {
    const { value } = agreed(engine, 'drawingOps', {
      screenCut: { entities: [entity], scale },
      ops: [['recScale', 1, 2], ['poly', [[0, 0], [1, 0], [1, -1]], 'net', true], ['out', 0]],
    });
    const svg = value.results[0].svg;
    const [x, y, w, h] = /viewBox="([^"]+)"/.exec(svg)[1].split(' ').map(Number);
    assert.ok(x <= 0 && y <= (-300 * 2) / scale && x + w >= 400 / scale && y + h >= 0, `${scale}: ${x} ${y} ${w} ${h}`);
    assert.match(svg, /stroke="none"[^>]*data-legacy-cut="1"/);
    widths.push(/data-core-cut="0"[^>]*stroke-width="([^"]+)"/.exec(svg)[1]);
  }
  assert.equal(widths[0], widths[1]);
});

test('builder markup is well-formed, has no style attribute and renders', async () => {
  const engine = await loadEngine();
  const { value } = agreed(engine, 'drawingOps', { sp: 50, ops: RECORD_OPS });
  const svg = value.results[0].svg;
  assert.doesNotMatch(svg, /style=/);
  assert.match(svg, /&lt;编号 &amp; &quot;引号&quot;&gt;/);
  xmllint(svg);
  assert.ok(inked(render(svg)) > 500);
});

test('the figure entry refuses what it cannot draw with a sentence', async () => {
  const engine = await loadEngine();
  const refusals = [
    [{ request: { k: 't1' }, which: 2 }, '“三通”没有第二张图'],
    [{ request: { k: 't1' }, which: 3 }, '图号只能是 1 或 2'],
    [{ request: { k: 't1' }, gid: 0 }, '图号计数 gid 必须是正整数'],
    [{ request: { k: 'x9' } }, '未知的构件：x9'],
    [{}, '缺少构件请求 request'],
    [{ request: { k: 't1', vals: { t1_L: '-1' } } }, '支管三通长不对：从最低处（窝里）量起的三通长要大于 0（现在是 -1.00）。'],
  ];
  for (const [args, message] of refusals) assert.equal(agreed(engine, 'figure', args).error, message);
});

test('drawing ids count on from the page’s next id', async () => {
  const engine = await loadEngine();
  const { value } = agreed(engine, 'figure', { request: { k: 'h2' }, gid: 41 });
  assert.match(value.svg, /^<svg [^>]*data-hid="g41"/);
  assert.equal(value.gid, 42);
  assert.deepEqual(Object.keys(value.zones), ['g41']);
  // A flat-only figure draws flat whatever the roll.
  assert.equal(agreed(engine, 'figure', { request: { k: 'h2' }, tau: 1 }).value.kind, 'positiveCircle');
});
