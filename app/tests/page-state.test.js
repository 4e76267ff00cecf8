// Page state, accessors, number text, the magnitude check and file names,
// run in jsdom over the page's own scripts.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page-harness.js');

const snap = (o) => ({ sm10: JSON.stringify(o) });

test('accessors read stored text as typed', async () => {
  const w = await loadPage();
  w.eval(`__modules.S.vals = { a: '', b: 'abc', c: ' 2.50 ', d: '3.5', e: '.5', f: '0x10', g: 'Infinity', h: '1e3', i: '+4', j: '-0' }`);
  const cases = [
    ['__modules.val("a", 5)', 5], ['__modules.val("b", 5)', 5], ['__modules.val("c", 5)', 2.5], ['__modules.val("e", 5)', 0.5], ['__modules.val("f", 5)', 5],
    ['__modules.val("g", 5)', 5], ['__modules.val("h", 5)', 1000], ['__modules.val("i", 5)', 4], ['__modules.val("zz", 5)', 5],
    ['__modules.raw("a", 5)', ''], ['__modules.raw("zz", 5)', '5'], ['__modules.raw("c", 5)', ' 2.50 '],
    ['__modules.cnt("a", 4)', 4], ['__modules.cnt("h", 4)', 1000], ['__modules.sv("a", "x")', 'x'], ['__modules.sv("b", "x")', 'abc'],
  ];
  for (const [expr, want] of cases) assert.equal(w.eval(expr), want, expr);
  for (const expr of ['__modules.cnt("d", 4)', '__modules.cnt("a", 2.5)', '__modules.cnt("b", 4)', '__modules.cnt("f", 4)']) {
    assert.throws(() => w.eval(expr), (e) => e.message === '数量必须填整数', expr);
  }
});

test('fmt and esc', async () => {
  const w = await loadPage();
  const cm = [[2.25, 1, '2.3'], [0.125, 2, '0.13'], [-0.001, undefined, '0.00'], [2, undefined, '2.00'],
    [3.14159, 3, '3.142'], [undefined, 2, '—'], [NaN, 2, '—'], ['2', 2, '—'], [Infinity, 1, '—'], [-0.04, 1, '0.0']];
  for (const [v, dp, want] of cm) assert.equal(w.__modules.fmt(v, dp), want, `__modules.fmt(${v}, ${dp})`);
  w.eval('__modules.S.unit = 1');
  assert.equal(w.__modules.fmt(2), '2.0');
  assert.equal(w.__modules.esc(`<a href="x">&'`), '&lt;a href=&quot;x&quot;&gt;&amp;\'');
  assert.equal(w.__modules.esc(null), '');
});

test('hugeOut looks at keys, list and tables, but not at areas', async () => {
  const w = await loadPage();
  const cases = [
    [{ list: [['板', '', '1,200,000 mm']] }, '1,200,000 mm'],
    [{ list: [['板', '', '999999.9']] }, null],
    [{ key: [['面积', '', '1130973.4', 1, 'mm²']] }, null],
    [{ key: [['直径', '', '2000000', 1]] }, '2000000'],
    [{ tables: [{ rows: [[1, '-3e6']] }] }, '-3e6'],
    [{ table: { rows: [[1, '1000001']] } }, '1000001'],
    [{ key: [['x', '', '', 0]] }, null],
  ];
  for (const [out, want] of cases) assert.equal(w.__modules.hugeOut(out), want, JSON.stringify(out));
});

test('start-up normalises a damaged snapshot', async () => {
  const cases = [
    [{ cutStartCorner: 'middle' }, '__modules.S.cutStartCorner', ''],
    [{ cutStartCorner: 'top-left' }, '__modules.S.cutStartCorner', 'top-left'],
    [{ manufacturingMode: 'auto' }, '__modules.S.manufacturingMode', 'MANUAL'],
    [{ manufacturingMode: 'AUTO', modeChosen: 1 }, '__modules.S.manufacturingMode + __modules.S.modeChosen', 'AUTOtrue'],
    [{ unit: 2 }, '__modules.S.unit', 0],
    [{ unit: 1 }, '__modules.S.unit', 1],
    [{ rot: { yaw: 'x', el: 0.4 } }, '__modules.S.rot.yaw + "," + __modules.S.rot.el', '-0.62,0.4'],
    [{ rot: { el: 0.2 } }, '__modules.S.rot.yaw + "," + __modules.S.rot.el', '-0.62,0.2'],
    [{ log: 0, vals: false, done: '' }, 'JSON.stringify([__modules.S.log, __modules.S.vals, __modules.S.done])', '[[],{},{}]'],
    [{ machineTemplates: [{ id: 'a', name: 'n' }, { id: 1, name: 'n' }, null] }, '__modules.S.machineTemplates.length', 1],
    [{ machineTemplates: 'x' }, '__modules.S.machineTemplates.length', 0],
  ];
  for (const [stored, expr, want] of cases) {
    const w = await loadPage({ storage: snap(stored) });
    assert.equal(w.eval(expr), want, JSON.stringify(stored));
  }
  const w = await loadPage({ storage: { sm10: '[1,2]' } });
  assert.equal(w.eval('__modules.S.unit'), 0);
});

test('the snapshot holds the sixteen fields in order', async () => {
  const w = await loadPage();
  assert.equal(w.__modules.save(), true);
  assert.deepEqual(Object.keys(JSON.parse(w.localStorage.getItem('sm10'))), ['unit', 'big', 'theme',
    'manufacturingMode', 'modeChosen', 'projectName', 'material', 'machine', 'machineTemplates', 'cutStartCorner',
    'vals', 'log', 'tpl', 'done', 'wo', 'rot']);
});

test('setManufacturingMode saves only a real change', async () => {
  const cases = [
    [{ manufacturingMode: 'AUTO', modeChosen: true }, 'auto', false, 'AUTO'],
    [{ manufacturingMode: 'AUTO', modeChosen: false }, 'auto', true, 'AUTO'],
    [{ manufacturingMode: 'AUTO', modeChosen: true }, 'Auto', true, 'MANUAL'],
  ];
  for (const [stored, arg, saves, mode] of cases) {
    const w = await loadPage({ storage: snap(stored) });
    w.localStorage.removeItem('sm10');
    w.__modules.setManufacturingMode(arg);
    assert.equal(w.localStorage.getItem('sm10') !== null, saves, JSON.stringify([stored, arg]));
    assert.equal(w.eval('__modules.S.manufacturingMode'), mode);
    assert.equal(w.eval('__modules.S.modeChosen'), true);
  }
});

test('stored machine settings are checked by the configuration the page starts with', async () => {
  const w = await loadPage({ engine: true });
  assert.throws(() => w.__modules.plainMachine({ kerf: -1 }), /割缝必须为非负数/);
  assert.equal(w.__modules.plainMachine({ kerf: 0.5 }).kerf, 0.5);
});

test('restoreManufacturingMetadata changes nothing when the machine is refused', async () => {
  const w = await loadPage({ storage: snap({ projectName: 'keep', material: '304' }) });
  w.__modules.useMachineConfig(function MachineConfig() { throw new Error('设备参数无效'); });
  assert.throws(() => w.__modules.restoreManufacturingMetadata({ projectName: 'new', machine: { a: 1 }, manufacturingMode: 'AUTO' }),
    /设备参数无效/);
  assert.equal(w.eval('__modules.S.projectName + __modules.S.material + __modules.S.manufacturingMode'), 'keep304MANUAL');
});

// What a module holds of the member sees every change: renewals and logins
// change it in place, and a renewal takes only what it brings.
test('the member changes in place through login, renewal and logout', async () => {
  const m = (await loadPage()).__modules;
  m.restoreMember(null);
  const steps = [
    [() => m.setSignedIn({ at: 'a1', rt: 'r1', phone: '13800000000' }), { at: 'a1', rt: 'r1', phone: '13800000000' }],
    [() => m.setSignedIn({ at: 'a2' }), { at: 'a2', rt: 'r1', phone: '13800000000' }],
    [() => m.setSignedIn({ at: 'a3', rt: 'r3' }), { at: 'a3', rt: 'r3', phone: '13800000000' }],
    [() => m.setSignedOut(false), { phone: '13800000000' }],
    [() => m.setSignedIn({ at: 'a4', rt: 'r4', phone: '13900000000' }), { at: 'a4', rt: 'r4', phone: '13900000000' }],
    [() => m.setSignedOut(true), {}],
  ];
  let held = null;
  for (const [change, want] of steps) {
    const answer = change();
    held = held || m.S.member;
    assert.equal(answer, held, String(change));
    assert.equal(m.S.member, held, String(change));
    assert.deepEqual({ ...held }, want, String(change));
  }
});

test('the done-key hash is FNV-1a over UTF-16 units in base 36', async () => {
  const w = await loadPage();
  assert.equal(w.__modules.fnv1a36('abc'), '7aigaz');
  assert.equal(w.__modules.fnv1a36(''), (2166136261).toString(36));
  // One UTF-16 unit of "，" is XORed whole; hashing its UTF-8 bytes would differ.
  let h = 2166136261;
  for (const b of Buffer.from('，', 'utf8')) h = Math.imul(h ^ b, 16777619) >>> 0;
  assert.notEqual(w.__modules.fnv1a36('，'), h.toString(36));
  assert.equal(w.__modules.fnv1a36('，'), (Math.imul(2166136261 ^ 0xff0c, 16777619) >>> 0).toString(36));
});

test('safeName keeps whole characters within 180 bytes with the extension', async () => {
  const w = await loadPage();
  const bytes = (s) => Buffer.byteLength(s, 'utf8');
  assert.equal(w.__modules.safeName('a/b:c  d'), 'a_b_c_d');
  assert.equal(w.__modules.safeName('x'.repeat(70)), 'x'.repeat(60));
  const cjk = w.__modules.safeName('弯'.repeat(60), '.pdf');
  assert.ok(cjk.endsWith('.pdf') && bytes(cjk) <= 180, cjk);
  const inline = w.__modules.safeName('弯'.repeat(60) + '.pdf');
  assert.ok(inline.endsWith('.pdf') && bytes(inline) <= 180);
  // 59 plain letters then an emoji: a cut at 60 units would split its pair.
  const emoji = w.__modules.safeName('a'.repeat(59) + '😀😀');
  assert.equal(emoji, 'a'.repeat(59) + '😀');
  assert.ok(!/[\ud800-\udbff]$/.test(w.__modules.safeName('😀'.repeat(70))));
});

test('safeName drops control characters and direction marks', async () => {
  const w = await loadPage();
  const cases = [
    ['A\u0000B\u0007\u001b[31m', '.pdf', 'AB[31m.pdf'],
    ['no\u007f\u0080\u009bx', '.dxf', 'nox.dxf'],
    ['\u202etxt.exe', '.pdf', 'txt.exe.pdf'],
    ['a\u200e\u200f\u061c\u202a\u202c\u2066\u2069b', '', 'ab'],
    ['tab\there\r\nx', '', 'tab_here_x'],
    ['作业单-\u0000\u00a0ok', '.pdf', '作业单-_ok.pdf'],
    ['\u0001\u0002', '.pdf', '.pdf'],
  ];
  for (const [name, ext, want] of cases) assert.equal(w.__modules.safeName(name, ext), want, JSON.stringify(name));
});

test('triLinkField keeps the three values entered last', async () => {
  const w = await loadPage();
  w.eval(`__modules.S.vals = {}; __modules.triInit();`);
  assert.deepEqual(JSON.parse(w.eval('JSON.stringify([__modules.S.vals, __modules.TRI_ORDER])')),
    [{ v7_A: '50', v7_B: '40', v7_C: '30' }, ['v7_A', 'v7_B', 'v7_C']]);
  w.eval(`__modules.S.vals.v7_E = '60'; __modules.triLinkField('v7_E')`);
  assert.deepEqual(JSON.parse(w.eval('JSON.stringify([__modules.S.vals, __modules.TRI_ORDER])')),
    [{ v7_B: '40', v7_C: '30', v7_E: '60' }, ['v7_B', 'v7_C', 'v7_E']]);
  // Editing a remembered value moves it to the end; clearing one drops it.
  w.eval(`__modules.S.vals.v7_B = '45'; __modules.triLinkField('v7_B')`);
  assert.deepEqual(JSON.parse(w.eval('JSON.stringify(__modules.TRI_ORDER)')), ['v7_C', 'v7_E', 'v7_B']);
  w.eval(`__modules.S.vals.v7_C = ''; __modules.triLinkField('v7_C')`);
  assert.deepEqual(JSON.parse(w.eval('JSON.stringify(__modules.TRI_ORDER)')), ['v7_E', 'v7_B']);
  w.eval(`__modules.triLinkField('t1_Cm')`);
  assert.deepEqual(JSON.parse(w.eval('JSON.stringify(__modules.TRI_ORDER)')), ['v7_E', 'v7_B']);
  // A stored empty entry counts: no reseeding.
  w.eval(`__modules.S.vals = { v7_A: '' }; __modules.triInit();`);
  assert.equal(w.eval('JSON.stringify(__modules.S.vals)'), '{"v7_A":""}');
});

test('waitDesktopBridge: at once outside the shell, else polls every 40 ms up to its limit', async () => {
  const outside = await loadPage();
  assert.equal(await outside.__modules.waitDesktopBridge(), false);

  const w = await loadPage({ url: 'ovsm://app/index.html' });
  assert.equal(w.document.documentElement.getAttribute('data-shell'), 'desktop');
  const timers = [];
  let now = 1000;
  w.setTimeout = (fn, ms) => { timers.push([fn, ms]); return timers.length; };
  w.Date.now = () => now;
  const tick = () => { const [fn, ms] = timers.shift(); now += ms; fn(); };

  const late = w.__modules.waitDesktopBridge(1500);
  for (let i = 0; i < 10; i++) tick();
  w.OVDesktop = {};
  tick();
  assert.equal(await late, true);
  assert.equal(now, 1000 + 11 * 40);

  delete w.OVDesktop;
  now = 0;
  timers.length = 0;
  const never = w.__modules.waitDesktopBridge(1500);
  let polls = 0;
  while (timers.length) { tick(); polls++; }
  assert.equal(await never, false);
  assert.equal(polls, Math.ceil(1500 / 40));
  assert.equal(await w.eval('__modules.waitDesktopBridge'), w.__modules.waitDesktopBridge);
});

test('isLengthField on the named edge cases', async () => {
  const w = await loadPage();
  const cases = [['v1_B', true], ['v1_fB', true], ['t1e_n', false], ['e2_80_Ps', false], ['e1_24_hearts', false],
    ['t1_mode', false], ['e1_24_C', true], ['h1_15_sf', false], ['h1_15_C', true], ['t3_view', false]];
  for (const [id, want] of cases) assert.equal(w.__modules.isLengthField(id), want, id);
});

test('HOTS keeps 120 drawings and never evicts one on the page', async () => {
  const w = await loadPage();
  const zone = [{ title: 'z', rows: [], segments: [], points: [] }];
  w.document.body.insertAdjacentHTML('beforeend', '<svg class="dwg" data-hid="g1"></svg>');
  for (let i = 1; i <= 121; i++) w.__modules.registerHots('g' + i, zone);
  const ids = () => JSON.parse(w.eval('JSON.stringify(Array.from(__modules.HOTS.keys()))'));
  assert.equal(ids().length, 120);
  assert.ok(ids().includes('g1'), 'the drawing on the page stays');
  assert.ok(!ids().includes('g2'), 'the oldest drawing off the page goes');
  w.__modules.registerHots('g122', zone);
  assert.deepEqual([ids().length, ids().includes('g3'), ids().includes('g122')], [120, false, true]);
  w.__modules.registerHots('g123', []);
  assert.equal(ids().includes('g123'), false, 'a drawing without zones is not kept');
});
