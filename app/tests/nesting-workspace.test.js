'use strict';
// The nesting workspace's page rules that need no engine: the sheet-edge
// tolerance, whole-set strips, start corners, and the settings fields read
// into a configuration source and shown or hidden by post-processor and kerf.
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');

const load = (name) => import('../workspace/' + name);
const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

test('a part passes the sheet edge only beyond 0.001 mm', async () => {
  const { outsideSheet } = await load('nesting-view.js');
  const stock = { width: 100, height: 50 };
  const box = (minX, minY, maxX, maxY) => ({ minX, minY, maxX, maxY });
  const cases = [
    [box(0, 0, 100, 50), false],
    [box(-0.0009, 0, 10, 10), false],
    [box(-0.0011, 0, 10, 10), true],
    [box(0, 0, 100.0009, 10), false],
    [box(0, 0, 100.0011, 10), true],
    [box(0, -0.0011, 10, 10), true],
    [box(0, 0, 10, 50.0011), true],
    [box(200, 0, 210, 10), true],
  ];
  for (const [b, outside] of cases) assert.equal(outsideSheet(b, stock), outside, JSON.stringify(b));
});

test('whole-set strips against a 1500 × 3000 mm sheet', async () => {
  const { stripLine } = await load('nesting-view.js');
  const stock = { width: 1500, height: 3000 };
  const label = '整套（第 1 边页 至 第 4 页）';
  assert.match(stripLine(label, 1550, stock, esc), /超过预留板宽 1500 mm，需转 90° 沿板长排/);
  assert.match(stripLine(label, 3100, stock, esc), /任何方向都放不下这块板，请改板或减份数/);
  assert.match(stripLine(label, 1500.04, stock, esc), / 未超预留板宽$/);
  assert.match(stripLine(label, 1550, stock, esc), /^整套（第 1 边页 至 第 4 页）：实排版页数 第 1 边页 至 第 4 页 · 第1边页至第4页宽 <b>1550.0<\/b> mm/);
  assert.equal(stripLine('弯头 · 第 1 页', 1550, stock, esc), null);
  const hostile = '整套 第1页至第2页"><img src=x onerror=alert(1)>';
  assert.ok(!stripLine(hostile, 10, stock, esc).includes('<img'));
});

test('start corners: labels and the default of each post-processor', async () => {
  const { cornerLabel, defaultCorner, POSTPROCESSORS } = await load('nesting-settings.js');
  assert.deepEqual(['bottom-left', 'bottom-right', 'top-left', 'top-right', 'middle', undefined].map(cornerLabel),
    ['下左', '下右', '上左', '上右', '下左', '下左']);
  for (const [pp] of POSTPROCESSORS) assert.equal(defaultCorner(pp), pp === 'plasma-cam-std' ? 'top-left' : 'bottom-left');
  assert.equal(POSTPROCESSORS.length, 9);
});

async function settingsOnPage() {
  const { createSettings, machineStageMarkup, processStageMarkup } = await load('nesting-settings.js');
  const dom = new JSDOM('<!doctype html><body><div id="p">' + machineStageMarkup(esc, '') + processStageMarkup(esc) + '</div></body>');
  const root = dom.window.document.getElementById('p');
  const sources = [];
  // Records what the settings would be built from; refuses as the engine does.
  class Config {
    constructor(source) {
      sources.push(source);
      if (source.thickness !== undefined && !(source.thickness > 0)) throw new Error('板厚必须大于零');
      Object.assign(this, { material: 'galvanized', thickness: 1, postprocessor: 'plasma-generic', speed: 1200, kerf: 0 }, source);
    }
  }
  const field = (key) => root.querySelector('#nest-' + key);
  return { settings: createSettings({ field, Config }), field, root, sources };
}

test('the settings fields read into one configuration source', async () => {
  const { settings, field, sources } = await settingsOnPage();
  field('postprocessor').value = 'plasma-generic';
  field('laserSource').value = 'fiber';
  field('power').value = '';
  field('powerMaximum').value = '80';
  settings.readMachine();
  const plasma = sources.pop();
  assert.equal(plasma.machineType, 'plasma');
  assert.equal(plasma.laserSource, undefined);
  assert.equal(plasma.power, undefined);
  assert.equal(plasma.powerMaximum, 80);
  assert.equal(plasma.customProfile, undefined);

  field('postprocessor').value = 'laser-custom';
  field('customHeader').value = ' G21 ;; M8 ; ';
  settings.readMachine();
  const laser = sources.pop();
  assert.equal(laser.machineType, 'laser');
  assert.equal(laser.laserSource, 'fiber');
  assert.deepEqual(laser.customProfile.header, ['G21', 'M8']);

  field('thickness').value = '';
  assert.throws(() => settings.readMachine(), /板厚必须大于零/);
  assert.equal(sources.pop().thickness, 0);
});

test('visibility follows the post-processor and the kerf, and keeps hidden values', async () => {
  const { settings, field, root } = await settingsOnPage();
  const shown = (sel) => !root.querySelector(sel).hidden;
  field('postprocessor').value = 'laser-generic';
  field('power').value = '75';
  settings.applyVisibility(root);
  assert.equal(shown('[data-field-row="power"]'), true);
  assert.equal(shown('[data-field-row="laserSource"]'), true);
  field('postprocessor').value = 'plasma-cam-std';
  settings.applyVisibility(root);
  assert.equal(shown('[data-field-row="power"]'), false);
  assert.equal(field('power').value, '75');
  assert.equal(shown('[data-pp-help="plasma-cam-std"]'), true);
  assert.equal(shown('[data-pp-help="plasma-qtplasmac"]'), false);
  assert.equal(shown('[data-custom-block]'), false);
  field('kerf').value = '0.2';
  settings.applyVisibility(root);
  assert.equal(shown('[data-field-row="openPathPolicy"]'), true);
  field('kerf').value = '0';
  settings.applyVisibility(root);
  assert.equal(shown('[data-field-row="openPathPolicy"]'), false);
});

test('restoring fills the corner from memory, else from the post-processor', async () => {
  const { settings, field } = await settingsOnPage();
  settings.restoreMachine({ postprocessor: 'plasma-cam-std', thickness: 2 }, { material: '', cutStartCorner: '' });
  assert.equal(field('startCorner').value, 'top-left');
  assert.equal(field('customOn').value, 'M3');
  settings.restoreMachine({ postprocessor: 'plasma-cam-std', thickness: 2 }, { material: '', cutStartCorner: 'bottom-right' });
  assert.equal(field('startCorner').value, 'bottom-right');
  settings.restoreMachine({ postprocessor: 'plasma-generic', thickness: 2, startCorner: 'top-right' }, { cutStartCorner: 'bottom-right' });
  assert.equal(field('startCorner').value, 'top-right');
  settings.restoreMachine(null, { material: 'aluminum', cutStartCorner: '' });
  assert.equal(field('material').value, 'aluminum');
});

test('the user\'s own post-processor commands outlive settings that carry none', async () => {
  const { settings, field } = await settingsOnPage();
  const { withOwnCommands } = await load('nesting-settings.js');
  const typed = { customName: '车间机', customHeader: 'M8; T1', customOn: 'M4', customOff: 'M6', customEnd: 'M2' };
  const fields = () => Object.fromEntries(Object.keys(typed).map((k) => [k, field(k).value]));
  for (const [k, v] of Object.entries(typed)) field(k).value = v;
  const own = settings.ownCommands();
  assert.deepEqual(own, { name: '车间机', header: ['M8', 'T1'], on: 'M4', off: 'M6', end: 'M2' });

  // an undo or a template of another post-processor: the fields keep what was typed
  settings.restoreMachine({ postprocessor: 'plasma-generic', thickness: 2 }, { machine: null });
  assert.deepEqual(fields(), typed);
  // reopened: fresh fields take the commands kept with the page state's settings
  const kept = withOwnCommands({ postprocessor: 'plasma-generic', thickness: 2 }, own);
  const fresh = await settingsOnPage();
  fresh.settings.restoreMachine({ postprocessor: 'plasma-generic', thickness: 2 }, { machine: kept });
  assert.deepEqual(Object.fromEntries(Object.keys(typed).map((k) => [k, fresh.field(k).value])), typed);
  // settings of a user-defined post-processor bring their own profile, in the fields and in the copy
  const profile = { name: '甲', header: [], on: 'M3', off: 'M5', end: 'M30' };
  settings.restoreMachine({ postprocessor: 'plasma-custom', customProfile: profile }, { machine: kept });
  assert.equal(field('customName').value, '甲');
  assert.deepEqual(withOwnCommands({ postprocessor: 'plasma-custom', customProfile: profile }, own).customProfile, profile);
  // a damaged remembered copy is passed over
  for (const damaged of [{ name: 'x', header: 5, on: 'M3', off: 'M5', end: 'M30' }, 'M3', { name: 1 }]) {
    const other = await settingsOnPage();
    other.settings.restoreMachine({ postprocessor: 'plasma-generic' }, { machine: { customProfile: damaged } });
    assert.equal(other.field('customOn').value, 'M3');
    assert.equal(other.field('customHeader').value, '');
  }
});

test('the cut order from the layout alone: the manual order on the sheet, then the rest', async () => {
  const { layoutCutOrder } = await load('nesting-view.js');
  const parts = (...ids) => ids.map((id) => ({ id }));
  const cases = [
    [{ parts: parts('A', 'B', 'C'), cutOrder: null }, ['A', 'B', 'C']],
    [{ parts: parts('A', 'B', 'C'), cutOrder: ['C', 'A'] }, ['C', 'A', 'B']],
    [{ parts: parts('A', 'B'), cutOrder: ['gone', 'B', 'B'] }, ['B', 'A']],
    [{ parts: [], cutOrder: ['A'] }, []],
  ];
  for (const [layout, want] of cases) assert.deepEqual(layoutCutOrder(layout), want, JSON.stringify(layout));
});

test('size text: piece count and the largest box, each side on its own', async () => {
  const { sizeText } = await load('nesting-pieces.js');
  const b = (w, h) => ({ minX: 0, minY: 0, maxX: w, maxY: h });
  assert.equal(sizeText([b(100.04, 20)], 1), '100 × 20 mm');
  assert.equal(sizeText([b(100.05, 20), b(30, 250.25)], 3), '3 片 · 单片最大 100.1 × 250.3 mm');
});

test('fullscreen snapping: reach by zoom, the gap beside a neighbour, ties to the first', async () => {
  const { fsSnapTo, snapReach } = await load('nesting-fullscreen.js');
  const stock = { width: 1000, height: 500 };
  const base = { minX: 0, minY: 0, maxX: 100, maxY: 50 };
  const B = { id: 'B', bounds: { minX: 300, minY: 200, maxX: 400, maxY: 260 } };
  assert.equal(snapReach(0.5), 20);
  assert.equal(snapReach(5), 2);
  assert.equal(snapReach(1000), 0.05);
  // left edge 15 mm from the sheet's: snaps at k 0.5 (reach 20 mm), not at k 5 (reach 2 mm)
  let s = fsSnapTo({ base, dx: 15, dy: 120, others: [], stock, gap: 0, k: 0.5 });
  assert.equal(s.dx, 0);
  assert.equal(s.hint, '贴板材左边');
  s = fsSnapTo({ base, dx: 15, dy: 120, others: [], stock, gap: 0, k: 5 });
  assert.equal(s.dx, 15);
  assert.equal(s.hint, '');
  // beside B with a 5 mm gap, and its bottom aligned
  s = fsSnapTo({ base, dx: 406, dy: 201, others: [B], stock, gap: 5, k: 5 });
  assert.equal(s.dx, 405);
  assert.equal(s.dy, 200);
  assert.equal(s.hint, '挨着 B 留 5mm · 与 B 下边对齐');
  assert.deepEqual(s.guides, { x: 405, y: 200 });
  // two candidates at the same distance: the first in order wins
  const tie = fsSnapTo({ base: { minX: 0, minY: 0, maxX: 1000, maxY: 10 }, dx: 0, dy: 300, others: [], stock, gap: 0, k: 1 });
  assert.equal(tie.hint, '贴板材左边');
});

test('fullscreen picking by box and fitting', async () => {
  const { fsPickByBox, fitView } = await load('nesting-fullscreen.js');
  const placed = [
    { id: 'big', bounds: { minX: 0, minY: 0, maxX: 100, maxY: 100 } },
    { id: 'small', bounds: { minX: 40, minY: 40, maxX: 50, maxY: 50 } },
  ];
  assert.equal(fsPickByBox(placed, { x: 51.9, y: 45 }), 'small');
  assert.equal(fsPickByBox(placed, { x: 52.1, y: 45 }), 'big');
  assert.equal(fsPickByBox(placed, { x: 102.1, y: 45 }), null);
  assert.equal(fsPickByBox(placed, null), null);
  const v = fitView(1000, 500, { minX: 0, minY: 0, width: 1500, height: 3000 });
  const pad = 0.06 * 3000;
  assert.equal(v.k, Math.min(1000 / (1500 + 2 * pad), 500 / (3000 + 2 * pad)));
  // centred on both axes
  assert.ok(Math.abs((v.x + (-pad) * v.k) + (1500 + 2 * pad) * v.k / 2 - 500) < 1e-9);
  assert.ok(Math.abs((v.y + (-pad) * v.k) + (3000 + 2 * pad) * v.k / 2 - 250) < 1e-9);
});

test('a pinch keeps the drawing point under the fingers and stops at 0.05 and 30 px/mm', async () => {
  const { pinchView } = await load('nesting-fullscreen.js');
  const start = { k: 2, x: 40, y: -30 };
  const under = (view, p) => ({ x: (p.x - view.x) / view.k, y: (p.y - view.y) / view.k });
  const cases = [
    [{ x: 100, y: 80 }, { x: 100, y: 80 }, 1.5, 3],
    [{ x: 100, y: 80 }, { x: 160, y: 20 }, 0.5, 1],
    [{ x: 10, y: 300 }, { x: 12, y: 310 }, 100, 30],
    [{ x: 10, y: 300 }, { x: 12, y: 310 }, 0.001, 0.05],
  ];
  for (const [m0, m1, spread, k] of cases) {
    const v = pinchView(start, m0, m1, spread);
    assert.equal(v.k, k);
    const a = under(start, m0);
    const b = under(v, m1);
    assert.ok(Math.hypot(a.x - b.x, a.y - b.y) < 1e-9, JSON.stringify([m0, m1, spread]));
  }
});

test('a wheel or trackpad step zooms about the pointer within 0.05 and 30 px/mm', async () => {
  const { wheelView } = await load('nesting-fullscreen.js');
  const start = { k: 2, x: 40, y: -30 };
  const under = (view, p) => ({ x: (p.x - view.x) / view.k, y: (p.y - view.y) / view.k });
  const at = { x: 300, y: 120 };
  const cases = [
    [{ deltaY: -100, deltaMode: 0 }, (k) => k > 2],
    [{ deltaY: 100, deltaMode: 0 }, (k) => k < 2],
    [{ deltaY: -3, deltaMode: 1 }, (k) => k > 2],
    [{ deltaY: -1, deltaMode: 2 }, (k) => k > 2],
    [{ deltaY: -10, deltaMode: 0, ctrlKey: true }, (k) => k > wheelView(start, at, { deltaY: -10, deltaMode: 0 }, 800).k],
    [{ deltaY: -1e6, deltaMode: 0 }, (k) => k === 30],
    [{ deltaY: 1e6, deltaMode: 0 }, (k) => k === 0.05],
  ];
  for (const [ev, scaled] of cases) {
    const v = wheelView(start, at, ev, 800);
    assert.ok(scaled(v.k), JSON.stringify([ev, v.k]));
    const a = under(start, at);
    const b = under(v, at);
    assert.ok(Math.hypot(a.x - b.x, a.y - b.y) < 1e-9, JSON.stringify(ev));
  }
  for (const ev of [{ deltaY: 0, deltaMode: 0 }, { deltaY: NaN, deltaMode: 0 }]) assert.deepEqual(wheelView(start, at, ev, 800), start);
});
