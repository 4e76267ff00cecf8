'use strict';
// The automatic-mode exporters as the page calls them, over the WebAssembly
// build: device programs and drawings, read back by LinuxCNC and ezdxf.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const { machinePage } = require('./helpers/machine-page.js');
const { callNative } = require('./helpers/engine-loader.js');
const { RS274, rs274, feedEnds } = require('./helpers/machine-rs274.js');
const { createWorkflows } = require('../manufacturing/workflows.js');

const PYTHON = '/usr/bin/python3';
const CORNERS = ['bottom-left', 'bottom-right', 'top-left', 'top-right'];

const pt = (x, y) => ({ x, y });
const rect = (x, y, w, h, layer = 'CUT') => ({ type: 'POLYLINE', layer, closed: true, points: [pt(x, y), pt(x + w, y), pt(x + w, y + h), pt(x, y + h)] });
const circle = (x, y, r) => ({ type: 'CIRCLE', layer: 'CUT', points: [pt(x, y)], x, y, r });
const bend = (x0, y0, x1, y1) => ({ type: 'LINE', layer: 'BEND', points: [pt(x0, y0), pt(x1, y1)] });
const moved = (e, dx, dy) => Object.assign({}, e, {
  points: e.points.map((p) => pt(p.x + dx, p.y + dy)),
  ...(e.x !== undefined ? { x: e.x + dx, y: e.y + dy } : {}),
});

// A page layout as the nesting workspace holds one: placed parts without
// their sources, which the part lookup answers.
function pageLayout(parts, extra = {}) {
  return Object.assign({
    stock: { width: 600, height: 400 },
    commonEdge: false,
    cutOrder: null,
    placed: () => parts.map((p) => ({ id: p.id, entities: p.entities })),
    part: (id) => parts.find((p) => p.id === id) || null,
  }, extra);
}

// A plate with a round hole and a bend line, and a small square beside it.
function plates(dx = 0, dy = 0) {
  return pageLayout([
    { id: 'plate', entities: [rect(20, 20, 160, 100), circle(60, 70, 15), bend(100, 20, 100, 120)].map((e) => moved(e, dx, dy)) },
    { id: 'tab', entities: [rect(220, 20, 60, 60)].map((e) => moved(e, dx, dy)) },
  ]);
}

function machineOf(post, extra = {}) {
  const cfg = { machineType: post.split('-')[0], postprocessor: post, ...extra };
  if (post === 'plasma-hypertherm') cfg.arcCenterMode = 'relative';
  if (post === 'laser-generic') Object.assign(cfg, { power: 800, powerMaximum: 1000 });
  return cfg;
}

// The entities ezdxf reads from a DXF text: [type, layer] each, and its audit.
function readDxf(text) {
  const script = 'import io,json,sys,ezdxf\n'
    + 'doc=ezdxf.read(io.StringIO(sys.stdin.read(),newline=None))\n'
    + 'a=doc.audit()\n'
    + 'print(json.dumps({"errors":len(a.errors),"entities":[[e.dxftype(),e.dxf.layer] for e in doc.modelspace()]}))';
  return JSON.parse(execFileSync(PYTHON, ['-c', script], { input: text, encoding: 'utf8' }));
}

const M = (page) => page.SheetMachinePaths;

test('the machine members join the manufacturing object through its prototype', async () => {
  const page = await machinePage();
  const mf = page.SheetManufacturing;
  assert.ok(Object.isFrozen(mf));
  for (const name of ['compensatedPaths', 'machinePaths', 'pathBounds', 'cleanCutPaths', 'MachineConfig',
    'ManualWorkflow', 'AutoWorkflow', 'ManualExporter', 'AutoExporter', 'LaserExporter', 'PlasmaExporter']) {
    assert.ok(mf[name], name);
    assert.ok(!Object.hasOwn(mf, name) && Object.hasOwn(Object.getPrototypeOf(mf), name), name);
  }
  assert.equal(mf.AutoExporter, mf.AutoWorkflow);
  assert.equal(mf.ManualExporter, page.SheetManualWorkflow);
  assert.equal(mf.MachineConfig, page.SheetMachineConfig);
  assert.ok(Object.isFrozen(mf.AutoWorkflow));
  assert.equal(mf.AutoWorkflow.mode, 'AUTO');
});

test('load order: each missing module is named', async () => {
  assert.throws(() => createWorkflows({}), { message: '请先加载排版几何模块' });
  const page = await machinePage();
  const deps = { engine: page.Engine, machinePaths: page.SheetMachinePaths, paths: page.SheetPathGeometry };
  assert.throws(() => createWorkflows(deps), { message: '请先加载设备配置模块' });
  deps.MachineConfig = page.SheetMachineConfig;
  assert.throws(() => createWorkflows(deps), { message: '请先加载手工加工工作流' });
  const w = createWorkflows({ ...deps, manual: page.SheetManualWorkflow, postprocessorsLoaded: () => false });
  assert.throws(() => w.AutoWorkflow.export(plates()), { message: '设备后处理模块未加载' });
  assert.throws(() => w.PlasmaExporter.export(plates()), { message: '设备后处理模块未加载' });
  assert.throws(() => w.AutoWorkflow.machineProgram(plates()), { message: '设备后处理模块未加载' });
  // The net-contour drawing is no program and needs no post-processor.
  const cyp = w.AutoWorkflow.export(plates(), { machineType: 'laser', postprocessor: 'laser-cypcut' });
  assert.equal(cyp.extension, 'dxf');
});

test('device exports: the net-contour drawing, a program with its extension, and the refusals', { skip: !fs.existsSync(PYTHON) }, async () => {
  const { AutoWorkflow: auto } = manufacturingOf(await machinePage());
  const cyp = auto.export(plates(), { machineType: 'laser', postprocessor: 'laser-cypcut', kerf: 0 });
  assert.deepEqual([cyp.extension, cyp.mime], ['dxf', 'application/dxf']);
  const read = readDxf(cyp.text);
  assert.equal(read.errors, 0);
  assert.ok(read.entities.length > 0);
  assert.deepEqual([...new Set(read.entities.map(([, layer]) => layer))], ['CUT'], 'net contours only: no bend lines');
  assert.ok(read.entities.every(([type]) => type !== 'TEXT' && type !== 'MTEXT'));

  const nc = auto.export(plates(), { fileExtension: 'nc' });
  assert.deepEqual([nc.extension, nc.mime], ['nc', 'text/plain']);
  assert.match(nc.text, /^G21\r\nG90\r\nG17\r\nM5\r\n\(PATH 1\)\r\n/);

  const refusals = [
    [{ machineType: 'laser', postprocessor: 'laser-cypcut', kerf: 0.2 }, 'CypCut DXF 为净轮廓；请将 App 割缝设为 0，并在 CypCut 中设置割缝补偿'],
    [{ machineType: 'laser', postprocessor: 'plasma-generic' }, '设备类型与后处理不一致'],
    [{ kerf: NaN }, '割缝必须为非负数'],
    [null, '设备配置必须为对象'],
    [{ kerf: 1.5, commonEdge: true }, '非零割缝暂不能与共边同时使用，请关闭共边'],
    [{ machineType: 'laser' }, '激光输出须填写控制器功率上限及有效S功率值'],
  ];
  for (const [cfg, message] of refusals) assert.throws(() => auto.export(plates(), cfg), { message }, JSON.stringify(cfg));
  const notLayouts = [null, undefined, 42, 'text', {}, { placed: 'no' }, pageLayout([])];
  for (const source of notLayouts) {
    assert.throws(() => auto.export(source), { message: '设备导出需要SheetGeometry或排版工程' }, String(source));
    assert.throws(() => auto.dxf(source), { message: '设备导出需要SheetGeometry或排版工程' }, String(source));
  }
});

// The page's manufacturing object, once a page has one.
function manufacturingOf(page) {
  return page.SheetManufacturing;
}

test('the origin follows the cut paths: moving every part 50 mm changes no byte', async () => {
  const { AutoWorkflow: auto } = manufacturingOf(await machinePage());
  for (const corner of CORNERS) {
    for (const post of ['plasma-generic', 'plasma-cam-std', 'laser-generic']) {
      const cfg = machineOf(post, { startCorner: corner });
      assert.equal(auto.export(plates(50, 50), cfg).text, auto.export(plates(), cfg).text, `${post} ${corner}`);
    }
  }
});

test('a component drawing keeps CUT and BEND and no notes; with common edge the layout is checked first', { skip: !fs.existsSync(PYTHON) }, async () => {
  const page = await machinePage();
  const { AutoWorkflow: auto } = manufacturingOf(page);
  const geometry = auto.geometry({
    entities: [rect(0, 0, 120, 80), circle(30, 40, 10), bend(60, 0, 60, 80), rect(90, 10, 10, 10, 'MARK')],
    annotations: [{ text: 'A-1', x: 10, y: 10, height: 5 }],
  });
  assert.ok(geometry instanceof page.SheetPathGeometry.SheetGeometry);
  const read = readDxf(auto.dxf(geometry));
  assert.equal(read.errors, 0);
  assert.deepEqual([...new Set(read.entities.map(([, layer]) => layer))].sort(), ['BEND', 'CUT']);
  assert.ok(read.entities.every(([type]) => type !== 'TEXT' && type !== 'MTEXT'));
  // The same drawing the path module writes of the automatic profile, so a
  // panel that switches to this exporter writes the same file.
  assert.equal(auto.dxf(geometry), page.SheetPathGeometry.layoutDxf(geometry.layout('auto'), {}));

  const overlapping = pageLayout([
    { id: 'a', entities: [rect(10, 10, 60, 40)] },
    { id: 'b', entities: [rect(40, 20, 60, 40)] },
  ]);
  assert.ok(auto.dxf(overlapping).includes('CUT'));
  assert.throws(() => auto.dxf(overlapping, { commonEdge: true }), /^Error: 零件实体重叠：/);
});

// The part each "(PATH n)" starts on, by its 50 mm slot along the row.
function slotsInOrder(text) {
  const lines = text.split('\r\n');
  const slots = [];
  lines.forEach((l, i) => {
    if (!l.startsWith('(PATH ')) return;
    const x = Number(/^G0 X(-?[\d.]+)/.exec(lines[i + 1])[1]);
    slots.push(Math.floor((x + 5) / 50));
  });
  return slots;
}

test('two interleaved sets are cut set by set, through the layout\'s part lookup', async () => {
  const { AutoWorkflow: auto } = manufacturingOf(await machinePage());
  const parts = ['a1', 'b1', 'a2', 'b2'].map((id, i) => ({
    id,
    entities: [rect(10 + 50 * i, 10, 40, 40)],
    source: { componentInstanceId: id[0], cutPieceId: 'p' },
  }));
  const cfg = { startCorner: 'bottom-left' };
  assert.deepEqual(slotsInOrder(auto.export(pageLayout(parts), cfg).text), [0, 2, 1, 3]);
  // Loose parts are cut by position alone.
  const loose = pageLayout(parts.map(({ id, entities }) => ({ id, entities })));
  assert.deepEqual(slotsInOrder(auto.export(loose, cfg).text), [0, 1, 2, 3]);
  // A manual order wins over the sets.
  const manual = pageLayout(parts, { cutOrder: ['b2', 'a1', 'b1', 'a2'] });
  assert.deepEqual(slotsInOrder(auto.export(manual, cfg).text), [3, 0, 1, 2]);
});

test('the laser and plasma exporters each write their own machine type', async () => {
  const mf = manufacturingOf(await machinePage());
  const power = { power: 800, powerMaximum: 1000 };
  const laser = mf.LaserExporter.export(plates(), power);
  assert.ok(laser.includes('\r\nM3 S800\r\n'));
  assert.equal(laser, mf.AutoWorkflow.export(plates(), { machineType: 'laser', ...power }).text);
  assert.equal(mf.PlasmaExporter.export(plates()), mf.AutoWorkflow.export(plates()).text);
  assert.equal(mf.PlasmaExporter.export(plates()), mf.AutoWorkflow.machineProgram(plates(), {}));
  const cyp = mf.LaserExporter.export(plates(), { postprocessor: 'laser-cypcut' });
  assert.ok(cyp.includes('CUT') && !cyp.includes('BEND'));
  assert.throws(() => mf.PlasmaExporter.export(plates(), { postprocessor: 'laser-generic', ...power }), { message: '设备类型与后处理配置不一致' });
  assert.throws(() => mf.LaserExporter.export(plates(), { postprocessor: 'plasma-generic', ...power }), { message: '设备类型与后处理配置不一致' });
  assert.throws(() => mf.LaserExporter.export(plates(), { postprocessor: 'laser-cypcut', kerf: 0.2 }),
    { message: 'CypCut DXF 为净轮廓；请将 App 割缝设为 0，并在 CypCut 中设置割缝补偿' });
});

const POSTS = ['plasma-generic', 'plasma-fangling-f2100', 'plasma-qtplasmac', 'plasma-hypertherm', 'laser-generic'];

test('every exported program runs in LinuxCNC within the box of its machine paths, the same in both builds', { skip: !fs.existsSync(RS274) }, async () => {
  const page = await machinePage();
  const mf = manufacturingOf(page);
  const layout = plates();
  const plain = M(page).layoutData(layout);
  POSTS.forEach((post, i) => {
    for (const kerf of [0, 1.5]) {
      const cfg = machineOf(post, { kerf, startCorner: CORNERS[(i + (kerf ? 2 : 0)) % 4] });
      const name = `${post} kerf ${kerf} ${cfg.startCorner}`;
      const { text } = mf.AutoExporter.export(layout, cfg);
      assert.equal(callNative('machine.export', { layout: plain, config: cfg }).text, text, `${name}: native`);
      const { status, out, stderr } = rs274(text);
      assert.equal(status, 0, `${name}: ${stderr}`);
      const box = mf.pathBounds(mf.machinePaths(layout, cfg));
      const ends = feedEnds(out);
      assert.ok(ends.length > 0, name);
      for (const e of ends) {
        assert.ok(e.x >= -0.001 && e.x <= box.width + 0.001 && e.y >= -0.001 && e.y <= box.height + 0.001, `${name}: ${e.x},${e.y}`);
      }
      assert.ok(ends.some((e) => Math.abs(e.x) <= 0.001) && ends.some((e) => Math.abs(e.y) <= 0.001), `${name}: reaches both axes`);
    }
  });
});

test('the machine-path members take page layouts', async () => {
  const mf = manufacturingOf(await machinePage());
  const paths = mf.compensatedPaths(plates(), { kerf: 2 });
  const hole = paths.find((p) => p.segments.every((s) => s.center));
  const s = hole.segments[0];
  assert.ok(Math.abs(Math.hypot(s.start.x - s.center.x, s.start.y - s.center.y) - 14) < 1e-9, 'the hole shrinks by half the kerf');
  const box = mf.pathBounds(mf.machinePaths(plates(), { kerf: 2 }));
  [box.minX, box.minY, box.maxX, box.maxY].forEach((v, i) => assert.ok(Math.abs(v - [19, 19, 281, 121][i]) < 1e-9, `${i}: ${v}`));
  assert.deepEqual(mf.cleanCutPaths([{ partId: 'a', layer: 'CUT', closed: true, segments: [
    { start: pt(0, 0), end: pt(10, 0) }, { start: pt(10, 0), end: pt(10, 0.001) }, { start: pt(10, 0.001), end: pt(0, 0) }] }])
    .map((p) => [p.segments.length, p.closed]), [[1, false], [1, false]]);
  assert.throws(() => mf.machinePaths(plates(), { kerf: Infinity }), { message: '割缝必须为非负毫米数值' });
});
