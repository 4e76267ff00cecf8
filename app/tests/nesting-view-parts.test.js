'use strict';
// The nesting preview's parts, each driven alone over a fake of what it is
// handed: a layout of plain objects, a jsdom panel, a hand-run task queue.
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');

const load = (name) => import('../workspace/' + name);
const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const noUndefined = (text) => assert.doesNotMatch(text, /undefined|NaN/, text);

// Tasks queued by a part, run when the test says.
function taskQueue() {
  const queued = [];
  return { later: (fn) => queued.push(fn), runAll() { while (queued.length) queued.shift()(); }, get size() { return queued.length; } };
}

function panelWith(html) {
  const dom = new JSDOM('<!doctype html><body><div id="panel">' + html + '</div></body>');
  return dom.window.document.getElementById('panel');
}

const box = (minX, minY, maxX, maxY) => ({ minX, minY, maxX, maxY });
const cutPath = (partId, x, y) => ({ layer: 'CUT', partId, closed: true, segments: [{ start: { x, y } }] });

test('checks asked of the worker: the last ones shown as pending, a stale answer dropped, null computed here', async () => {
  const { createViewState } = await load('nesting-view-state.js');
  const { createChecks } = await load('nesting-view-checks.js');
  let revision = 1;
  const layout = { view: () => revision, parts: [{ id: 'a' }, { id: 'b' }], machine: {}, commonEdge: false, cutOrder: ['b'] };
  const api = {
    compensatedPaths: () => [cutPath('b', 0, 0), { layer: 'MARK', partId: 'a' }, cutPath('a', 5, 5)],
    overlapReport: () => [],
    pathLengths: (paths) => paths.map(() => 10),
  };
  const answers = [];
  let rerenders = 0;
  const state = createViewState(layout);
  const c = createChecks(state, {
    layout, api, rerender: () => { rerenders++; },
    checkLater: () => new Promise((resolve) => answers.push(resolve)),
  });
  const placed = [{ id: 'a' }, { id: 'b' }];

  const first = c.checks(placed);
  assert.equal(first.pending, true);
  assert.deepEqual(first.paths, []);
  c.checks(placed);
  assert.equal(answers.length, 1, 'one revision is asked once');
  // while pending, the cut order comes from paths made here, not the last checks
  assert.deepEqual(c.currentCutOrder(), ['b', 'a']);

  revision = 2;
  c.checks(placed);
  answers[0]({ paths: [cutPath('a', 0, 0)], lengths: [1], error: null, overlap: { report: [], error: null }, saving: null });
  await new Promise((r) => setImmediate(r));
  assert.equal(rerenders, 0, 'an answer for an older revision is dropped');
  assert.equal(c.checks(placed).pending, true);

  answers[1](null);
  await new Promise((r) => setImmediate(r));
  assert.equal(rerenders, 1);
  const taken = c.checks(placed);
  assert.equal(taken.pending, undefined);
  assert.deepEqual(taken.paths.map((p) => p.partId), ['b', 'a'], 'a null answer is computed here, CUT paths only');
  assert.deepEqual(taken.lengths, [10, 10]);
  assert.equal(answers.length, 2, 'taken checks are not asked again');
});

test('cut numbers: the first two hundred with the drawing, the rest a layer a frame, a newer writing ends the older', async () => {
  const { createViewState } = await load('nesting-view-state.js');
  const { createNumbers } = await load('nesting-view-numbers.js');
  const panel = panelWith('<div data-nest-preview><svg class="nest-svg" viewBox="0 0 10 10"><g class="nest-order"></g></svg></div>');
  const svg = panel.querySelector('svg');
  const tasks = taskQueue();
  const numbers = createNumbers(createViewState({ view: () => 1 }), tasks.later);
  const ext = { minX: 0, minY: 0, width: 1000, height: 500, pad: 10 };
  const paths = Array.from({ length: 450 }, (_, i) => ({ partId: 'p' + i, start: { x: i, y: 1 } }));

  numbers.writeNumbers(svg, paths, ext, false);
  assert.equal(svg.querySelectorAll('.nest-order text').length, 200);
  tasks.runAll();
  const layers = [...panel.querySelectorAll('[data-nest-preview] > .nest-numbers')];
  assert.deepEqual(layers.map((l) => l.querySelectorAll('text').length), [200, 50]);
  assert.equal(layers[0].getAttribute('viewBox'), '0 0 10 10');
  assert.equal(layers[1].lastChild.lastChild.textContent, '450');
  const y = Number(svg.querySelector('text').getAttribute('y'));
  assert.equal(y, 500 - 1 - 7 / 2, 'numbers stand in the flipped frame, half a font off the start');

  const fewer = paths.slice(0, 300);
  numbers.writeNumbers(svg, paths, ext, true);
  numbers.writeNumbers(svg, fewer, ext, false);
  assert.equal(panel.querySelectorAll('.nest-numbers').length, 0, 'a new writing clears the old layers');
  tasks.runAll();
  assert.deepEqual([...panel.querySelectorAll('.nest-numbers')].map((l) => l.querySelectorAll('text').length), [100]);
});

function drawingFixture(createPreviewDrawing, createNumbers, createViewState) {
  const panel = panelWith('<div data-nest-preview></div><details data-split-block><summary>s</summary></details>'
    + '<input name="splitX" value="50"><input name="splitY" value="0"><input name="splitAngle" value="90">');
  let revision = 1;
  const layout = { view: () => revision, machine: { kerf: 0 } };
  const state = createViewState(layout);
  const tasks = taskQueue();
  const o = {
    layout, panel, escape: esc, field: (k) => panel.querySelector('[name="' + k + '"]'),
    getSelected: () => 'b', getPicked: () => new Set(['a']),
  };
  const drawing = createPreviewDrawing(state, o, createNumbers(state, tasks.later));
  return { panel, drawing, state, bump: () => { revision++; } };
}

test('the preview is drawn whole, then patched in place where parts moved; a parsed-ahead drawing is put in as is', async () => {
  const { createViewState } = await load('nesting-view-state.js');
  const { createNumbers } = await load('nesting-view-numbers.js');
  const { createPreviewDrawing } = await load('nesting-view-drawing.js');
  const f = drawingFixture(createPreviewDrawing, createNumbers, createViewState);
  const stock = { width: 200, height: 100 };
  const part = (id, dx, data) => ({ id, matrix: [1, 0, 0, 1, dx, 0], pathData: data, bounds: box(dx, 0, dx + 10, 10) });
  const dataA = ['M0 0L10 0L10 10Z'];
  const dataB = ['M0 0L5 0L5 5"Z'];
  const placed = [part('a', 0, dataA), part('b', 20, dataB)];
  const preview = f.panel.querySelector('[data-nest-preview]');

  f.drawing.drawPreview(placed, stock, []);
  const svg = preview.firstElementChild;
  const groups = () => [...svg.querySelectorAll('[data-part-index]')];
  assert.deepEqual(groups().map((g) => g.getAttribute('class')), ['nest-pick', 'nest-sel']);
  assert.equal(groups()[1].querySelector('path').getAttribute('d'), dataB[0], 'path data escaped into the attribute and read back whole');
  assert.equal(svg.querySelector('.nest-split'), null, 'a closed split block draws no line');
  assert.equal(preview.querySelector('.nest-hint').textContent, '双击全屏');

  f.bump();
  const moved = [placed[0], part('b', 30, dataB)];
  const kept = groups()[0];
  f.drawing.drawPreview(moved, stock, []);
  assert.equal(preview.firstElementChild, svg, 'a move patches the drawing on the page');
  assert.equal(groups()[0], kept);
  assert.equal(groups()[1].firstElementChild.getAttribute('transform'), 'matrix(1 0 0 1 30 0)');

  // the split line changes the drawing's markup: drawn anew, or from the drawing parsed ahead
  f.panel.querySelector('[data-split-block]').open = true;
  f.bump();
  f.drawing.writePreview(moved, stock, []);
  while (f.drawing.parsePreviewGroups(1) > 0);
  f.drawing.parsePreview();
  f.drawing.drawPreview(moved, stock, []);
  const fresh = preview.firstElementChild;
  assert.notEqual(fresh, svg);
  assert.equal(fresh.querySelectorAll('[data-flip] > [data-part-index]').length, 2, 'parsed groups stand after the sheet');
  assert.equal(fresh.querySelector('[data-flip] > .nest-stock').nextElementSibling.getAttribute('data-part-index'), '0');
  assert.ok(Math.abs(Number(fresh.querySelector('.nest-split').getAttribute('x1')) - 50) < 1e-9, 'a vertical split line through x = 50');
  assert.deepEqual([...fresh.querySelectorAll('[data-part-index]')].map((g) => g.getAttribute('class')), ['nest-pick', 'nest-sel']);
});

test('cut-order rows: buttons on each part\'s first path, the ends disabled, a click moves by the shown paths', async () => {
  const { createViewState } = await load('nesting-view-state.js');
  const { createCutOrder } = await load('nesting-view-order.js');
  const panel = panelWith('<ol data-cut-order></ol>');
  const state = createViewState({ view: () => 1 });
  const moves = [];
  const order = createCutOrder(state, { panel, escape: esc, moveCutOrder: (id, way) => moves.push([id, way]) });
  const paths = [{ partId: 'a<1>', closed: true }, { partId: 'b', closed: false }, { partId: 'a<1>', closed: true }];
  const c = { paths, lengths: [12.345, 3, 7], pending: false };

  // rows made and parsed ahead, a task at a time, then put in as parsed
  for (const step of order.orderRowSteps(c)) step();
  order.writeOrderRows(c);
  for (const step of order.parseOrderSteps()) step();
  state.lastPaths = paths;
  order.orderList(c);
  const list = panel.querySelector('[data-cut-order]');
  const rows = [...list.children].map((li) => li.textContent);
  assert.deepEqual(rows, ['1 · a<1> · 闭合轮廓 · 12.35 mm 提前推后', '2 · b · 开线 · 3.00 mm 提前推后', '3 · a<1> · 闭合轮廓 · 7.00 mm']);
  const buttons = [...list.querySelectorAll('button')];
  assert.deepEqual(buttons.map((b) => b.disabled), [true, false, false, true]);

  for (const b of buttons) b.click();
  order.orderList(c);
  list.querySelector('[data-order-move="up"]:not([disabled])').click();
  assert.deepEqual(moves, [['a<1>', 'down'], ['b', 'up'], ['b', 'up']], 'disabled ends do nothing; one listener');
});

test('status line and summary: verdicts, failed measures and counted strips in words, never undefined or NaN', async () => {
  const { statusLine, createSummary } = await load('nesting-view-summary.js');
  const { createViewState } = await load('nesting-view-state.js');
  const stock = { width: 100, height: 50 };
  const layout = { stock, tray: [{}], commonEdge: true, machine: { kerf: 0.2 } };
  const placed = [{ id: 'a', bounds: box(0, 0, 10, 10) }, { id: 'b', bounds: box(95, 0, 105, 10) }];
  const ok = { onSheet: 2, parts: 3, ratio: 0.4567, area: 2e6, sheet: 5e6 };
  const clean = { paths: [{}], error: null, overlap: { report: [], error: null }, saving: 12.5 };
  const cases = [
    [clean, ok, ['板上 2 件 · 待放 1 件。1 件超出板材边界', '共边减少重复切割 12.500 mm', '已排 2/3 件，利用率 45.7%（样例 2.000 m² / 板材 5.000 m²）',
      '未发现闭合实体重叠', '彩色线为割缝补偿路径']],
    [Object.assign({}, clean, { pending: true }), ok, ['切割路径检查中…']],
    [clean, { failed: 'contour <crosses>', onSheet: 2 }, ['利用率无法计算：contour &lt;crosses&gt;。']],
    [Object.assign({}, clean, { overlap: { report: [{ partA: 'a', partB: 'b', kind: 'open', length: 1.234 }], error: null } }), ok,
      ['切割干涉：a / b（约 1.23 mm 开线）。']],
    [Object.assign({}, clean, { overlap: { report: [], error: 'bad' }, error: 'kerf too wide' }), ok, ['轮廓检查：bad', '补偿检查：kerf too wide']],
  ];
  for (const [c, util, parts] of cases) {
    const s = statusLine(layout, esc, placed, c, util);
    noUndefined(s);
    for (const p of parts) assert.ok(s.includes(p), s + '\n lacks ' + p);
  }

  const panel = panelWith('<div data-nest-summary hidden></div>');
  const label = '整套（第 1 边页 至 第 4 页）';
  const parts = { a: { id: 'a', label, entities: [1] }, b: { id: 'b', label, entities: [2] } };
  const asked = [];
  const viewLayout = Object.assign({}, layout, {
    view: () => 1, componentInstances: [], part: (id) => parts[id],
    ownBounds: (ids) => { asked.push(ids); return ids.map(() => box(0, 0, 10, 1550)); },
  });
  const summary = createSummary(createViewState(viewLayout), {
    layout: viewLayout, panel, escape: esc, session: {}, getSelected: () => 'a', api: {},
  }, (fn) => fn());
  summary.summary(placed, { width: 1500, height: 3000 }, ok);
  const el = panel.querySelector('[data-nest-summary]');
  assert.equal(el.hidden, false);
  noUndefined(el.innerHTML);
  const strips = el.innerHTML.split('<br>').filter((l) => l.includes('实排版页数'));
  assert.equal(strips.length, 1, 'equal strip lines are said once');
  assert.match(strips[0], /超过预留板宽 1500 mm.*（同样 2 件）$/);
  assert.deepEqual(asked, [['a', 'b']]);
  summary.summary([], stock, ok);
  assert.equal(el.hidden, true);
  assert.equal(el.innerHTML, '');
});

test('paced steps: a first task of `first` parts, then as many as the last pace fits in the task', async () => {
  const { pacedSteps } = await load('nesting-view-loading.js');
  let clock = 0;
  const cases = [
    // [parts, ms a part, first, task ms, counts asked]
    [100, 0.01, 20, 12, [20, 40, 40]],
    [100, 1, 20, 12, [20, 12, 12, 12, 12, 12, 12, 8]],
    [30, 20, 5, 8, [5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]],
  ];
  for (const [total, msEach, first, taskMs, expected] of cases) {
    let left = total;
    const asked = [];
    const fill = (n) => {
      if (n > 0) asked.push(Math.min(n, left));
      const done = Math.min(n, left);
      clock += done * msEach;
      left -= done;
      return left;
    };
    for (const step of pacedSteps(fill, first, taskMs, () => clock)) step();
    assert.equal(left, 0);
    assert.deepEqual(asked, expected, JSON.stringify([total, msEach]));
  }
});

test('after a render the checks are warmed a task at a time, then huge outlines fetched and warmed again', async () => {
  const { createViewState } = await load('nesting-view-state.js');
  const { createLoading } = await load('nesting-view-loading.js');
  const panel = panelWith('');
  let cold = 30;
  let wanted = 1;
  const taken = [];
  let resolveOutlines;
  const layout = {
    view: () => 1,
    warmChecks: (n) => { cold -= Math.min(n, cold); return cold; },
    outlinesWanted: () => wanted,
    takeOutlines: (given) => { taken.push(given); wanted = 0; cold = 5; return 1; },
  };
  const tasks = taskQueue();
  const loading = createLoading(createViewState(layout), {
    layout, panel, outlinesLater: () => new Promise((r) => { resolveOutlines = r; }),
  }, tasks.later, {});
  loading.warmLater();
  loading.warmLater();
  assert.equal(tasks.size, 1, 'one warming at a time');
  tasks.runAll();
  assert.equal(cold, 0);
  resolveOutlines(['outline']);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(taken, [['outline']]);
  tasks.runAll();
  assert.equal(cold, 0, 'taken outlines are warmed for the first drag step');

  panel.remove();
  cold = 5;
  loading.warmLater();
  tasks.runAll();
  assert.equal(cold, 5, 'a panel no longer on the page warms nothing');
});
