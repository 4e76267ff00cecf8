// The snapshot store "sm10": reading, merging of records and templates across
// pages, replacing writes, and two pages adding and deleting in turn.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadPageModules } = require('./helpers/page-modules.js');

class FakeLocalStorage {
  constructor() { this.map = new Map(); this.refuse = false; }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) {
    if (this.refuse) throw new Error('QuotaExceededError');
    this.map.set(k, String(v));
  }
  removeItem(k) { this.map.delete(k); }
}

// One page of the application: its own store memory and state over shared storage.
async function openPage(storage, extras = {}) {
  const sandbox = { localStorage: storage, ...extras };
  sandbox.window = sandbox;
  vm.createContext(sandbox);
  const { OVAppStore: store } = await loadPageModules(sandbox, ['platform/app-store.js']);
  const S = store.hydrate({ unit: 0, log: [], tpl: [] });
  return {
    store, S,
    save(replace = false) {
      const { snapshot } = store.write({ ...S }, replace);
      S.log = snapshot.log;
      S.tpl = snapshot.tpl;
    },
    refresh() { store.refreshCollections(S); },
  };
}

const ids = (list) => Array.from(list || [], (x) => x.id);
const rec = (ms, extra) => ({ id: 'r' + ms, k: 't1', ...extra });
const put = (storage, snap) => storage.setItem('sm10', JSON.stringify(snap));
const stored = (storage) => JSON.parse(storage.getItem('sm10'));

test('read gives null for anything but a stored JSON object', async () => {
  const cases = [[null, null], ['not json', null], ['[]', null], ['null', null], ['3', null], ['"x"', null],
    ['{"unit":1}', { unit: 1 }]];
  for (const [text, want] of cases) {
    const storage = new FakeLocalStorage();
    if (text !== null) storage.setItem('sm10', text);
    const page = await openPage(storage);
    assert.deepEqual(JSON.parse(JSON.stringify(page.store.read())), want, String(text));
  }
  const broken = { getItem() { throw new Error('SecurityError'); } };
  assert.equal((await openPage(broken)).store.read(), null);
});

test('hydrate copies the stored fields that are present and not null', async () => {
  const storage = new FakeLocalStorage();
  put(storage, { unit: 1, theme: null, projectName: 'P', log: [rec(1700000000001)], stray: 5 });
  const page = await openPage(storage);
  const S = page.store.hydrate({ unit: 0, theme: 'dark', big: 0 });
  assert.deepEqual(JSON.parse(JSON.stringify(S)),
    { unit: 1, theme: 'dark', big: 0, projectName: 'P', log: [rec(1700000000001)] });
});

test('merging follows the stored list, the memory of seen ids and the time stamps', async () => {
  const r = (n) => rec(1700000000000 + n);
  const cases = [
    { name: 'another page added r3 while this page made r2',
      first: [r(1)], later: [r(3), r(1)], mine: [r(2), r(1)], want: [r(3), r(2), r(1)] },
    { name: 'another page deleted r1 that this page had seen',
      first: [r(2), r(1)], later: [r(2)], mine: [r(2), r(1)], want: [r(2)] },
    { name: 'a record made since the last look survives although storage lacks it',
      first: [r(1)], later: [], mine: [r(5), r(1)], want: [r(5)] },
    { name: 'without extra items the list keeps this page\'s order',
      first: [r(1), r(3), r(2)], later: [r(1), r(3), r(2)], mine: [r(1), r(3), r(2)], want: [r(1), r(3), r(2)] },
    { name: 'a conflict copy keeps the time of its original id',
      first: [], later: [{ id: 'r1700000000300:conflict:ab' }], mine: [r(500), r(100)],
      want: [r(500), { id: 'r1700000000300:conflict:ab' }, r(100)] },
    { name: 'equal stamps keep this page first',
      first: [], later: [{ id: 'r1700000000007', k: 'theirs' }, { id: 'r1700000000007b' }], mine: [rec(1700000000007, { k: 'mine' })],
      want: [rec(1700000000007, { k: 'mine' }), { id: 'r1700000000007b' }] },
    { name: 'items without id are dropped, stored duplicates added once',
      first: [], later: [r(9), r(9), { k: 'noid' }], mine: [{ k: 'x' }, r(4)], want: [r(9), r(4)] },
  ];
  for (const c of cases) {
    const storage = new FakeLocalStorage();
    put(storage, { log: c.first });
    const page = await openPage(storage);
    put(storage, { log: c.later });
    const { snapshot } = page.store.write({ unit: 1, log: c.mine, tpl: [] });
    assert.deepEqual(JSON.parse(JSON.stringify(snapshot.log)), c.want, c.name);
    assert.deepEqual(stored(storage).log, c.want, c.name);
  }
});

test('templates with `at` and records with only an id time merge in one order, within the caps', async () => {
  const storage = new FakeLocalStorage();
  const page = await openPage(storage);
  put(storage, { tpl: [{ id: 't1700000000900' }, { id: 'y', at: 1700000000100 }] });
  const { snapshot } = page.store.write({ tpl: [{ id: 'x', at: 1700000000500 }], log: [] });
  assert.deepEqual(ids(snapshot.tpl), ['t1700000000900', 'x', 'y']);

  const theirs = Array.from({ length: 40 }, (_, i) => rec(1700000000000 + 2 * i));
  const mine = Array.from({ length: 40 }, (_, i) => rec(1700000000001 + 2 * i));
  put(storage, { log: theirs, tpl: [] });
  const merged = page.store.write({ log: mine, tpl: [] }).snapshot.log;
  assert.equal(merged.length, 60);
  assert.equal(merged[0].id, 'r1700000000079');
  assert.equal(merged[59].id, 'r1700000000020', 'the oldest are cut');
});

test('a replacing write honours this page\'s deletions and does not undo other pages\' choices', async () => {
  const storage = new FakeLocalStorage();
  put(storage, { log: [rec(1700000000002), rec(1700000000001), rec(1700000000000)] });
  const page = await openPage(storage);
  // another page adds r3 and deletes r0, unseen by this page; this page deletes r2
  put(storage, { log: [rec(1700000000003), rec(1700000000002), rec(1700000000001)] });
  page.S.log = [rec(1700000000001), rec(1700000000000)];
  page.save(true);
  assert.deepEqual(ids(stored(storage).log), ['r1700000000003', 'r1700000000001']);
  // undo puts r2 back at its old place, as given
  page.S.log = [rec(1700000000003), rec(1700000000002), rec(1700000000001)];
  page.save(true);
  assert.deepEqual(ids(stored(storage).log), ['r1700000000003', 'r1700000000002', 'r1700000000001']);
});

test('a refused write throws, leaves storage and the memory of seen ids as they were', async () => {
  const storage = new FakeLocalStorage();
  put(storage, { log: [rec(1700000000001)] });
  const page = await openPage(storage);
  const before = storage.getItem('sm10');
  storage.refuse = true;
  assert.throws(() => page.store.write({ log: [], tpl: [] }), /QuotaExceeded/);
  assert.equal(storage.getItem('sm10'), before);
  storage.refuse = false;
  // r1 is still remembered as seen, so its absence from storage now reads as a deletion
  put(storage, { log: [] });
  assert.deepEqual(ids(page.store.write({ log: [rec(1700000000001)], tpl: [] }).snapshot.log), []);
});

test('a missing or damaged stored snapshot is not read as every record deleted', async () => {
  for (const damage of [(st) => st.removeItem('sm10'), (st) => st.setItem('sm10', '{"log":[')]) {
    const storage = new FakeLocalStorage();
    put(storage, { log: [rec(1700000000002), rec(1700000000001)], tpl: [] });
    const page = await openPage(storage);
    damage(storage);
    page.refresh();
    assert.deepEqual(ids(page.S.log), ['r1700000000002', 'r1700000000001']);
    page.save();
    assert.deepEqual(ids(stored(storage).log), ['r1700000000002', 'r1700000000001'], 'the next write stores them again');
  }
});

test('every write hands the written copy to the mirror; its failure does not fail the write', async () => {
  const storage = new FakeLocalStorage();
  const mirrored = [];
  const page = await openPage(storage, { OVStorage: { mirrorSnapshot: (s) => { mirrored.push(s); return Promise.reject(new Error('idb')); } } });
  const result = page.store.write({ unit: 1, log: [rec(1700000000001)], tpl: [] });
  assert.equal(mirrored[0], result.snapshot);
  await assert.rejects(result.mirrored, /idb/);
  assert.equal(stored(storage).unit, 1);
  await (await openPage(new FakeLocalStorage())).store.write({ log: [], tpl: [] }).mirrored;
});

// A small deterministic generator, so a failing sequence can be replayed.
function prng(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 2 ** 32; };
}

test('two pages adding, deleting and undoing in turn lose no record the user kept', async () => {
  for (let seed = 1; seed <= 200; seed++) {
    const rand = prng(seed);
    const storage = new FakeLocalStorage();
    const pages = [await openPage(storage), await openPage(storage)];
    const pendingEvent = [false, false];
    const created = new Set();
    const deletes = new Map();      // id -> deletions not undone
    const undone = new Set();
    let clock = 1700000000000;
    let lastDelete = null;

    const wrote = (p) => { pendingEvent[1 - p] = true; };
    for (let step = 0; step < 50; step++) {
      const p = rand() < 0.5 ? 0 : 1;
      const page = pages[p];
      const roll = rand();
      if (pendingEvent[p] && rand() < 0.5) {          // the storage event arrives, maybe late
        page.refresh();
        pendingEvent[p] = false;
        lastDelete = null;
      } else if (roll < 0.45 && created.size < 55) {
        const r = rec(clock += 1 + Math.floor(rand() * 5));
        created.add(r.id);
        page.S.log = [r, ...page.S.log];
        page.save();
        wrote(p);
        lastDelete = null;
      } else if (roll < 0.8 && page.S.log.length) {
        const at = Math.floor(rand() * page.S.log.length);
        const item = page.S.log[at];
        page.S.log = page.S.log.filter((_, i) => i !== at);
        page.save(true);
        deletes.set(item.id, (deletes.get(item.id) || 0) + 1);
        wrote(p);
        lastDelete = { p, at, item };
      } else if (lastDelete && lastDelete.p === p) {    // "撤销" right after the delete
        const list = page.S.log.slice();
        list.splice(lastDelete.at, 0, lastDelete.item);
        page.S.log = list;
        page.save(true);
        deletes.set(lastDelete.item.id, deletes.get(lastDelete.item.id) - 1);
        undone.add(lastDelete.item.id);
        wrote(p);
        lastDelete = null;
      }
    }
    for (const page of pages) page.refresh();
    // Kept: never deleted, or every delete undone. Gone: deleted and never undone.
    // A stale page undoing its delete of a record the other page also deleted may keep it.
    const kept = [...created].filter((id) => !deletes.get(id));
    const gone = [...created].filter((id) => deletes.get(id) && !undone.has(id));
    const inStorage = new Set(ids(stored(storage).log));
    for (const id of kept) assert.ok(inStorage.has(id), `seed ${seed}: ${id} lost`);
    for (const id of gone) assert.ok(!inStorage.has(id), `seed ${seed}: ${id} came back`);
    for (const page of pages) assert.deepEqual(ids(page.S.log).sort(), [...inStorage].sort(), 'page state, seed ' + seed);
  }
});
