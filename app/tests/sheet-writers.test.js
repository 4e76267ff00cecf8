// SheetGeometry, its SVG and the DXF writer through the page facade over the
// WebAssembly build: the exact texts users get.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadSheetFacades } = require('./helpers/sheet-facades.js');

const CUT = 'CUT';
const line = (x0, y0, x1, y1, layer = CUT) => ({ type: 'LINE', layer, points: [{ x: x0, y: y0 }, { x: x1, y: y1 }] });
const circle = (x, y, r, layer = CUT) => ({ type: 'CIRCLE', layer, points: [{ x, y }], x, y, r });
const rect = (x0, y0, x1, y1, layer = CUT) => ({
  type: 'POLYLINE', layer, closed: true,
  points: [{ x: x0, y: y0 }, { x: x1, y: y0 }, { x: x1, y: y1 }, { x: x0, y: y1 }],
});
const dxf = (...groups) => groups.map((g) => `${g}\r\n`).join('');
const HEAD = dxf(0, 'SECTION', 2, 'HEADER', 9, '$ACADVER', 1, 'AC1009', 9, '$INSUNITS', 70, 4, 0, 'ENDSEC', 0, 'SECTION', 2, 'ENTITIES');
const TAIL = dxf(0, 'ENDSEC', 0, 'EOF');
const one = (entities) => ({ placed: () => [{ id: 's', entities }] });

test('a CUT circle: one outer contour and the exact automatic SVG', async () => {
  const { paths } = await loadSheetFacades();
  const g = new paths.SheetGeometry({ entities: [circle(0, 0, 10)] });
  assert.ok(g instanceof paths.SheetGeometry);
  assert.equal(g.outerContour.length, 1);
  assert.equal(g.holes.length, 0);
  assert.equal(g.svg('auto'),
    '<?xml version="1.0" encoding="UTF-8"?><svg xmlns="http://www.w3.org/2000/svg" width="22mm" height="22mm" '
    + 'viewBox="-11 -11 22 22"><title>SheetGeometry mm 1:1</title><g transform="translate(0 0) scale(1 -1)" '
    + 'fill="none" stroke="black" stroke-width="0.2"><g data-layer="CUT"><path d="M 10 0 A 10 10 0 0 1 -10 0 '
    + 'M -10 0 A 10 10 0 0 1 10 0"/></g></g></svg>');
});

test('notes set after construction are drawn, and the profiles choose layers', async () => {
  const { paths } = await loadSheetFacades();
  const g = new paths.SheetGeometry({ entities: [rect(0, 0, 10, 5), line(0, 1, 10, 1, 'BEND'), line(0, 2, 10, 2, 'CENTER')] });
  g.annotations = [{ x: 1, y: 1, height: 2, text: 'R&D', angle: 0, anchor: 'start' }];
  const manual = g.svg();
  assert.match(manual, /<g data-layer="TEXT"><text transform="translate\(1 1\) rotate\(0\) scale\(1 -1\)"[^>]*>R&amp;D<\/text>/);
  assert.match(manual, /<g data-layer="BEND" stroke-dasharray="2 1">/);
  assert.match(g.svg('manual', { strokeWidth: 0.5 }), /<g data-layer="CENTER" stroke-dasharray="5 2.5">/);
  const auto = g.svg(new paths.DXFProfile('auto'));
  assert.doesNotMatch(auto, /CENTER|<text/);
  assert.deepEqual(g.layout('auto').placed()[0].entities.map((e) => e.layer), [CUT, 'BEND']);
  assert.throws(() => g.svg('auto', { strokeWidth: -1 }), { message: '图纸线宽必须为正数' });
  assert.throws(() => new paths.DXFProfile('cad'), { message: '未知制造导出模式' });
  assert.throws(() => new paths.SheetGeometry({ unit: 'cm' }), { message: 'SheetGeometry 只接受毫米单位，请先换算为 mm' });
});

test('DXF golden texts', async () => {
  const { paths } = await loadSheetFacades();
  const cases = [
    [[rect(0, 0, 2, 1)], {}, HEAD + dxf(
      0, 'LINE', 8, CUT, 10, 0, 20, 0, 30, 0, 11, 2, 21, 0, 31, 0,
      0, 'LINE', 8, CUT, 10, 2, 20, 0, 30, 0, 11, 2, 21, 1, 31, 0,
      0, 'LINE', 8, CUT, 10, 2, 20, 1, 30, 0, 11, 0, 21, 1, 31, 0,
      0, 'LINE', 8, CUT, 10, 0, 20, 1, 30, 0, 11, 0, 21, 0, 31, 0) + TAIL],
    [[circle(0, 0, 10)], {}, HEAD + dxf(
      0, 'ARC', 8, CUT, 10, 0, 20, 0, 30, 0, 40, 10, 50, 0, 51, 180,
      0, 'ARC', 8, CUT, 10, 0, 20, 0, 30, 0, 40, 10, 50, 180, 51, 0) + TAIL],
    [[{ ...circle(0, 0, 10), type: 'ARC', a0: 90, a1: 0, clockwise: true }], {}, HEAD + dxf(
      0, 'ARC', 8, CUT, 10, 0, 20, 0, 30, 0, 40, 10, 50, 0, 51, 90) + TAIL],
    [[circle(0.1 + 0.2, 0, 10)], { preserveSourceCircles: true },
      HEAD + dxf(0, 'CIRCLE', 8, CUT, 10, 0.3, 20, 0, 30, 0, 40, 10) + TAIL],
    [[circle(0.1 + 0.2, 0, 10)], { preserveSourceCircles: true, fullPrecision: true },
      HEAD + dxf(0, 'CIRCLE', 8, CUT, 10, '0.30000000000000004', 20, 0, 30, 0, 40, 10) + TAIL],
    [[{ ...circle(0, 0, 10), type: 'ARC', a0: 10.123456789, a1: -20.5, clockwise: false }], {}, HEAD + dxf(
      0, 'ARC', 8, CUT, 10, 0, 20, 0, 30, 0, 40, 10, 50, '10.12345679', 51, 339.5) + TAIL],
    [[line(0.001953125, -0.001953125, 1, 1)], {}, HEAD + dxf(
      0, 'LINE', 8, CUT, 10, '0.00195313', 20, '-0.00195312', 30, 0, 11, 1, 21, 1, 31, 0) + TAIL],
  ];
  for (const [entities, config, want] of cases) assert.equal(paths.layoutDxf(one(entities), config), want);
  assert.throws(() => paths.layoutDxf(one([line(0, 0, 1, 1, 'A\r\nB')])), { message: '图层名称无效' });
});

test('layouts reach the engine with their part lookup; a failing lookup is no set', async () => {
  const { paths } = await loadSheetFacades();
  const placed = [
    { id: 'a1', entities: [rect(0, 0, 10, 10)] },
    { id: 'b', entities: [rect(20, 0, 30, 10)] },
    { id: 'a2', entities: [rect(40, 0, 50, 10)] },
  ];
  const sets = { a1: 'A', a2: 'A', b: 'B' };
  const grouped = paths.orderedPaths({ placed: () => placed, part: (id) => ({ source: { componentInstanceId: sets[id] } }) });
  assert.deepEqual(grouped.map((p) => p.partId), ['a1', 'a2', 'b']);
  const failing = paths.orderedPaths({ placed: () => placed, part: () => { throw new Error('gone'); } });
  assert.deepEqual(failing.map((p) => p.partId), ['a1', 'b', 'a2']);
  assert.throws(() => paths.orderedPaths({ placed: () => placed }, { startCorner: 'centre' }), { message: '切割起点无效' });
  assert.throws(() => paths.cuttingPaths({ placed: () => placed }, { commonEdge: true, commonEdgeTolerance: 0 }), { message: '共边容差必须为正数' });
  assert.deepEqual(paths.lineOverlap({ start: { x: 0, y: 0 }, end: { x: 10, y: 0 } }, { start: { x: 5, y: 0 }, end: { x: 20, y: 0 } }), [0.5, 1]);
});
