// The page's own readings agree with the engine's: numbers, length fields,
// the guarded run and the done-key revision.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./helpers/page-harness.js');

const CHOSEN = JSON.stringify({ modeChosen: true });

test('number text is read as the engine reads it', async () => {
  const w = await loadPage({ engine: true, storage: { sm10: CHOSEN } });
  const texts = ['1', ' 2.50 ', '.5', '5.', '+4', '-3', '1e3', '1E-2', '0x10', 'Infinity', '-Infinity', 'NaN', '1,5',
    '120cm', '  ', '1e', 'e5', '1e400', '--1', '0b1', '١٢', '1_000', '0.0000001'];
  for (const text of texts) {
    const f = w.__modules.Engine.call('fields', { k: 't1', vals: { t1_Cm: text }, unit: 0 }).fields.find((x) => x.id === 't1_Cm');
    const pageReads = Number.isFinite(w.__modules.readNumber(text));
    assert.equal(pageReads, f.problem === null, JSON.stringify(text));
    if (pageReads) assert.equal(w.eval(`__modules.S.vals.x = ${JSON.stringify(text)}; __modules.val('x', -1)`), Number(text.trim()));
  }
});

test('isLengthField agrees with the engine for every field of every mode and part count', async () => {
  const w = await loadPage({ engine: true, storage: { sm10: CHOSEN } });
  const cat = w.__modules.Engine.call('catalogue', {});
  let seen = 0;
  for (const p of cat.pages) {
    for (const mode of p.modes ? p.modes.map((m) => m[0]) : [null]) {
      const base = mode ? { [p.k + '_mode']: mode } : {};
      const first = w.__modules.Engine.call('fields', { k: p.k, vals: base, unit: 0 }).fields;
      const counts = first.filter((f) => /^[a-z]\d_n$/.test(f.id) && f.choices);
      const variants = counts.length ? counts[0].choices.map((c) => Object.assign({ [counts[0].id]: c }, base)) : [base];
      for (const vals of variants) {
        for (const f of w.__modules.Engine.call('fields', { k: p.k, vals, unit: 0 }).fields) {
          assert.equal(w.__modules.isLengthField(f.id), f.length, f.id);
          seen++;
        }
      }
    }
  }
  assert.ok(seen > 100);
});

test('calcOutput maps refusals to their pairs', async () => {
  const w = await loadPage({ engine: true, storage: { sm10: CHOSEN } });
  const cases = [
    [0, { t1_Cm: '' }, 't1', '参数没有填完整', /^C 主管周长需要填写有效数字；补齐后才能生成图纸和交付文件。$|需要填写有效数字；补齐后/],
    [0, { e3_nh: '2.5' }, 'e3', '数量要填整数', /^份数、页数、孔数及查看序号不能填小数，请修改输入。$/],
    [0, { s1_L: '1e300' }, 's1', '算不出来', /^输入的数据超出了几何范围，请检查。$/],
    [1, { h2_v: '3000000' }, 'h2', '数字大得不像话', /^「.*」比一公里还大，多半是多打了一个 0；请检查输入。$/],
    [1, { h2_by: '按直径', h2_v: '1200' }, 'h2', null, null],
  ];
  for (const [unit, vals, k, title, message] of cases) {
    w.eval(`__modules.S.unit = ${unit}; __modules.S.vals = ${JSON.stringify(vals)}`);
    const out = w.__modules.calcOutput(k);
    if (title === null) {
      assert.equal(out.err, undefined, JSON.stringify([vals, out.err]));
    } else {
      assert.equal(out.err[0], title, JSON.stringify(vals));
      assert.match(out.err[1], message);
    }
  }
});

test('a tick key changes with any input, unit or machining mode and returns with them', async () => {
  const w = await loadPage({ engine: true, storage: { sm10: CHOSEN } });
  w.eval(`__modules.S.unit = 0; __modules.S.vals = {}`);
  const base = w.__modules.doneKey('t1', 'k0');
  assert.match(base, /^t1:[0-9a-z]+:k0$/);
  const changes = ['__modules.S.vals.t1_Cm = "451"', '__modules.S.unit = 1', '__modules.S.manufacturingMode = "AUTO"', '__modules.S.vals.t1_mode = "ecc"',
    '__modules.S.vals.t1_L = "，"'];
  for (const change of changes) {
    w.eval(`__modules.S.unit = 0; __modules.S.vals = {}; __modules.S.manufacturingMode = "MANUAL"; ${change}`);
    assert.notEqual(w.__modules.doneKey('t1', 'k0'), base, change);
  }
  // A stored value equal to its default text is the same revision; an empty one is not.
  const def = w.__modules.Engine.call('fields', { k: 't1', vals: {}, unit: 0 }).fields.find((f) => f.id === 't1_Cm').defText;
  w.eval(`__modules.S.unit = 0; __modules.S.manufacturingMode = "MANUAL"; __modules.S.vals = { t1_Cm: ${JSON.stringify(def)} }`);
  assert.equal(w.__modules.doneKey('t1', 'k0'), base);
  w.eval(`__modules.S.vals = { t1_Cm: '' }`);
  assert.notEqual(w.__modules.doneKey('t1', 'k0'), base);
});
