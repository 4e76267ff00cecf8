'use strict';
// The panel's action dispatcher and deliveries driven with a fake of the
// panel state: refusals land in the status line and a toast, never as a throw.
const test = require('node:test');
const assert = require('node:assert/strict');

const load = (name) => import('../workspace/' + name);

function fakeCtx(more) {
  const calls = [];
  const parts = [{ id: 'A', transform: { angle: 30 } }, { id: 'B', transform: { angle: 0 } }];
  const ctx = Object.assign({
    layout: { parts, tray: [], part: (id) => parts.find((q) => q.id === id), stock: { width: 100, height: 100 } },
    state: { history: [] }, selected: 'A', picked: new Set(),
    getSelected: () => ctx.selected, select: (id) => { ctx.selected = id; },
    clearAlert: () => {}, isBusy: () => false, render: () => {}, syncFields: () => {}, nestGap: () => 0,
    report: (e) => calls.push(['report', e.message]), toast: (m, e) => calls.push(['toast', m, e]),
    switchNestLayer: (id) => calls.push(['layer', id]),
    session: { act: (type, args) => { calls.push(['act', type, args]); return type === 'delete-component' ? 3 : undefined; } },
  }, more);
  return { ctx, calls };
}

test('layout actions by name: what they ask of the session and what they say', async () => {
  const { createActions } = await load('nesting-actions.js');
  const cases = [
    ['r90', 'A', [['act', 'rotate', { id: 'A', angle: 120 }]]],
    ['r-45', 'B', [['act', 'rotate', { id: 'B', angle: -45 }]]],
    ['mx', 'A', [['act', 'mirror', { id: 'A', axis: 'x' }]]],
    ['delete-component', 'B', [['act', 'delete-component', { id: 'B' }], ['toast', '已删除整套构件，共 3 片', undefined]]],
    ['delete-selected', null, [['report', '请先点选板上的构件'], ['toast', '请先点选板上的构件', 1]]],
    ['share-edges', 'A', [['report', '请先在板材上框选至少两个零件（打开上面的「框选共边」）'],
      ['toast', '请先在板材上框选至少两个零件（打开上面的「框选共边」）', 1]]],
    ['spin', 'A', [['report', '未知排版操作：spin'], ['toast', '未知排版操作：spin', 1]]],
    ['toString', 'A', [['report', '未知排版操作：toString'], ['toast', '未知排版操作：toString', 1]]],
    ['layer-tools', 'A', [['layer', 'tools']]],
  ];
  for (const [action, selected, want] of cases) {
    const { ctx, calls } = fakeCtx({ selected });
    await createActions(ctx).performNestingAction(action);
    assert.deepEqual(calls, want, action);
  }
  const { ctx, calls } = fakeCtx({ isBusy: () => true });
  await createActions(ctx).performNestingAction('delete-selected');
  assert.deepEqual(calls, [], 'nothing runs while long work does');
});

test('a delivery refuses parts outside the sheet and an empty sheet before asking anything', async () => {
  const { sheetChecks } = await load('nesting-deliveries.js');
  const layout = (boxes) => ({
    parts: boxes.map((b, i) => ({ id: 'P' + i })), stock: { width: 100, height: 50 },
    outlines: () => boxes.map((bounds, i) => ({ id: 'P' + i, bounds })),
  });
  const inside = { minX: 0, minY: 0, maxX: 100, maxY: 50 };
  const out = { minX: 90, minY: 0, maxX: 101, maxY: 10 };
  assert.equal(sheetChecks(layout([inside])).length, 1);
  assert.throws(() => sheetChecks(layout([inside, out])), /^Error: 有 1 件超出板材边界（P1）：请重新自动排版或调整板材规格，再导出$/);
  assert.throws(() => sheetChecks(layout([])), /^Error: 没有可导出的零件$/);
});

test('the nesting report reads whole from a partial or odd engine answer', async () => {
  const { autoReport } = await load('nesting-layout-actions.js');
  const cases = [
    [{}, 0, /^已排 0 件，利用率 0\.0%$/, false],
    [{ placed: 4, utilization: { ratio: 0.8123 }, unplaced: ['x'] }, 2, /^已排 4 件，利用率 81\.2%；放不下 1 件/, true],
    [{ placed: 2, utilization: { ratio: NaN }, setsSplit: 1, setRanges: 3, oversize: [{ page: 2, width: 1600 }] }, 0, /整套按板宽减页成 3 段/, false],
  ];
  for (const [result, approx, toast, information] of cases) {
    const r = autoReport(result, approx);
    assert.match(r.toast, toast);
    assert.equal(r.information, information);
    for (const text of [r.toast, r.status]) assert.doesNotMatch(text, /undefined|NaN/);
  }
  assert.match(autoReport({ placed: 1, oversize: [{ page: 2, width: 1600 }] }, 0).status, /第 2 页宽 1600\.0mm 单页就超过板宽/);
  assert.match(autoReport({ placed: 3, unplaced: [] }, 2).status, /其中 2 件按包围盒估算/);
});
