// Workgroups and drafts: the checks of a stored text, the repository's pending
// writes, commits with read-back, the two draft slots and damaged records set aside.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, newFactory, getAll, put, plain } = require('./helpers/storage-page.js');

const piece = (id, perComponent, extra) => ({ id, dxf: '0\nEOF\n', perComponent, ...extra });
const item = (pieces, extra) => ({
  id: 'c1', label: 'T1', snapshot: { schemaVersion: 2, id: 'c1', kind: 'declared-pieces', pieces }, ...extra,
});
const groups = (it) => [{ id: 'g1', name: '一号', items: [it] }];
const draft = (tag, extra) => ({ tag, data: '{"v":1}', ...extra });

function memoryKeyValue() {
  const m = new Map();
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)) };
}

test('stored texts are checked rule by rule', async () => {
  const { win } = await loadPage({});
  const check = (kind, value) => {
    try {
      win.OVManufacturingStore.validateRaw(kind, typeof value === 'string' ? value : JSON.stringify(value));
      return 'ok';
    } catch (e) {
      return e.message;
    }
  };
  const bad = '工作组结构无效';
  const cases = [
    ['workgroups', groups(item([piece('a', 300), piece('b', 200)])), 'ok'],
    ['workgroups', groups(item([piece('a', 300), piece('b', 201)])), bad],
    ['workgroups', groups(item([piece('a', 2.5)])), bad],
    ['workgroups', groups(item([piece('a', 0)])), bad],
    ['workgroups', groups(item([piece('a', 501)])), bad],
    ['workgroups', groups(item([piece('a', 1), piece('a', 1)])), bad],
    ['workgroups', groups(item([piece('a', 1, { dxf: '' })])), bad],
    ['workgroups', groups(item([])), bad],
    ['workgroups', groups(item([piece('a', 1)], { requiredSets: 0 })), bad],
    ['workgroups', groups(item([piece('a', 1)], { requiredSets: 10000 })), bad],
    ['workgroups', groups(item([piece('a', 1)], { requiredSets: 9999 })), 'ok'],
    ['workgroups', groups({ ...item([piece('a', 1)]), snapshot: { ...item([piece('a', 1)]).snapshot, id: 'other' } }), bad],
    ['workgroups', groups({ ...item([piece('a', 1)]), snapshot: { ...item([piece('a', 1)]).snapshot, schemaVersion: 1 } }), bad],
    ['workgroups', [{ id: '', name: 'x', items: [] }], bad],
    ['workgroups', {}, bad],
    ['workgroups', [], 'ok'],
    ['workgroups', '[{', '工作组数据损坏'],
    ['draft', '{', '排版工程数据损坏'],
    ['draft', draft('current-project'), 'ok'],
    ['draft', draft('current-project', { sourceTags: ['a', 3] }), '排版工程结构无效'],
    ['draft', { tag: 'x' }, '排版工程结构无效'],
    ['draft', [], '排版工程结构无效'],
    ['other', '{}', '制造数据类型无效'],
  ];
  for (const [kind, value, want] of cases) assert.equal(check(kind, value), want, JSON.stringify(value));
});

test('a draft\'s project text is judged by the layout reader when it is loaded', async () => {
  const freed = [];
  const SheetManufacturing = {
    NestingLayout: {
      deserialize: (text) => {
        if (text !== 'good') throw new Error('排版工程版本不支持');
        return { free: () => freed.push(text) };
      },
    },
  };
  const { win } = await loadPage({ SheetManufacturing });
  const v = (data) => win.OVManufacturingStore.validateRaw('draft', JSON.stringify({ tag: 't', data }));
  assert.throws(() => v('bad'), /^Error: 排版工程版本不支持$/);
  v('good');
  assert.deepEqual(freed, ['good'], 'the checked layout is released');
});

async function readyPage(factory = newFactory(), options = {}) {
  const page = await loadPage({ indexedDB: factory, ...options });
  await page.storage.ready;
  const repo = page.win.OVManufacturingStore.create(memoryKeyValue());
  return { factory, repo, ...page };
}

test('the repository reads what it wrote, each read a fresh copy, and commits with read-back', async () => {
  const { factory, repo, storage } = await readyPage();
  assert.deepEqual(plain(repo.readWorkgroups()), []);
  assert.equal(repo.readDraftAny(), null);
  const list = groups(item([piece('a', 2)]));
  const done = await repo.writeWorkgroups(list);
  assert.equal(done.kind, 'workgroups');
  const [meta] = await getAll(factory, 'meta');
  assert.deepEqual(plain(meta), { id: 'manufacturing_workgroups_current', schemaVersion: 1, raw: JSON.stringify(list),
    updatedAt: done.updatedAt });
  const a = repo.readWorkgroups();
  a[0].name = 'changed';
  assert.equal(repo.readWorkgroups()[0].name, '一号');
  assert.equal(storage.manufacturingRaw('workgroups'), JSON.stringify(list));

  assert.throws(() => repo.writeWorkgroups(groups(item([piece('a', 501)]))), /工作组结构无效/);
  assert.equal(repo.readWorkgroups()[0].items[0].snapshot.pieces[0].perComponent, 2, 'a refused write changes nothing');

  repo.writeSelectedGroup('g1');
  assert.equal(repo.readSelectedGroup(), 'g1');
});

test('drafts: tag-checked reads, deletion by null, and two slots that never overwrite each other', async () => {
  const factory = newFactory();
  const { repo, storage } = await readyPage(factory);
  await repo.writeDraft(draft('current-project'));
  await repo.writeDraft(draft('external-import', { data: '{"v":2}' }));
  assert.equal(repo.readDraft('current-project').data, '{"v":1}');
  assert.equal(repo.readDraft('external-import').data, '{"v":2}');
  assert.equal(repo.readDraft('other'), null);
  assert.equal(repo.readDraftAny().tag, 'current-project');

  // a fresh page finds both slots
  const again = await readyPage(factory);
  assert.equal(again.repo.readDraft('current-project').data, '{"v":1}');
  assert.equal(again.repo.readDraft('external-import').data, '{"v":2}');

  await storage.commitManufacturingRaw('draft', null);
  assert.equal(repo.readDraftAny(), null);
  assert.equal(repo.readDraft('external-import').tag, 'external-import');
});

test('reads before ready, and commits of the wrong kind or type, are refused', async () => {
  let release;
  const Engine = { ready: new Promise((r) => { release = r; }) };
  const { win, storage } = await loadPage({ indexedDB: newFactory(), Engine });
  const repo = win.OVManufacturingStore.create(memoryKeyValue());
  assert.throws(() => repo.readWorkgroups(), /制造数据尚未加载完成/);
  for (const [kind, raw] of [['nesting', '[]'], ['draft', 5], ['workgroups', undefined]]) {
    await assert.rejects(storage.commitManufacturingRaw(kind, raw), /^Error: 制造数据写入参数无效$/);
  }
  release();
  await storage.ready;
  assert.throws(() => storage.manufacturingRaw('nesting'), /制造数据类型无效/);
  assert.deepEqual(plain(repo.readWorkgroups()), []);
});

test('a newer pending write stays visible until its own commit settles; a failed commit falls back', async () => {
  const commits = [];
  const { win } = await loadPage({});
  let committed = null;
  win.OVStorage = {
    manufacturingRaw: () => committed,
    commitManufacturingRaw: (kind, raw) => new Promise((resolve, reject) => commits.push({ raw, resolve, reject })),
  };
  const repo = win.OVManufacturingStore.create(memoryKeyValue());
  const first = groups(item([piece('a', 1)]));
  const second = groups(item([piece('b', 2)]));
  const p1 = repo.writeWorkgroups(first);
  const p2 = repo.writeWorkgroups(second);
  assert.equal(repo.readWorkgroups()[0].items[0].snapshot.pieces[0].id, 'b');
  committed = commits[0].raw;
  commits[0].resolve({ kind: 'workgroups' });
  await p1;
  assert.equal(repo.readWorkgroups()[0].items[0].snapshot.pieces[0].id, 'b', 'the second write is still pending');
  commits[1].reject(new Error('disk'));
  await assert.rejects(p2, /disk/);
  assert.equal(repo.readWorkgroups()[0].items[0].snapshot.pieces[0].id, 'a', 'back to the last committed text');
});

// A draft given as a function is made after the change has returned: reads
// in between see it, writes before its task fold into one commit of the
// newest, and a fresh page finds exactly the text made.
test('a draft made later is read at once, folded into the newest, and committed with read-back', async () => {
  const factory = newFactory();
  const { repo, storage, win } = await readyPage(factory);
  const commits = [];
  win.OVStorage = Object.assign({}, storage, {
    commitManufacturingRaw: (kind, raw) => { commits.push(raw); return storage.commitManufacturingRaw(kind, raw); },
  });
  const made = [];
  const text = (v) => () => { made.push(v); return JSON.stringify(draft('current-project', { data: '{"v":' + v + '}' })); };

  const first = repo.writeDraftText('current-project', text(1));
  assert.deepEqual(made, [], 'nothing is made while the change runs');
  assert.equal(repo.readDraft('current-project').data, '{"v":1}', 'a read right after finds the draft');
  const second = repo.writeDraftText('current-project', text(2));
  const third = repo.writeDraftText('current-project', text(3));
  await Promise.all([first, second, third]);
  assert.deepEqual(made, [1, 3]);
  assert.deepEqual(commits, [JSON.stringify(draft('current-project', { data: '{"v":3}' }))]);
  assert.equal((await getAll(factory, 'meta'))[0].raw, commits[0]);
  assert.equal((await readyPage(factory)).repo.readDraft('current-project').data, '{"v":3}');

  // a plain write after a later one is the newest: the later one is not committed over it
  const lazy = repo.writeDraftText('current-project', text(4));
  const plainWrite = repo.writeDraft(draft('current-project', { data: '{"v":5}' }));
  await Promise.all([lazy, plainWrite]);
  assert.equal(commits.length, 2);
  assert.equal((await readyPage(factory)).repo.readDraft('current-project').data, '{"v":5}');

  // a text that cannot be made fails the write, and reads fall back to the stored draft
  const broken = repo.writeDraftText('current-project', () => { throw new Error('engine gone'); });
  await assert.rejects(broken, /engine gone/);
  assert.equal(repo.readDraft('current-project').data, '{"v":5}');
});

// A draft given as runs, where no worker writes it, is joined and stored on
// the page: the same bytes as its text, and a fresh page reads them.
test('a draft given as runs is stored as its text where no worker writes it', async () => {
  const factory = newFactory();
  const { repo, storage } = await readyPage(factory);
  const big = JSON.stringify('{"parts":[{"dxf":"0\\nEOF\\n 外"}]}').slice(1, -1);
  const runs = () => ['{"tag":"current-project","at":5,"sourceTags":[],"data":"', 1, '"}'];
  const text = Object.assign(() => runs().map((r) => (r === 1 ? big : r)).join(''), { runs, textOf: () => big });
  await repo.writeDraftText('current-project', text);
  const [meta] = (await getAll(factory, 'meta')).filter((r) => r.id === 'manufacturing_draft_current');
  assert.equal(meta.raw, text());
  assert.equal(JSON.parse(meta.raw).data, '{"parts":[{"dxf":"0\\nEOF\\n 外"}]}');
  assert.equal((await readyPage(factory)).repo.readDraft('current-project').data, JSON.parse(meta.raw).data);
  for (const bad of [null, { runs }, { runs, textOf: () => '' }]) {
    await assert.rejects(storage.commitManufacturingRuns('draft', bad), /^Error: 制造数据写入参数无效$/);
  }
  await assert.rejects(storage.commitManufacturingRuns('workgroups', text), /^Error: 制造数据写入参数无效$/);
});

test('commits run one at a time in the order asked', async () => {
  const { storage, factory } = await readyPage();
  const texts = [1, 2, 3].map((n) => JSON.stringify(groups(item([piece('p' + n, n)]))));
  const order = [];
  await Promise.all(texts.map((t, i) => storage.commitManufacturingRaw('workgroups', t).then(() => order.push(i))));
  assert.deepEqual(order, [0, 1, 2]);
  assert.equal((await getAll(factory, 'meta'))[0].raw, texts[2]);
});

test('a damaged stored record is set aside once, kept, and storage goes on working', async () => {
  const cases = [
    { id: 'manufacturing_draft_current', raw: 5, kind: 'draft', message: '制造数据结构无效：draft' },
    { id: 'manufacturing_workgroups_current', raw: '[{"id":"g"}]', kind: 'workgroups', message: '工作组结构无效' },
    { id: 'manufacturing_draft_current', raw: '{"tag":"current-project","data":"bad"}', kind: 'draft',
      message: '排版工程版本不支持' },
  ];
  const SheetManufacturing = {
    NestingLayout: { deserialize: (t) => { if (t === 'bad') throw new Error('排版工程版本不支持'); return {}; } },
  };
  for (const c of cases) {
    const factory = newFactory();
    await (await loadPage({ indexedDB: factory })).storage.ready;       // creates the database
    const planted = { id: c.id, schemaVersion: 1, raw: c.raw, updatedAt: 1 };
    await put(factory, 'meta', planted);
    const { storage, repo } = await readyPage(factory, { SheetManufacturing });
    assert.equal(storage.manufacturingStatus().ready, true, c.message);
    const reports = plain(storage.manufacturingSetAside());
    assert.equal(reports.length, 1);
    assert.deepEqual([reports[0].kind, reports[0].message], [c.kind, c.message]);
    assert.deepEqual(plain(storage.manufacturingSetAside()), [], 'reported once');

    const kept = (await getAll(factory, 'meta')).find((r) => r.id === reports[0].id);
    assert.equal(kept.raw, c.raw, 'the damaged text is kept as it was');
    assert.equal(kept.setAsideFrom, c.id);
    assert.equal(repo.readDraftAny(), null);
    await repo.writeDraft(draft('current-project', { data: 'good' }));
    await repo.writeWorkgroups([]);
    assert.equal(repo.readDraftAny().data, 'good');

    // the next page start finds clean records and reports nothing
    const next = await readyPage(factory, { SheetManufacturing });
    assert.deepEqual(plain(next.storage.manufacturingSetAside()), []);
    assert.equal(next.repo.readDraftAny().data, 'good');
  }
});

test('the draft check waits for the engine, so a bad draft is never let through unchecked', async () => {
  const factory = newFactory();
  await (await loadPage({ indexedDB: factory })).storage.ready;
  await put(factory, 'meta', { id: 'manufacturing_draft_current', schemaVersion: 1, raw: '{"tag":"t","data":"bad"}', updatedAt: 1 });
  let release;
  const SheetManufacturing = {};
  const Engine = { ready: new Promise((r) => { release = r; }) };
  const { storage } = await loadPage({ indexedDB: factory, Engine, SheetManufacturing });
  await new Promise((r) => setTimeout(r, 20));
  assert.equal(storage.manufacturingStatus().ready, false);
  // the layout reader only works once the engine is there
  SheetManufacturing.NestingLayout = { deserialize: () => { throw new Error('排版工程数据无效'); } };
  release();
  await storage.ready;
  assert.equal(plain(storage.manufacturingSetAside())[0].message, '排版工程数据无效');
  assert.equal(storage.manufacturingRaw('draft'), null);
});
