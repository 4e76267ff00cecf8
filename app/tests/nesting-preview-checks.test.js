// The preview's checks of a layout made by the engine in one call
// ("nesting.previewChecks") read the same as those the nesting worker made
// through the boundary, call by call: compensated paths of the placed parts,
// the overlap report, path lengths, the common edges' saving, utilization.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');
const { modulesOverEngine } = require('./helpers/page-modules.js');

const rect = (x, y, w, h) => ({
  type: 'POLYLINE', layer: 'CUT', closed: true, bulges: [0, 0, 0, 0],
  points: [{ x, y }, { x: x + w, y }, { x: x + w, y: y + h }, { x, y: y + h }],
});
const circle = (x, y, r) => ({ type: 'CIRCLE', layer: 'CUT', x, y, r });
const line = (x0, y0, x1, y1, layer = 'CUT') => ({ type: 'LINE', layer, points: [{ x: x0, y: y0 }, { x: x1, y: y1 }] });

async function load() {
  const engine = await loadEngine();
  const m = await modulesOverEngine(['manufacturing/sheet-manufacturing.js', 'manufacturing/manufacturing-machine.js',
    'workspace/nesting-drawing.js']);
  return { engine, mf: m.SheetManufacturing, machine: m.SheetMachinePaths, shownPaths: m.shownPaths };
}

// The checks as the worker made them before, one boundary call at a time.
function checksCallByCall({ engine, machine, shownPaths }, handle) {
  const state = engine.call('nesting.state', { handle });
  const placed = engine.call('nesting.placed', { handle });
  if (placed.length === 0) return null;
  const view = {
    placed: () => placed, part: (id) => state.parts.find((p) => p.id === id),
    stock: state.stock, commonEdge: state.commonEdge, cutOrder: state.cutOrder, machine: state.machine,
  };
  const config = Object.assign({}, state.machine || {}, { commonEdge: state.commonEdge === true });
  if (Array.isArray(state.cutOrder)) config.cutOrder = state.cutOrder.slice();
  const cutOnly = (paths) => paths.filter((p) => p.layer === 'CUT');
  const lengthsOf = (paths) => engine.call('sheet.pathLengths', { paths });
  const out = { paths: [], error: null, overlap: { report: [], error: null }, lengths: [], saving: null };
  let paths = [];
  try {
    paths = cutOnly(machine.compensatedPaths(view, config));
  } catch (e) {
    out.error = e.message;
  }
  try {
    out.overlap.report = engine.call('nesting.overlapReport', { paths, options: { allowSharedEdges: view.commonEdge === true } });
  } catch (e) {
    out.overlap.error = e.message;
  }
  out.lengths = lengthsOf(paths);
  if (view.commonEdge === true) {
    const total = (list) => lengthsOf(list).reduce((n, l) => n + l, 0);
    out.saving = total(cutOnly(machine.compensatedPaths(view, Object.assign({}, config, { commonEdge: false })))) - total(paths);
  }
  out.paths = shownPaths(paths, view.machine);
  out.utilization = engine.call('nesting.utilization', { handle });
  return JSON.parse(JSON.stringify(out));
}

const CASES = [
  {
    name: 'moved, turned and mirrored parts, one overlapping another, with a hole and an open cut',
    parts: [[rect(0, 0, 100, 60), circle(30, 30, 10)], [rect(0, 0, 80, 40)], [rect(0, 0, 50, 50), line(5, 5, 45, 5)],
      [line(0, 0, 40, 0), line(40, 0, 40, 30), line(0, 0, 0, 30, 'BEND')]],
    edit: (l) => { l.move('part-2', 10, 10); l.rotate('part-3', 30); l.mirror('part-3', 'x'); l.move('part-3', 300, 200); l.move('part-4', 500, 500); },
  },
  {
    name: 'common edges on two touching parts, a manual cut order',
    parts: [[rect(0, 0, 100, 50)], [rect(0, 0, 100, 50)], [circle(0, 0, 20)]],
    edit: (l) => { l.move('part-2', 100, 0); l.move('part-3', 400, 400); l.commonEdge = true; l.setCutOrder(['part-3', 'part-1', 'part-2']); },
  },
  {
    name: 'a part past the sheet\'s edge',
    parts: [[rect(0, 0, 100, 60)], [rect(0, 0, 2000, 50)]],
    edit: (l) => { l.move('part-2', 0, 200); },
  },
];

test('the engine\'s checks of a layout read as the worker\'s call-by-call checks', async (t) => {
  const f = await load();
  for (const c of CASES) {
    await t.test(c.name, () => {
      const layout = new f.mf.NestingLayout({ width: 1500, height: 3000 });
      try {
        for (const entities of c.parts) f.engine.call('nesting.addEntities', { handle: layout.handle, entities });
        c.edit(layout);
        const made = f.engine.callText('nesting.previewChecks', { handle: layout.handle });
        assert.equal(typeof made, 'string');
        const checks = JSON.parse(made);
        assert.deepEqual(checks, checksCallByCall(f, layout.handle));
        assert.ok(checks.paths.length >= c.parts.length);
      } finally {
        layout.free();
      }
    });
  }
});

test('an empty sheet has no checks, and a drawn kerf is left to the caller', async () => {
  const f = await load();
  const layout = new f.mf.NestingLayout({ width: 1500, height: 3000 });
  try {
    assert.equal(f.engine.callText('nesting.previewChecks', { handle: layout.handle }), 'null');
    f.engine.call('nesting.addEntities', { handle: layout.handle, entities: [rect(0, 0, 100, 60)] });
    layout.machine = { kerf: 1.5 };
    assert.equal(f.engine.callText('nesting.previewChecks', { handle: layout.handle }), null);
    layout.machine = { kerf: 0 };
    assert.deepEqual(JSON.parse(f.engine.callText('nesting.previewChecks', { handle: layout.handle })), checksCallByCall(f, layout.handle));
  } finally {
    layout.free();
  }
});
