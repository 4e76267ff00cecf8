// The drawing adapter through its page facade over the WebAssembly build.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { loadSheetFacades } = require('./helpers/sheet-facades.js');
const { modulesOverEngine } = require('./helpers/page-modules.js');
const { CLI } = require('./helpers/engine-loader.js');

const rect = (w, h) => ({ l: 'cut', c: true, p: [[0, 0], [w, 0], [w, h], [0, h]] });

test('the layer table is the engine\'s', async () => {
  const { engine, adapter } = await loadSheetFacades();
  assert.deepEqual(adapter.layers, engine.call('sheet.layers', {}));
  assert.equal((await modulesOverEngine(['figures/drawing-adapter.js'])).LYRS, adapter.layers);
});

test('records become millimetre geometry, y mirrored once', async () => {
  const { paths, adapter } = await loadSheetFacades();
  const g = adapter.toSheet({ geo: [rect(100, 200)], annotations: [{ x: 12.5, y: -3, height: 1, text: 'A', anchor: 'middle', angle: 30 }] }, 10);
  assert.ok(g instanceof paths.SheetGeometry);
  assert.deepEqual(g.entities[0].points.map((p) => p.y + 0), [0, 0, -2000, -2000]);
  assert.deepEqual([g.annotations[0].x, g.annotations[0].y, g.annotations[0].angle], [125, 30, -30]);
  assert.equal(g.outerContour.length, 1);
  assert.throws(() => adapter.toSheet({ geo: [] }, 0), { message: '图纸比例必须为正数' });
  assert.throws(() => adapter.toSheet({ geo: [rect(2e6, 1)] }, 10), { message: '几何坐标超出有效范围' });
});

test('output selection, merging and composing', async () => {
  const { adapter } = await loadSheetFacades();
  const out = { cutGeo: [rect(10, 10)] };
  assert.equal(adapter.fromOutput({ ...out, err: ['t', 'm'] }, 1), null);
  assert.equal(adapter.fromOutput(out, 1, null, { automatic: true }), null);
  assert.equal(adapter.fromOutput(out, 1, null, { automatic: true, nestCutOnly: true }).entities.length, 1);
  const figure = { geo: [rect(1, 1), { l: 'bend', c: false, p: [[0, 0], [1, 1]] }], annotations: [] };
  const direct = adapter.toSheet({ geo: [rect(5, 5), rect(1, 1)] }, 1);
  assert.equal(adapter.composeFigure(figure, 1, direct, 1e6), figure);
  assert.deepEqual(figure.geometry.entities.map((e) => e.layer), ['CUT', 'CUT', 'BEND']);
  assert.equal(adapter.composeFigure({ geo: [{ l: 'cut', c: false, p: [[0, 0], [2e6, 0]] }] }, 1, null, 1e6), null);
  const { cutWidth } = adapter.profileResult({ prof: { pos: [0, 10, 20], idx: [0, 1, 2], hi: [5, 6, 7] }, seam: 2 });
  assert.equal(cutWidth, 24);
});

test('the command line orders the paths of a layout file', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sheet-paths-'));
  const file = path.join(dir, 'layout.json');
  const line = (x0, y0, x1, y1) => ({ type: 'LINE', layer: 'CUT', points: [{ x: x0, y: y0 }, { x: x1, y: y1 }] });
  fs.writeFileSync(file, JSON.stringify({
    placed: [{ id: 'p', entities: [line(10, 10, 10, 0), line(0, 10, 0, 0), line(10, 10, 0, 10), line(0, 0, 10, 0)] }],
    config: { startCorner: 'bottom-left' },
  }));
  const answer = JSON.parse(execFileSync(CLI, ['paths', file], { encoding: 'utf8' }));
  assert.equal(answer.ok, true);
  assert.equal(answer.value.length, 1);
  assert.equal(answer.value[0].closed, true);
  assert.equal(answer.value[0].area, 100);
  fs.rmSync(dir, { recursive: true, force: true });
});
