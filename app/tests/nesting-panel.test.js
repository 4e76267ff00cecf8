'use strict';
// The nesting panel's parts driven alone over the real panel markup in
// jsdom: stages, the tray's rows, the material fields, the busy line, the
// status line and the cut order's moves.
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');

const load = (name) => import('../workspace/' + name);
const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

async function panelDom() {
  const { panelMarkup } = await load('nesting-panel-markup.js');
  const dom = new JSDOM('<!doctype html><body><div id="p"><div class="vpb">' + panelMarkup() + '</div></div></body>');
  const panel = dom.window.document.getElementById('p');
  const field = (key) => panel.querySelector('#nest-' + key);
  return { dom, panel, field };
}

function fakePanelState(panel, field, more) {
  const calls = [];
  const p = Object.assign({
    panel, field, escape: esc, back: panel.ownerDocument.createElement('button'),
    state: { layer: 'material', autoRan: false }, layout: { parts: [], tray: [], stock: { width: 1500, height: 3000 } },
    render: (r) => calls.push(['render', r]), report: (e) => calls.push(['report', e.message]),
    clearAlert: () => calls.push(['clear']), toast: (m, e) => calls.push(['toast', m, e]), isBusy: () => false,
    select: (id) => calls.push(['select', id]),
    session: { act: (type, args) => calls.push(['act', type, args]), rememberLayout: () => calls.push(['remember']) },
  }, more);
  return { p, calls };
}

const visibleText = (el) => el.textContent;

test('a stage shows its own section, step line, Back and Next; an unknown stage changes nothing', async () => {
  const { switchStage, stageBack } = await load('nesting-panel-stages.js');
  const { panel, field } = await panelDom();
  const { p } = fakePanelState(panel, field);
  const shown = () => [...panel.querySelectorAll('[data-stage]')].filter((s) => !s.hidden).map((s) => s.getAttribute('data-stage'));
  const cases = [
    ['material', true, false, '下一步：摆放并核对'],
    ['main', false, false, '下一步：选择交付文件'],
    ['export', false, true, ''],
    ['machine', false, false, '下一步：核对切割参数'],
    ['import', false, true, ''],
  ];
  for (const [id, backHidden, barHidden, next] of cases) {
    switchStage(p, id);
    assert.deepEqual(shown(), [id], id);
    assert.equal(p.state.layer, id);
    assert.equal(panel.getAttribute('data-nestlayer'), id);
    assert.equal(p.back.hidden, backHidden, id);
    assert.equal(panel.querySelector('[data-next-bar]').hidden, barHidden, id);
    assert.equal(panel.querySelector('[data-next]').textContent, next, id);
    assert.doesNotMatch(visibleText(panel.querySelector('[data-nest-progress]')), /undefined|NaN/);
  }
  switchStage(p, 'nowhere');
  assert.deepEqual(shown(), ['import']);
  stageBack(p);
  assert.deepEqual(shown(), ['tools']);
  stageBack(p);
  stageBack(p);
  assert.deepEqual(shown(), ['material']);
  stageBack(p);
  assert.deepEqual(shown(), ['material'], 'the first stage has no Back');
});

test('Next from the material stage refuses a sheet without area and nests once on a good one', async () => {
  const { switchStage, stageNext } = await load('nesting-panel-stages.js');
  const { panel, field } = await panelDom();
  const nested = [];
  const layout = { parts: [{ id: 'A' }], tray: [], stock: { width: 1500, height: 3000 } };
  const { p, calls } = fakePanelState(panel, field, {
    layout, nestGap: () => Number(field('gap').value), rotations: () => [0],
    long: async (what, type, args) => { nested.push([type, args]); },
  });
  switchStage(p, 'material');
  field('width').value = '0';
  await stageNext(p);
  assert.equal(p.state.layer, 'material');
  assert.deepEqual(calls.filter((c) => c[0] === 'report'), [['report', '板材宽和高都要大于 0']]);
  assert.deepEqual(nested, []);
  field('width').value = '1250';
  field('length').value = '2500';
  field('gap').value = '3';
  await stageNext(p);
  assert.equal(p.state.layer, 'main');
  assert.deepEqual(nested, [['auto', { stock: { width: 1250, height: 2500 }, options: { gap: 3, rotations: [0] } }]]);
  p.state.autoRan = true;
  switchStage(p, 'material');
  await stageNext(p);
  assert.equal(nested.length, 1, 'a layout nested already is not nested again');
});

test('the tray lists waiting parts, marks those larger than the sheet and rewrites rows only on change', async () => {
  const { createTray } = await load('nesting-panel-tray.js');
  const { panel, field } = await panelDom();
  const measured = [];
  const bounds = { A: { minX: 0, minY: 0, maxX: 100, maxY: 100 }, B: { minX: 0, minY: 0, maxX: 4000, maxY: 10 }, C: null };
  const a = { id: 'A', label: '<b>弯头</b>' };
  const b = { id: 'B' };
  const c = { id: 'C' };
  const layout = {
    parts: [], tray: [], stock: { width: 1500, height: 3000 },
    ownBounds: (ids) => { measured.push(ids); return ids.map((id) => bounds[id]); },
  };
  const { p } = fakePanelState(panel, field, { layout });
  const renderTray = createTray(p);
  const box = panel.querySelector('[data-nest-tray]');
  renderTray();
  assert.equal(box.hidden, true);
  layout.tray = [a, b, c];
  renderTray();
  assert.equal(box.hidden, false);
  assert.equal(box.open, true, 'a growing tray opens');
  assert.equal(panel.querySelector('[data-tray-title]').textContent, '待放组件 3 件 · 点开管理');
  const rows = [...panel.querySelectorAll('[data-tray-list] li')];
  assert.deepEqual(rows.map((li) => !!li.querySelector('[data-tray-oversize]')), [false, true, false]);
  assert.equal(rows[0].querySelector('b').textContent, '<b>弯头</b>', 'labels are escaped');
  assert.deepEqual(rows.map((li) => li.querySelector('[data-tray-place]').getAttribute('data-tray-place')), ['0', '1', '2']);
  assert.doesNotMatch(panel.querySelector('[data-tray-list]').textContent, /undefined|NaN/);
  rows[0].setAttribute('data-mark', '1');
  box.open = false;
  layout.tray = [a, b, c];
  renderTray();
  assert.equal(panel.querySelector('[data-tray-list] li').getAttribute('data-mark'), '1', 'the same parts write no rows');
  assert.equal(box.open, false, 'a tray that did not grow stays closed');
  layout.stock = { width: 5000, height: 5000 };
  layout.tray = [b, a];
  renderTray();
  assert.equal(panel.querySelectorAll('[data-tray-oversize]').length, 0, 'a larger sheet takes them all');
  assert.deepEqual(measured, [['A', 'B', 'C']], 'each part is measured once');
});

test('the gap field and a changed material field', async () => {
  const { nestGap, fieldChanged } = await load('nesting-panel-fields.js');
  const { panel, field } = await panelDom();
  for (const [text, want] of [['0', 0], ['2.5', 2.5], ['', null], ['-1', null], ['abc', null], ['Infinity', null]]) {
    field('gap').value = text;
    if (want === null) assert.throws(() => nestGap(field), /零件间距必须是大于或等于 0 的毫米数/, text);
    else assert.equal(nestGap(field), want, text);
  }
  const { p, calls } = fakePanelState(panel, field);
  const preset = field('preset');
  preset.value = '1';
  fieldChanged(p, preset);
  assert.equal(field('width').value, '1220');
  assert.equal(field('length').value, '2440');
  assert.deepEqual(calls.filter((c) => c[0] !== 'render'), [
    ['act', 'stock', { stock: { width: 1220, height: 2440 } }], ['toast', '材料规格：1220 × 2440 mm', undefined]]);
  calls.length = 0;
  field('width').value = '0';
  assert.throws(() => fieldChanged(p, field('width')), /板材宽和高都要大于 0（材料规格）/);
  assert.deepEqual(calls, []);
  p.state.autoRan = true;
  fieldChanged(p, field('rotate'));
  assert.equal(p.state.autoRan, false, 'turning rotation on or off asks for a new nesting');
});

test('the busy line counts placed parts and seconds and stops painting when the work ends', async () => {
  const { busyText, busyTotal, createBusyLine } = await load('nesting-panel-busy.js');
  const cases = [
    [{ what: '自动排版', placed: null, total: null, startedAt: 0 }, 1999, '自动排版 · 1 秒'],
    [{ what: '自动排版', placed: null, total: 12, startedAt: 0 }, 0, '自动排版 · 已放 … / 12 件 · 0 秒'],
    [{ what: '自动排版', placed: 7, total: 12, startedAt: 1000 }, 62000, '自动排版 · 已放 7 / 12 件 · 61 秒'],
    [{ what: '加入当前构件', placed: 0, total: undefined, startedAt: 0 }, 500, '加入当前构件 · 0 秒'],
  ];
  for (const [b, now, want] of cases) assert.equal(busyText(b, now), want);
  // the count of the layout being replaced is not the count of the project being opened
  const layout = { parts: [1, 2], tray: [3, 4] };
  assert.equal(busyTotal('import-project', layout), null);
  assert.equal(busyTotal('auto', layout), 4);
  const { panel } = await panelDom();
  let now = 0;
  const timers = new Map();
  let nextTimer = 1;
  const clock = { now: () => now, every: (fn) => { timers.set(nextTimer, fn); return nextTimer++; }, clear: (id) => timers.delete(id) };
  const busy = createBusyLine(panel, clock);
  busy.show({ what: '自动排版', placed: null, total: 3, startedAt: 0 });
  assert.equal(busy.line.hidden, false);
  assert.equal(panel.hasAttribute('data-busy'), true);
  now = 3000;
  for (const fn of timers.values()) fn();
  assert.equal(busy.line.querySelector('[data-busy-text]').textContent, '自动排版 · 已放 … / 3 件 · 3 秒');
  busy.show({ what: '放入板材', placed: null, total: null, startedAt: 3000 });
  assert.equal(timers.size, 1, 'a new work replaces the old painter');
  busy.show(null);
  assert.equal(busy.line.hidden, true);
  assert.equal(panel.hasAttribute('data-busy'), false);
  assert.equal(timers.size, 0);
});

test('a status report stays kept only while the layout is the one it was written of', async () => {
  const { createLines } = await load('nesting-panel-lines.js');
  const { panel } = await panelDom();
  let view = 1;
  const lines = createLines(panel, { view: () => view }, esc);
  assert.equal(lines.statusKept(), false);
  lines.report(new Error('<坏>数据'));
  assert.equal(panel.querySelector('[data-nest-status]').textContent, '<坏>数据');
  assert.equal(panel.querySelector('[data-nest-alert]').hidden, false);
  assert.equal(lines.statusKept(), true);
  view = 2;
  assert.equal(lines.statusKept(), false);
  lines.clearAlert();
  assert.equal(panel.querySelector('[data-nest-alert]').hidden, true);
});

test('a cut order move swaps neighbours and refuses the ends and unknown paths', async () => {
  const { swappedOrder } = await load('nesting-panel-cut-order.js');
  const order = ['a', 'b', 'c'];
  const cases = [
    ['b', 'up', ['b', 'a', 'c']], ['b', 'down', ['a', 'c', 'b']], ['a', 'up', null], ['c', 'down', null], ['x', 'down', null],
  ];
  for (const [id, direction, want] of cases) assert.deepEqual(swappedOrder(order, id, direction), want, id + ' ' + direction);
  assert.deepEqual(order, ['a', 'b', 'c'], 'the order handed in stays as it was');
});

test('a project file over 64 MB is refused before any work and the file field is cleared', async () => {
  const { openProjectFile } = await load('nesting-panel-adding.js');
  const worked = [];
  const reports = [];
  const p = { long: async (...a) => worked.push(a), report: (e) => reports.push(e.message) };
  const input = { files: [{ size: 64 * 1024 * 1024 + 1 }], value: 'C:\\fakepath\\big.json' };
  await openProjectFile(p, input);
  assert.deepEqual(reports, ['排版工程文件超过 64 MB，无法导入']);
  assert.deepEqual(worked, []);
  assert.equal(input.value, '');
});
