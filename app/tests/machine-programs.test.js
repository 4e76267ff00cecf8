'use strict';
// Device programs through the WebAssembly build (what users run): golden
// texts per profile and corner, the native build agreeing byte for byte, the
// rounding ties, and LinuxCNC's interpreter reading what we write.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { machinePage } = require('./helpers/machine-page.js');
const { callNative } = require('./helpers/engine-loader.js');
const { RS274, rs274, feedEnds } = require('./helpers/machine-rs274.js');

const GOLDEN = path.join(__dirname, 'fixtures', 'machine-programs');
const CORNERS = ['bottom-left', 'bottom-right', 'top-left', 'top-right'];
const BUILTIN = ['plasma-generic', 'plasma-cam-std', 'plasma-fangling-f2100', 'plasma-qtplasmac', 'plasma-hypertherm', 'laser-generic'];

const P = (x, y) => ({ x, y });
const line = (a, b) => ({ start: a, end: b });
const arc = (a, b, c, clockwise) => ({ start: a, end: b, center: c, clockwise });
const cut = (segments, partId = null) => ({ partId, layer: 'CUT', segments, closed: true });

// A 100 mm square from (10, 10) and, inside it, a hole of two half circles.
const SQUARE = cut([line(P(10, 10), P(110, 10)), line(P(110, 10), P(110, 110)), line(P(110, 110), P(10, 110)), line(P(10, 110), P(10, 10))]);
const HOLE = cut([arc(P(40, 60), P(80, 60), P(60, 60), false), arc(P(80, 60), P(40, 60), P(60, 60), false)]);
const HALF_HOLE = cut([arc(P(40, 40), P(60, 40), P(50, 40), true), line(P(60, 40), P(40, 40))]);
const PATHS = [HALF_HOLE, HOLE, SQUARE];
const BOX = { minX: 10, minY: 10, maxX: 110, maxY: 110 };

function configFor(post, corner, extra = {}) {
  const cfg = { postprocessor: post, startCorner: corner, stock: BOX, ...extra };
  if (post === 'plasma-hypertherm') cfg.arcCenterMode = 'relative';
  if (post === 'laser-generic') Object.assign(cfg, { power: 800, powerMaximum: 1000 });
  return cfg;
}

const CASES = [];
for (const post of BUILTIN) for (const corner of CORNERS) CASES.push([`${post}.${corner}`, configFor(post, corner)]);
CASES.push(['plasma-generic.absolute', configFor('plasma-generic', 'bottom-right', { arcCenterMode: 'absolute' })]);
CASES.push(['plasma-qtplasmac.absolute', configFor('plasma-qtplasmac', 'top-left', { arcCenterMode: 'absolute' })]);
CASES.push(['laser-custom', configFor('laser-custom', 'bottom-left', {
  power: 50, powerMaximum: 100,
  customProfile: { name: '自定义', header: ['g4 p0.5', 'M7'], on: 'M3', off: 'M5', end: 'M30' },
})]);

test('golden programs for every built-in profile and corner, the same in both builds', async () => {
  const page = await machinePage();
  const update = process.env.UPDATE_GOLDEN === '1';
  if (update) fs.mkdirSync(GOLDEN, { recursive: true });
  for (const [name, cfg] of CASES) {
    const text = page.SheetPostprocessors.program(PATHS, cfg);
    const file = path.join(GOLDEN, `${name}.txt`);
    if (update) fs.writeFileSync(file, text);
    assert.equal(text, fs.readFileSync(file, 'utf8'), name);
    assert.equal(callNative('machine.program', { paths: PATHS, config: cfg }), text, `${name} native`);
    assert.match(text, /^(?:[^\r\n]*\r\n)+$/, `${name}: every line ends in CR LF`);
  }
});

test('coordinates round like toFixed, never like printf', async () => {
  const page = await machinePage();
  const p = cut([line(P(0, 0), P(2.0625, 0.0625)), line(P(2.0625, 0.0625), P(-0.0625, 0.0004999)), line(P(-0.0625, 0.0004999), P(-0.0004, 1))]);
  const text = page.SheetPostprocessors.program([p], { stock: { minX: 0, minY: 0 } });
  assert.ok(text.includes('G1 X2.063 Y0.063 F1200\r\nG1 X-0.063 Y0.000 F1200\r\nG1 X0.000 Y1.000 F1200\r\n'), text);
  const rel = page.SheetPostprocessors.program([cut([line(P(0.25, -0.25), P(5, 5))]), cut([line(P(5.21, 5), P(9, 9))])],
    { postprocessor: 'plasma-cam-std', startCorner: 'bottom-left' });
  assert.ok(rel.includes('(PART 1)\r\nG00X0.3Y-0.2\r\n'), rel);
  // From (9, 9) back to the origin the park move is written exactly.
  assert.ok(rel.includes('(PARK)\r\nG00X-9.0Y-9.0\r\n'), rel);
  const neg = page.SheetPostprocessors.program([cut([line(P(-0.04, 1), P(5, 5))])], { postprocessor: 'plasma-cam-std', startCorner: 'bottom-left' });
  assert.ok(neg.includes('(PART 1)\r\nG00X0.0Y1.0\r\n'), neg);
});

test('refusals arrive as the engine\'s sentences, NaN included', async () => {
  const page = await machinePage();
  const cases = [
    [{ speed: NaN }, '切割速度必须是正数'],
    [{ speed: Infinity }, '切割速度必须是正数'],
    [{ speed: 1e21 }, '切割速度超出机床可输出数值范围'],
    [{ kerf: 0.2 }, '当前输出尚未实现割缝补偿'],
    [{ postprocessor: 'plasma-hypertherm' }, '请按 Phoenix 的 EIA I/J 设置明确选择圆心模式'],
    [{ postprocessor: 'laser-generic', power: 1200, powerMaximum: 1000 }, '激光输出须填写控制器功率上限及有效S功率值'],
    [{ stock: { minX: NaN } }, '切割起点需要有效的零件组外包框'],
    [{ cutLayers: ['CUT', 'BEND'] }, '设备程序只能切割 CUT 图层'],
  ];
  for (const [cfg, message] of cases) assert.throws(() => page.SheetPostprocessors.program([SQUARE], cfg), { message }, JSON.stringify(cfg));
  assert.throws(() => page.SheetPostprocessors.program([cut([line(P(NaN, 0), P(1, 1))])], {}), { message: '切割坐标无效' });
  assert.throws(() => page.SheetPostprocessors.customProfile({ name: 'a', header: [], on: 'M3\nS1000', off: 'M5', end: 'M30' }),
    { message: '自定义指令必须为单行文本' });
  assert.deepEqual({ ...page.SheetPostprocessors.customProfile({ name: ' a ', header: ['g4 p1'], on: 'm3', off: 'm5', end: 'm30' }) },
    { name: 'a', header: ['G4 P1'], on: 'M3', off: 'M5', end: 'M30' });
});

test('the profile table is frozen and complete', async () => {
  const page = await machinePage();
  const profiles = page.SheetPostprocessors.profiles;
  assert.deepEqual(Object.keys(profiles), BUILTIN);
  assert.ok(Object.isFrozen(profiles) && Object.isFrozen(profiles['plasma-generic'].header));
  assert.equal(profiles['plasma-cam-std'].dialect, 'cam-std');
  assert.equal(profiles['plasma-qtplasmac'].on, 'M3 $0 S1');
});


test('LinuxCNC runs every absolute program and ends each move on our mapped vertex', { skip: !fs.existsSync(RS274) }, async () => {
  const page = await machinePage();
  for (const [name, cfg] of CASES) {
    if (cfg.postprocessor === 'plasma-cam-std') continue;
    let text = page.SheetPostprocessors.program(PATHS, cfg);
    // Absolute centres are a controller setting LinuxCNC takes as G90.1.
    if (cfg.arcCenterMode === 'absolute' && !text.includes('G90.1')) text = `G90.1\r\n${text}`;
    const { status, out, stderr } = rs274(text);
    assert.equal(status, 0, `${name}: ${stderr}`);
    const corner = cfg.startCorner;
    const map = (p) => P(corner.includes('right') ? BOX.maxX - p.x : p.x - BOX.minX, corner.includes('top') ? BOX.maxY - p.y : p.y - BOX.minY);
    const expected = PATHS.flatMap((p) => p.segments.map((s) => map(s.end)));
    const ends = feedEnds(out);
    assert.equal(ends.length, expected.length, name);
    ends.forEach((e, i) => {
      assert.ok(Math.abs(e.x - expected[i].x) <= 0.001 && Math.abs(e.y - expected[i].y) <= 0.001, `${name} move ${i}`);
      assert.ok(e.x >= -0.001 && e.x <= 100.001 && e.y >= -0.001 && e.y <= 100.001, `${name} extent`);
    });
  }
});

test('LinuxCNC refuses an arc whose radii differ, so its verdict means something', { skip: !fs.existsSync(RS274) }, () => {
  const { status } = rs274('G21\r\nG90\r\nG1 X10 Y0 F100\r\nG3 X0 Y5 I-10 J0\r\nM2\r\n');
  assert.equal(status, 1);
});

test('the relative program reaches every vertex within 0.05 mm and parks at the origin', async () => {
  const page = await machinePage();
  for (const corner of CORNERS) {
    const text = page.SheetPostprocessors.program(PATHS, configFor('plasma-cam-std', corner));
    // G71 is G21 to LinuxCNC; "%" and "P1" are the controller's own.
    const ngc = text.replace('G71', 'G21').split('\r\n').filter((l) => l !== '%' && l !== 'P1').join('\r\n');
    let x = 0, y = 0;
    const reached = [];
    for (const l of ngc.split('\r\n')) {
      const m = /^G0[01]X(-?\d+\.\d)Y(-?\d+\.\d)$/.exec(l);
      if (m) { x += Number(m[1]); y += Number(m[2]); reached.push(P(x, y)); }
    }
    const map = (p) => P(corner.includes('right') ? BOX.maxX - p.x : p.x - BOX.minX, corner.includes('top') ? BOX.maxY - p.y : p.y - BOX.minY);
    for (const p of PATHS) {
      for (const s of p.segments) {
        const v = map(s.end);
        assert.ok(reached.some((r) => Math.hypot(r.x - v.x, r.y - v.y) <= 0.05 + 1e-9), `${corner}: vertex ${v.x},${v.y}`);
      }
    }
    assert.ok(Math.abs(x) < 1e-9 && Math.abs(y) < 1e-9, `${corner}: parks at ${x},${y}`);
    assert.equal(text.match(/^F/mg).length, 1);
    if (fs.existsSync(RS274)) {
      const { status, stderr } = rs274(ngc);
      assert.equal(status, 0, `${corner}: ${stderr}`);
    }
  }
});

test('every refusal of the writers reads the same in both builds', async () => {
  const page = await machinePage();
  const sq = [SQUARE];
  const laser = { postprocessor: 'laser-generic', stock: BOX };
  const cam = { postprocessor: 'plasma-cam-std', stock: BOX };
  const bend = (segments) => ({ partId: null, layer: 'BEND', segments, closed: false });
  const cases = [
    [sq, { postprocessor: 'plasma-router' }, '未知设备后处理配置'],
    [sq, { postprocessor: 'laser-cypcut' }, '未知设备后处理配置'],
    [sq, { machineType: 'laser' }, '设备类型与后处理配置不一致'],
    [sq, { speed: 0 }, '切割速度必须是正数'],
    [sq, { speed: 'abc' }, '切割速度必须是正数'],
    [sq, { speed: 1e-7 }, '切割速度超出机床可输出数值范围'],
    [sq, { startCorner: 'centre' }, '切割起点无效'],
    [sq, { startCorner: 'top-left' }, '切割起点不在下左时，需要有效的零件组外包框（按角换算机器坐标）'],
    [sq, { arcCenterMode: 'centre' }, '圆心模式必须为 relative 或 absolute'],
    [sq, { postprocessor: 'plasma-fangling-f2100', arcCenterMode: 'absolute' }, '方菱 F2100B 的 I/J 必须为相对圆心'],
    [sq, laser, '激光输出须填写控制器功率上限及有效S功率值'],
    [sq, { ...laser, power: 0, powerMaximum: 1000 }, '激光输出须填写控制器功率上限及有效S功率值'],
    [sq, { ...laser, power: 800 }, '激光输出须填写控制器功率上限及有效S功率值'],
    [sq, { ...laser, power: 1e-7, powerMaximum: 1 }, '激光功率超出机床可输出数值范围'],
    [[bend([line(P(0, 0), P(1, 0))])], {}, '没有选中可切割的图层'],
    [[], {}, '没有选中可切割的图层'],
    [[cut([line(P(0, 0), P(1, 0)), line(P(1, 0.002), P(2, 0))])], {}, '切割路径不连续，禁止在起弧状态下跨越断点'],
    [[cut([line(P(1, 0), P(1.0004, 0))])], {}, '切割线段小于设备坐标精度0.001mm，无法安全输出'],
    [[cut([arc(P(0, 0), P(0.0006, 0.0006), P(0.0003, 0.0003), false)])], {}, '圆弧半径小于设备坐标精度0.001mm，无法安全输出'],
    [[cut([arc(P(0, 0), P(2, 0.01), P(1, 0), false)])], {}, '圆弧起点和终点半径不一致，无法安全输出'],
    [[cut([line(P(0, 0), P(5, 0)), line(P(5, 0), P(0, 0))])], {}, '设备坐标取整后出现重复切割边，请调整零件间距或共边设置'],
    [[cut([arc(P(0, 0), P(0, 0), P(0, 0), false)])], cam, '圆弧半径无效，无法输出'],
    [[cut([line(P(10, 10), P(20, 10)), line(P(20, 10), P(10.04, 10))])], cam, '设备坐标取整后出现重复切割边，请调整零件间距或共边设置'],
    [[bend([line(P(0, 0), P(1, 0))])], cam, '没有选中可切割的图层'],
  ];
  for (const [paths, cfg, message] of cases) {
    const name = `${message} ${JSON.stringify(cfg)}`;
    assert.throws(() => page.SheetPostprocessors.program(paths, cfg), { message }, name);
    assert.throws(() => callNative('machine.program', { paths, config: cfg }), { message }, `${name} native`);
  }
});
