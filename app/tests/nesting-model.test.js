// Snapshots are JSON copies in the stored key order; requests and set
// statuses read the live layout the session works on.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNestingFacades, rectDxf } = require('./helpers/nesting-facades.js');

function input(dxf, extra) {
  return Object.assign({
    id: 'snap-1', componentKey: 'tee', label: '三通', material: 'galvanized', thickness: 1,
    pieces: [{ id: 'side', label: '侧板', dxf, perComponent: 2 }],
  }, extra);
}

test('createSnapshot copies the parameters as JSON and keeps their order', async () => {
  const { model, mf } = await loadNestingFacades();
  const params = { z: 1, a: [1, NaN], f: () => 1, when: undefined, nested: { b: 2 } };
  const snap = model.createSnapshot(input(rectDxf(mf, 10, 10), { parameters: params }));
  assert.deepEqual(Object.keys(snap), ['schemaVersion', 'id', 'componentKey', 'shapeMode', 'label', 'material',
    'thickness', 'inputUnit', 'parameters', 'calculationVersion', 'kind', 'pieces']);
  assert.equal(JSON.stringify(snap.parameters), '{"z":1,"a":[1,null],"nested":{"b":2}}');
  params.nested.b = 3;
  assert.equal(snap.parameters.nested.b, 2);
  assert.equal(snap.shapeMode, null);
  assert.equal(snap.inputUnit, 'mm');
  assert.equal(snap.calculationVersion, '');
  assert.deepEqual(snap.pieces.map((p) => [p.id, p.label, p.perComponent]), [['side', '侧板', 2]]);

  const item = { id: 'snap-1', snapshot: JSON.parse(JSON.stringify(snap)) };
  assert.deepEqual(model.snapshotOf(item), snap);
});

test('createSnapshot and the item readers refuse with their sentences', async () => {
  const { model, mf } = await loadNestingFacades();
  const dxf = rectDxf(mf, 10, 10);
  const cases = [
    [{ thickness: NaN }, '板厚无效'],
    [{ thickness: 0 }, '板厚无效'],
    [{ parameters: [1] }, '构件参数无效'],
    [{ parameters: null }, '构件参数无效'],
    [{ parameters: () => 1 }, '构件参数无效'],
    [{ inputUnit: 'in' }, '构件输入单位无效'],
    [{ label: '  ' }, '构件快照身份不完整'],
    [{ pieces: [] }, '构件缺少下料图形'],
    [{ pieces: [{ id: 'a', dxf, perComponent: Infinity }] }, '每套下料片数量无效'],
  ];
  for (const [extra, message] of cases) {
    assert.throws(() => model.createSnapshot(input(dxf, extra)), { message }, JSON.stringify(extra));
  }
  const snap = model.createSnapshot(input(dxf));
  assert.throws(() => model.snapshotOf({ snapshot: snap }), { message: '工作组构件无效' });
  assert.throws(() => model.snapshotOf({ id: 'other', snapshot: snap }), { message: '不支持的构件快照格式' });
  assert.throws(() => model.requiredSetsOf({ id: 'snap-1', requiredSets: NaN }), { message: '计划生产套数须为 1 至 9999' });
  assert.equal(model.requiredSetsOf({ id: 'snap-1' }), null);
  assert.equal(model.maxSetsPerAdd({ id: 'snap-1', snapshot: snap }), 50);
});

test('requests number the pieces of each set and use the page\'s ids', async () => {
  const { model, mf } = await loadNestingFacades();
  const snap = model.createSnapshot(input(rectDxf(mf, 10, 10)));
  let n = 0;
  const requests = model.instanceRequests(snap, 3, { groupId: 'g', newId: () => `id-${++n}` });
  assert.equal(requests.length, 6);
  assert.deepEqual(requests.map((r) => [r.source.componentInstanceId, r.source.pieceOrdinal]),
    [['id-1', 1], ['id-1', 2], ['id-2', 1], ['id-2', 2], ['id-3', 1], ['id-3', 2]]);
  assert.equal(requests[0].label, '三通 · 侧板');
  assert.equal(requests[0].source.workgroupId, 'g');
  assert.throws(() => model.instanceRequests(snap, 51), { message: '每次添加数量须为 1 至 50 套' });
  assert.throws(() => model.instanceRequests(snap, 1.5), { message: '每次添加数量须为 1 至 50 套' });
});

test('set statuses, progress and the material review read the live layout', async (t) => {
  const { model, mf, sessions } = await loadNestingFacades();
  const layout = new mf.NestingLayout({ width: 130, height: 100 });
  t.after(() => layout.free());
  const session = sessions.create({
    layout, session: {}, sourceTag: 'current-project', model,
    repository: { writeDraft: () => {}, readDraft: () => null },
  });
  const snap = model.createSnapshot(input(rectDxf(mf, 60, 40)));
  const item = { id: 'snap-1', requiredSets: 10, snapshot: snap };
  session.act('add-component', { snapshot: snap, quantity: 3, groupId: 'g1', nestOptions: { rotations: [0] } });
  assert.equal(layout.componentInstances.length, 3);

  const summary = model.productionSummary(layout);
  assert.equal(summary.complete + summary.waiting + summary.incomplete, 3);
  assert.ok(summary.waiting >= 1, 'a 130 × 100 sheet cannot hold six 60 × 40 pieces');
  assert.deepEqual(model.productionSummary({ parts: layout.parts, tray: layout.tray,
    componentInstances: layout.componentInstances }), summary);

  const progress = model.workgroupProgress(layout, 'g1', item);
  assert.equal(progress.planned, 10);
  assert.equal(progress.added, 3);
  assert.equal(progress.remaining, 7);
  assert.equal(model.workgroupProgress(layout, 'other', item).added, 0);

  const review = model.manufacturingMaterialReview(layout, { material: 'galvanized', thickness: 1 });
  assert.deepEqual(review, { mismatch: [], unknown: [] });
  const thicker = model.manufacturingMaterialReview(layout, { material: 'galvanized', thickness: 1.2 });
  assert.deepEqual(thicker.mismatch, layout.parts.map((p) => p.id));
});
