// Records, templates and the start view over the page's own scripts and the
// real engine in jsdom: saving, the list rows, opening in the other unit,
// refusals that must leave everything as it was, and deleting with undo.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page-harness.js');

const BASE = { modeChosen: true, manufacturingMode: 'MANUAL' };
const HOSTILE = '"><img src=x onerror=window.__pwned=1>';

async function openPage(state) {
  const w = await loadPage({ engine: true, storage: { sm10: JSON.stringify(Object.assign({}, BASE, state)) } });
  w.eval('__modules.ovClose()');
  return w;
}

const stored = (w) => JSON.parse(w.localStorage.getItem('sm10'));
const toastText = (w) => { const t = w.document.querySelector('.toast'); return t ? t.textContent : null; };
const rowIds = (w, attr) => Array.from(w.document.querySelectorAll(`#app .rec[${attr}]`), (r) => r.getAttribute(attr));
// Values out of the page's realm, as plain JSON (undefined reads as null).
const ev = (w, expr) => JSON.parse(w.eval('JSON.stringify(' + expr + ')'));
const idle = () => new Promise((r) => setTimeout(r, 0));

function rec(i, extra) {
  return Object.assign({ id: 'r' + (1700000000000 - i * 1000), k: 't1', t: '2026-01-0' + (i % 9) + ' 10:00', pv: '主管周长 450',
    note: '', vals: {}, unit: 0, calculationVersion: '3.21.7' }, extra);
}
function tpl(i, extra) {
  return Object.assign({ id: 't' + (1700000000000 - i * 1000), name: '模板' + i, k: 't1', md: null, unit: 0,
    calculationVersion: '3.21.7', vals: {}, at: 1700000000000 - i * 1000 }, extra);
}
const recs = (n, extra) => Array.from({ length: n }, (_, i) => rec(i, extra));
const tpls = (n, extra) => Array.from({ length: n }, (_, i) => tpl(i, extra));

// Storage that refuses every write from now on, as a full disk does.
function refuseWrites(w) {
  const proto = Object.getPrototypeOf(w.localStorage);
  const real = proto.setItem;
  proto.setItem = function () { throw new w.DOMException('full', 'QuotaExceededError'); };
  return () => { proto.setItem = real; };
}

test('a saved record carries its fields; the 61st pushes out the oldest', async () => {
  const w = await openPage({ log: recs(60), unit: 0, projectName: '一号车间', material: 'galvanized' });
  w.eval("__modules.go('calc', 't1'); __modules.S.vals.t1_Cm = '500'; __modules.addLog()");
  const log = w.eval('__modules.S.log');
  assert.equal(log.length, 60);
  assert.equal(log[59].id, rec(58).id, 'the oldest record is the one dropped');
  const r = log[0];
  assert.match(r.id, /^r\d{13}$/);
  assert.match(r.t, /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
  assert.equal(r.pv, '同心\u3000主管周长 500\u3000支管周长 200\u3000支管三通长 50');
  assert.deepEqual([r.k, r.note, r.unit, r.calculationVersion, r.projectName, r.material, r.manufacturingMode, r.shapeType],
    ['t1', '', 0, '3.21.7', '一号车间', 'galvanized', 'MANUAL', '三通']);
  assert.equal(r.vals.t1_Cm, '500');
  assert.equal(stored(w).log[0].id, r.id, 'stored at once');
  assert.equal(w.document.querySelector('#savebtn').textContent, '已存');
});

test('a full storage keeps the lists: record and template', async () => {
  const w = await openPage({ log: recs(2), tpl: tpls(2) });
  w.eval("__modules.go('calc', 't1')");
  const restore = refuseWrites(w);
  w.eval('__modules.addLog()');
  assert.equal(w.eval('__modules.S.log.length'), 2);
  assert.equal(toastText(w), '工程记录没有保存：本机存储空间不足，请先导出或截图留存');
  assert.equal(w.document.querySelector('#savebtn').textContent, '未存');
  w.eval('__modules.tplSave()');
  w.document.querySelector('#tplgo').click();
  assert.equal(w.eval('__modules.S.tpl.length'), 2);
  assert.equal(toastText(w), '模板没有保存：本机存储空间不足，请清理后重试');
  assert.ok(w.eval('!!__modules.EX_OV && !!__modules.EX_OV.querySelector("#tplnm")'), 'the panel stays');
  restore();
});

test('invalid machine settings: error toast, lists unchanged, not saved, panel stays', async () => {
  const w = await openPage({ log: recs(1), tpl: tpls(1), machine: { kerf: -1 } });
  w.eval(`__modules.useMachineConfig(class { constructor() { throw new Error('割缝宽度必须大于等于 0'); } }); __modules.go('calc', 't1')`);
  const before = w.localStorage.getItem('sm10');
  w.eval('__modules.addLog()');
  assert.equal(toastText(w), '工程记录没有保存：割缝宽度必须大于等于 0');
  assert.equal(w.document.querySelector('#savebtn').textContent, '未存');
  w.eval('__modules.tplSave()');
  w.document.querySelector('#tplgo').click();
  assert.equal(toastText(w), '模板没有保存：割缝宽度必须大于等于 0');
  assert.ok(w.eval('!!__modules.EX_OV'), 'the panel stays');
  assert.deepEqual([w.eval('__modules.S.log.length'), w.eval('__modules.S.tpl.length')], [1, 1]);
  assert.equal(w.localStorage.getItem('sm10'), before);
});

test('home: newest three, record link from the fourth, template link from the first', async () => {
  const cases = [
    [0, 0, null, null],
    [3, 1, null, '全部 1 个'],
    [4, 2, '全部 4 条', '全部 2 个'],
    [61, 5, '全部 61 条', '全部 5 个'],
  ];
  for (const [nRec, nTpl, logLink, tplLink] of cases) {
    const w = await openPage({ log: recs(nRec), tpl: tpls(nTpl) });
    const d = w.document;
    const link = (v) => { const a = d.querySelector(`#app .sh-link[data-view="${v}"]`); return a ? a.textContent : null; };
    assert.deepEqual([link('log'), link('tpl')], [logLink, tplLink], `${nRec} records, ${nTpl} templates`);
    assert.equal(d.querySelectorAll('#app .rec[data-id]').length, Math.min(3, nRec));
    assert.equal(d.querySelectorAll('#app .rec[data-tid]').length, Math.min(3, nTpl));
    assert.equal(d.querySelectorAll('#app .empty').length, (nRec ? 0 : 1) + (nTpl ? 0 : 1));
    if (nRec === 61) assert.equal(rowIds(w, 'data-id')[0], rec(0).id, 'newest first');
  }
});

test('home keeps its order: art, DXF entry with its input, families, templates, records', async () => {
  const w = await openPage({ log: recs(1), tpl: tpls(1) });
  const app = w.document.querySelector('#app');
  const html = app.innerHTML;
  const at = (s) => { const i = html.indexOf(s); assert.ok(i >= 0, s); return i; };
  const order = [at('<svg'), at('data-extdxf-open'), at('id="extdxf"'), at('class="cats compact"'), at('data-tid='), at('data-id=')];
  assert.deepEqual(order, order.slice().sort((a, b) => a - b));
  const input = w.document.querySelector('#extdxf');
  assert.deepEqual([input.type, input.hidden, input.accept],
    ['file', true, '.dxf,application/dxf,application/x-dxf,application/octet-stream']);
  assert.equal(app.querySelector('[data-extdxf-open]').getAttribute('aria-label'), '外文件转入：选择 DXF 文件');
  const heads = Array.from(app.querySelectorAll('.cats .sechead .sh-idx'), (e) => e.textContent);
  assert.deepEqual(heads.slice(0, 2), ['01', '02']);
  assert.ok(!/style="/.test(html), 'no inline style in generated markup');
});

test('list pages: counts, empty texts and rows that can only be deleted', async () => {
  const empty = await openPage({});
  empty.eval("__modules.go('log')");
  assert.equal(empty.document.querySelector('#app .eyebrow').textContent, '本机最近 0 条');
  assert.equal(empty.document.querySelector('#app .empty').textContent, '还没有记录。');
  empty.eval("__modules.go('tpl')");
  assert.equal(empty.document.querySelector('#app .eyebrow').textContent, '本机最近 0 个');
  assert.match(empty.document.querySelector('#app .empty').textContent, /^还没有模板。/);

  const w = await openPage({
    log: [rec(0, { k: 'gone' }), rec(1, { unit: 1, calculationVersion: undefined }), rec(2, { id: 'r1699999990000:conflict:x' }),
      rec(3, { unit: 2 }), rec(4, { unit: 'mm' })],
    tpl: [tpl(0, { k: 'gone' }), tpl(1, { sync_conflict: true, unit: 1 }), tpl(2, { unit: 7 })],
  });
  w.eval("__modules.go('log')");
  const rows = Array.from(w.document.querySelectorAll('#app .rec'));
  const cells = rows.map((r) => [r.querySelector('.nm').textContent, r.querySelector('.pv').textContent,
    !!r.querySelector('[data-open]'), !!r.querySelector('[data-del]')]);
  assert.deepEqual(cells[0], ['不可用构件', '主管周长 450 · cm · 3.21.7', false, true]);
  assert.deepEqual(cells[1], ['三通', '主管周长 450 · mm · 旧版本', true, true]);
  assert.equal(cells[2][0], '三通 · 冲突副本');
  for (const r of rows) assert.ok(!/undefined|null|NaN/.test(r.textContent), r.textContent);
  assert.equal(w.document.querySelector('#app .eyebrow').textContent, '本机最近 5 条');
  w.eval("__modules.go('tpl')");
  const names = Array.from(w.document.querySelectorAll('#app .rec .nm'), (e) => e.textContent);
  assert.deepEqual(names, ['不可用模板', '模板1 · 冲突副本', '模板2']);
  const gone = w.document.querySelector('#app .rec[data-tid]');
  assert.deepEqual([!!gone.querySelector('[data-tplopen]'), !!gone.querySelector('[data-tpldel]')], [false, true]);
  for (const r of w.document.querySelectorAll('#app .rec')) assert.ok(!/undefined|null|NaN/.test(r.textContent));
});

test("rows name the machine's post-processor as the user picked it, custom ones by their own name", async () => {
  const machine = (postprocessor, extra) => Object.assign({ material: 'galvanized', thickness: 1, kerf: 0, speed: 1200,
    postprocessor, fileExtension: 'nc', openPathPolicy: 'reject' }, extra);
  const summaryOf = { manufacturingMode: 'AUTO', projectName: '二号线', material: 'galvanized' };
  const cases = [
    [machine('plasma-generic'), '二号线 · 自动化 · 镀锌板 · 通用等离子 M3/M5'],
    [machine('laser-cypcut'), '二号线 · 自动化 · 镀锌板 · CypCut DXF 导入'],
    [machine('plasma-custom', { customProfile: { name: '车间 3 号机', header: [], on: 'M3', off: 'M5', end: 'M30' } }),
      '二号线 · 自动化 · 镀锌板 · 车间 3 号机'],
    [machine('laser-custom', { customProfile: { name: '  ', header: [], on: 'M3', off: 'M5', end: 'M30' } }),
      '二号线 · 自动化 · 镀锌板 · 自定义激光'],
    [machine('plasma-next-year'), '二号线 · 自动化 · 镀锌板 · plasma-next-year'],
  ];
  const w = await openPage({ log: cases.map(([m], i) => rec(i, Object.assign({ machine: m }, summaryOf))) });
  w.eval("__modules.go('log')");
  const lines = Array.from(w.document.querySelectorAll('#app .rec'), (r) => r.querySelectorAll('.pv')[1].textContent);
  assert.deepEqual(lines, cases.map(([, want]) => want));
  const search = w.document.querySelector('#app .rec').getAttribute('data-search');
  assert.ok(search.includes('通用等离子 m3/m5'), search);
});

test('search hides rows without a redraw; a typed note is found at once', async () => {
  const w = await openPage({ log: [rec(0, { unit: 1 }), rec(1, { unit: 0 }), rec(2, { unit: 0, note: 'mm 级' })] });
  w.eval("__modules.go('log')");
  const d = w.document;
  const search = (q) => {
    const box = d.querySelector('[data-list-search]');
    box.value = q;
    box.dispatchEvent(new w.Event('input', { bubbles: true }));
    return Array.from(d.querySelectorAll('#app .rec'), (r) => !r.hidden);
  };
  const first = d.querySelector('#app .rec');
  assert.deepEqual(search('mm'), [true, false, true]);
  assert.deepEqual(search('  MM '), [true, false, true]);
  assert.deepEqual(search(''), [true, true, true]);
  const note = d.querySelectorAll('#app .note')[1];
  note.value = '三号炉 甲班';
  note.dispatchEvent(new w.Event('input', { bubbles: true }));
  assert.deepEqual(search('甲班'), [false, true, false]);
  assert.equal(d.querySelector('#app .rec'), first, 'rows were not redrawn');
  assert.equal(w.eval('__modules.S.log[1].note'), '三号炉 甲班');
});

test('opening in the other unit converts the page first and keeps the entry as stored', async () => {
  const stamp = { projectName: '二号线', material: 'galvanized', manufacturingMode: 'AUTO' };
  const entry = { k: 't1', unit: 1, vals: { t1_Cm: '4500', t1_Cb: '2000' } };
  for (const kind of ['record', 'template']) {
    const state = kind === 'record'
      ? { log: [rec(0, Object.assign({}, entry, stamp))] }
      : { tpl: [tpl(0, Object.assign({ md: 'ecc' }, entry, stamp))] };
    const w = await openPage(Object.assign({ unit: 0, vals: { r1_Cb: '450', t1_Cm: '45' } }, state));
    w.eval(kind === 'record' ? `__modules.openLog('${rec(0).id}')` : `__modules.tplOpen('${tpl(0).id}')`);
    assert.deepEqual(ev(w, '[__modules.S.view, __modules.S.cur, __modules.S.unit, __modules.S.vals.t1_Cm, __modules.S.vals.t1_Cb, __modules.S.vals.r1_Cb, __modules.S.projectName, __modules.S.manufacturingMode]'),
      ['calc', 't1', 1, '4500', '2000', '4500', '二号线', 'AUTO'], kind);
    if (kind === 'template') {
      assert.equal(w.eval('__modules.S.vals.t1_mode'), 'ecc');
      assert.equal(toastText(w), '已调出模板：模板0');
    }
    assert.equal(stored(w).unit, 1);
  }
});

test('an entry with an unknown unit is refused before anything changes and can still be deleted', async () => {
  for (const unit of [2, 'mm', -1, 1.5]) {
    const w = await openPage({ unit: 0, vals: { r1_Cb: '450' }, log: [rec(0, { unit, vals: { t1_Cm: '9' } })],
      tpl: [tpl(0, { unit, vals: { t1_Cm: '9' } })] });
    const before = w.localStorage.getItem('sm10');
    for (const [open, msg] of [[`__modules.openLog('${rec(0).id}')`, /^这条工程记录的单位无法识别/], [`__modules.tplOpen('${tpl(0).id}')`, /^这个模板的单位无法识别/]]) {
      w.eval(open);
      assert.match(toastText(w), msg, String(unit));
      assert.deepEqual(ev(w, '[__modules.S.view, __modules.S.unit, __modules.S.vals.r1_Cb, __modules.S.vals.t1_Cm]'), ['home', 0, '450', null]);
    }
    assert.equal(w.localStorage.getItem('sm10'), before);
    await w.eval(`__modules.delLog('${rec(0).id}')`);
    await w.eval(`__modules.tplDelete('${tpl(0).id}')`);
    assert.deepEqual([stored(w).log.length, stored(w).tpl.length], [0, 0]);
  }
});

test('an invalid stored machine stops the opening with the reason', async () => {
  const w = await openPage({ unit: 0, vals: { t1_Cm: '45' }, projectName: '旧', log: [rec(0, { unit: 1, machine: { kerf: -1 }, vals: { t1_Cm: '9' } })],
    tpl: [tpl(0, { unit: 1, machine: { kerf: -1 } })] });
  w.eval(`__modules.useMachineConfig(class { constructor() { throw new Error('割缝宽度无效'); } })`);
  w.eval(`__modules.openLog('${rec(0).id}')`);
  assert.equal(toastText(w), '工程设备参数无效：割缝宽度无效');
  w.eval(`__modules.tplOpen('${tpl(0).id}')`);
  assert.equal(toastText(w), '模板设备参数无效：割缝宽度无效');
  assert.deepEqual(ev(w, '[__modules.S.view, __modules.S.unit, __modules.S.vals.t1_Cm, __modules.S.projectName]'), ['home', 0, '45', '旧']);
});

test('template panel: default name selected, Enter saves, empty saves under the default, 201st drops the oldest', async () => {
  const w = await openPage({ tpl: tpls(200) });
  w.eval("__modules.go('calc', 'r1'); __modules.S.vals.r1_mode = 'two'");
  w.eval('__modules.tplSave()');
  const d = w.document;
  const input = d.querySelector('#tplnm');
  const md = w.eval('__modules.stamp().slice(0, 5)');
  assert.equal(input.value, '万能大小头-两面偏 ' + md);
  assert.equal(d.querySelector('#ex-title').textContent, '存为模板');
  await new Promise((r) => w.requestAnimationFrame(() => w.requestAnimationFrame(r)));
  assert.equal(d.activeElement, input);
  assert.deepEqual([input.selectionStart, input.selectionEnd], [0, input.value.length]);
  input.value = '  3 号炉 φ200  ';
  input.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.equal(w.eval('__modules.EX_OV'), null, 'the panel closed');
  assert.equal(toastText(w), '已存模板：3 号炉 φ200');
  const t = w.eval('__modules.S.tpl[0]');
  assert.deepEqual([t.name, t.k, t.md, t.unit, t.calculationVersion], ['3 号炉 φ200', 'r1', 'two', 0, '3.21.7']);
  assert.equal(w.eval('__modules.S.tpl.length'), 200);
  assert.equal(w.eval('__modules.S.tpl[199].id'), tpl(198).id);

  w.eval("__modules.go('calc', 't2'); __modules.tplSave()");
  d.querySelector('#tplnm').value = '   ';
  d.querySelector('#tplgo').click();
  assert.deepEqual(ev(w, '[__modules.S.tpl[0].name, __modules.S.tpl[0].md]'), ['万能三通 ' + md, null]);
});

test('template rows preview the current fields with the stored values', async () => {
  const w = await openPage({ tpl: [tpl(0, { md: 'ecc', vals: { t1_Cm: '300', t1_Cb: '' }, projectName: '三号炉', unit: 1 })] });
  w.eval("__modules.go('tpl')");
  const row = w.document.querySelector('#app .rec');
  assert.equal(row.querySelector('.pv').textContent, '三通\u3000偏心\u3000主管周长 300\u3000支管周长 200\u3000支管三通长 50 · mm · 3.21.7');
  assert.equal(row.querySelectorAll('.pv')[1].textContent, '三号炉');
  assert.equal(row.getAttribute('data-search'), '模板0 三通 偏心 主管周长 300\u3000支管周长 200\u3000支管三通长 50 三号炉 mm');
  assert.match(row.querySelector('.tm').textContent, /^\d{4}-\d\d-\d\d$/);
});

test('hostile stored texts stay text; open and delete still work', async () => {
  const bad = (s) => s + HOSTILE;
  const w = await openPage({
    unit: 0,
    log: [{ id: bad('r1700000000000'), k: 't1', t: bad('t'), pv: bad('pv'), note: bad('n'), vals: { t1_Cm: '77' }, unit: 0,
      calculationVersion: bad('v'), projectName: bad('p'), material: bad('m') }],
    tpl: [{ id: bad('t1700000000000'), name: bad('nm'), k: 't1', md: bad('md'), unit: 0, calculationVersion: bad('v'),
      projectName: bad('p'), vals: { t1_Cm: bad('x') }, at: bad('at') }],
  });
  for (const view of ['home', 'log', 'tpl']) {
    w.eval(`__modules.go('${view}')`);
    const app = w.document.querySelector('#app');
    assert.equal(app.querySelectorAll('img').length, 0, view);
    assert.ok(app.textContent.includes(HOSTILE), view + ' shows the text');
  }
  w.eval("__modules.go('log')");
  assert.equal(w.document.querySelector('#app .note').value, bad('n'));
  w.document.querySelector('#app [data-open]').click();
  assert.deepEqual(ev(w, '[__modules.S.view, __modules.S.vals.t1_Cm]'), ['calc', '77']);
  w.eval("__modules.go('tpl')");
  w.document.querySelector('#app [data-tpldel]').click();
  await idle();
  w.eval("__modules.go('log')");
  w.document.querySelector('#app [data-del]').click();
  await idle();
  assert.deepEqual([stored(w).log.length, stored(w).tpl.length], [0, 0]);
});

test('delete: undo puts it back in its place; failures change nothing', async () => {
  const three = recs(3);
  const w = await openPage({ log: three });
  w.eval("__modules.go('log')");
  assert.equal(await w.eval(`__modules.delLog('${three[1].id}')`), true);
  assert.deepEqual(rowIds(w, 'data-id'), [three[0].id, three[2].id]);
  assert.equal(toastText(w), '已删除工程记录撤销');
  w.document.querySelector('.toast button').click();
  await idle();
  assert.deepEqual(rowIds(w, 'data-id'), three.map((r) => r.id));
  assert.deepEqual(stored(w).log.map((r) => r.id), three.map((r) => r.id));
  assert.equal(toastText(w), '已恢复');

  // The browser database refuses: nothing else happens.
  let removed = [];
  w.OVStorage = { remove: (kind, id) => { removed.push([kind, id]); return Promise.reject(new Error('busy')); } };
  assert.equal(await w.eval(`__modules.delLog('${three[0].id}')`), false);
  assert.equal(toastText(w), '删除失败，请重试');
  assert.deepEqual(removed, [['record', three[0].id]]);
  assert.equal(stored(w).log.length, 3);

  // Local storage refuses the delete, then the undo.
  w.OVStorage = { remove: () => Promise.resolve() };
  let restore = refuseWrites(w);
  assert.equal(await w.eval(`__modules.delLog('${three[0].id}')`), false);
  assert.equal(toastText(w), '本机存储写不进去，请重试');
  assert.equal(w.eval('__modules.S.log.length'), 3);
  restore();
  await w.eval(`__modules.delLog('${three[2].id}')`);
  restore = refuseWrites(w);
  w.document.querySelector('.toast button').click();
  await idle();
  assert.equal(toastText(w), '恢复失败：本机存储写不进去');
  assert.deepEqual(ev(w, '__modules.S.log.map((r) => r.id)'), [three[0].id, three[1].id]);
  restore();
});

test('templates delete with the template kind and text', async () => {
  const w = await openPage({ tpl: tpls(3) });
  const kinds = [];
  w.OVStorage = { remove: (kind) => { kinds.push(kind); return Promise.resolve(); } };
  w.eval("__modules.go('tpl')");
  w.document.querySelectorAll('#app [data-tpldel]')[1].click();
  await idle();
  assert.deepEqual(kinds, ['template']);
  assert.equal(toastText(w), '已删除模板撤销');
  assert.deepEqual(rowIds(w, 'data-tid'), [tpl(0).id, tpl(2).id]);
});

test("another page's change waits while a note has the focus", async () => {
  const w = await openPage({ log: recs(2) });
  w.eval("__modules.go('log')");
  const note = w.document.querySelector('#app .note');
  note.focus();
  const other = Object.assign({}, BASE, { log: [rec(5, { id: 'r1800000000000' })].concat(recs(2)) });
  w.localStorage.setItem('sm10', JSON.stringify(other));
  w.dispatchEvent(new w.StorageEvent('storage', { key: 'sm10' }));
  assert.equal(w.document.querySelector('#app .note'), note, 'no redraw under the cursor');
  assert.equal(w.document.querySelectorAll('#app .rec').length, 2);
  note.blur();
  assert.equal(w.document.querySelectorAll('#app .rec').length, 3);
});
