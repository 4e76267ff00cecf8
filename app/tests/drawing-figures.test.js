'use strict';
// Every component's figure through the engine boundary: both builds agree,
// the markup passes xmllint and renders in librsvg, the drawn outline covers
// the run's cut box, and the numbered dimensions read the page's key rows.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');
const { agreed } = require('./helpers/engine-agreement.js');
const { xmllint, render, inked } = require('./helpers/drawing-render.js');
const { FIGURES, request, inUnit } = require('./helpers/figure-cases.js');

// The svg's viewBox and its rendered size give the pixel box of drawing coordinates.
function pixelBox(svg, img, [x0, y0, x1, y1]) {
  const [vx, vy, vw] = /viewBox="([^"]+)"/.exec(svg)[1].split(' ').map(Number);
  const s = img.width / vw;
  return [Math.floor((x0 - vx) * s), Math.floor((y0 - vy) * s), Math.ceil((x1 - vx) * s), Math.ceil((y1 - vy) * s)];
}

test('every figure agrees in both builds, is well-formed and renders in both units', async () => {
  const engine = await loadEngine();
  for (const fig of FIGURES) {
    for (const unit of ['cm', 'mm']) {
      const which = fig[2] || 1;
      const args = { request: request([fig[0], inUnit(engine, fig, unit)], unit, fig[3]), which };
      const { value, error } = agreed(engine, 'figure', args);
      const where = JSON.stringify(args);
      assert.equal(error, undefined, where);
      assert.doesNotMatch(value.svg, /style=|NaN|Infinity/, where);
      xmllint(value.svg);
      const img = render(value.svg, 300);
      assert.ok(inked(img) > 1000, `${where} renders blank`);
      assert.ok(Object.keys(value.zones).length === 1, where);
    }
  }
});

// Drawn outlines stand where the cut geometry says: every outline point maps
// through the view box onto painted pixels.
test('the rendered outline covers the run’s cut box', async () => {
  const engine = await loadEngine();
  for (const fig of [['t1'], ['r3'], ['h1'], ['v6'], ['v5', { v5_ends: '切' }], ['s2']]) {
    const rq = request(fig, 'cm');
    const run = agreed(engine, 'run', rq).value;
    const { value } = agreed(engine, 'figure', { request: rq });
    const stretch = /放大 (\d+) 倍/.exec(value.svg);
    const k = stretch ? Number(stretch[1]) : 1;
    const img = render(value.svg.replace(/<pattern[\s\S]*?<\/pattern>|<rect [^>]*url\([^>]*>/g, ''), 600);
    for (const rec of run.cutGeo.filter((r) => r.c)) {
      const xs = rec.p.map((p) => p[0]), ys = rec.p.map((p) => p[1] * k);
      const box = pixelBox(value.svg, img, [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)]);
      // Each edge of the box, within 2 px, carries ink.
      const [a, b, c, d] = box;
      for (const edge of [[a - 2, b - 2, c + 2, b + 3], [a - 2, d - 3, c + 2, d + 2], [a - 2, b - 2, a + 3, d + 2], [c - 3, b - 2, c + 2, d + 2]])
        assert.ok(inked(img, edge) > 0, `${fig[0]} edge ${edge} of ${box}`);
    }
  }
});

// Dimension number → key row whose value the label must read.
const LABELS = [
  ['t1', {}, { 1: '下料宽', 2: '份距', 3: '支管三通长', 5: '剪下值最大' }],
  ['t1', { t1_mode: 'ecc' }, { 1: '下料宽', 3: '支管三通长', 5: '剪下值最大' }],
  ['t2', {}, { 1: '下料宽', 3: '支管三通长' }],
  ['t3', {}, { 2: '平均', 3: '管长度', 4: '最长' }],
  ['r1', {}, { 3: '中间截取长', 4: '小头弦步' }],
  ['r2', {}, { 1: '大头 24 平分', 2: '小头 24 平分' }],
  ['r3', {}, { 1: '大平炫值', 2: '小平炫值', 3: '立用料全高', 6: '用料宽' }],
  ['r5', {}, { 1: '每带上下用料', 4: '单片料宽' }],
  ['r7', {}, { 1: '第 1 节大端平玄值', 2: '第 1 节小端平玄值', 3: '每节弧长' }],
  ['e1', {}, { 1: '裁切横向宽', 2: '份距' }],
  ['h1', {}, { 1: '封页总长', 3: '整页宽' }],
  ['h1', { h1_view: '下料页' }, { 1: '下料页长' }],
  ['h2', {}, { 1: '直径' }],
  ['v4', {}, { 1: '展开宽', 2: '展开长' }],
  ['v5', {}, { 1: '展开长', 2: '桶长' }],
  ['v6', {}, { 1: '总宽', 2: '总长' }],
  ['v7', {}, { 1: 'A 边', 2: 'B 边', 3: 'C 边' }],
];

test('numbered dimensions read the same values as the key rows', async () => {
  const engine = await loadEngine();
  for (const [k, vals, expected] of LABELS) {
    for (const unit of ['cm', 'mm']) {
      for (const machining of ['MANUAL', 'AUTO']) {
        const rq = { k, vals, unit, machining };
        const run = agreed(engine, 'run', rq).value;
        const { value } = agreed(engine, 'figure', { request: rq, capture: true });
        for (const [n, row] of Object.entries(expected)) {
          const dim = value.capture.dims.find((d) => d.n === Number(n));
          const key = run.key.find((r) => r[0] === row);
          assert.ok(dim && key, `${k} ${unit} dimension ${n} / key ${row}`);
          assert.equal(dim.label.slice(dim.label.lastIndexOf(' ') + 1), key[2], `${k} ${unit} ${machining} ${dim.label}`);
        }
      }
    }
  }
});

test('captures come from the memo without changing the answer, and above the threshold figures roll', async () => {
  const engine = await loadEngine();
  const args = { request: request(['r3'], 'mm'), capture: true, gid: 7 };
  const first = agreed(engine, 'figure', args).value;
  const again = engine.call('figure', args);
  assert.deepEqual(again, first);
  assert.doesNotMatch(first.capture.svg, /<pattern/);
  assert.equal(first.capture.geo.filter((r) => r.l === 'cut' && r.c).length, 1);
  // Shaded faces may differ from the native build in a last digit, so these go through WebAssembly alone.
  for (const [k, tau] of [['v1', 1], ['s1', 0.5]])
    assert.doesNotMatch(engine.call('figure', { request: request([k], 'cm'), tau }).svg, /<pattern/);
  // Just above the threshold the reducer is already the rolled view: no grid.
  assert.doesNotMatch(agreed(engine, 'figure', { request: request(['r3'], 'cm'), tau: 0.0011 }).value.svg, /<pattern/);
  assert.equal(agreed(engine, 'figure', { request: request(['r3'], 'cm'), tau: 0.001 }).error, undefined);
  assert.equal(agreed(engine, 'figure', { request: request(['s1'], 'cm'), which: 2, tau: 1 }).value.kind, 'sq2r');
});

// The page asks for zone segments as numbers: put back where segsAt points,
// they are the text answer's segments, in WebAssembly as natively.
test('zone segments as numbers are the text answer\'s segments', async () => {
  const engine = await loadEngine();
  for (const k of ['r1', 's2', 'h2', 'e1']) {
    const args = { request: request([k], 'cm'), which: 1, gid: 4 };
    const plain = engine.call('figure', args);
    const { value, numbers } = engine.callNumbers('figure', { ...args, segNumbers: true });
    let next = 0;
    for (const zones of Object.values(value.zones)) {
      for (const z of zones) {
        const [from, count] = z.segsAt;
        assert.equal(from, next, k);
        next = from + count;
        z.segs = Array.from({ length: count }, (_, i) => Array.from(numbers.subarray(4 * (from + i), 4 * (from + i + 1))));
        delete z.segsAt;
      }
    }
    assert.equal(numbers.length, 4 * next, k);
    assert.ok(next > 0, k);
    assert.deepEqual(value, plain, k);
  }
});

// The page takes the markup as the text beside the answer: decoded, it is
// the text answer's markup, Chinese labels and all; the rest is the same.
test('the markup apart is the text answer\'s markup', async () => {
  const engine = await loadEngine();
  for (const [k, vals] of [['r1', {}], ['s2', {}], ['e1', { e1_12_P: '300', e1_view: '整套' }], ['v4', {}]]) {
    const args = { request: { ...request([k], 'cm'), vals }, which: 1, gid: 4 };
    const plain = engine.call('figure', args);
    const { value, text } = engine.callNumbers('figure', { ...args, svgApart: true });
    assert.equal(value.svg, undefined, k);
    assert.ok(/[\u4e00-\u9fff]/.test(text), k);
    assert.equal(text, plain.svg, k);
    assert.deepEqual({ ...value, svg: text }, plain, k);
    // An answer with no text beside it hands none on.
    assert.equal(engine.callNumbers('figure', args).text, '', k);
  }
});
