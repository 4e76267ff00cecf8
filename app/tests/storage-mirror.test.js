// The browser database mirror over fake-indexeddb: hashes and outbox, removal,
// the schema, the storage chain and the sync switch.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, newFactory, getAll, put, withDb, plain } = require('./helpers/storage-page.js');

const rec = (n, extra) => ({ id: 'r' + (1700000000000 + n), k: 't1', pv: 'p' + n, ...extra });
const snap = (log, tpl = [], extra = {}) => ({ unit: 1, big: 0, theme: '', log, tpl, ...extra });

async function freshPage(factory = newFactory(), options = {}) {
  const page = await loadPage({ indexedDB: factory, ...options });
  await page.storage.ready;
  return { factory, ...page };
}

test('opening creates the five stores keyed by id and keeps an older database\'s data', async () => {
  const factory = newFactory();
  await withDb(factory, () => {}, { version: 1, upgrade: (db) => db.createObjectStore('records', { keyPath: 'id' }) });
  await put(factory, 'records', { id: 'old', k: 't1' });
  const { storage } = await freshPage(factory);
  await storage.setSyncEnabled(false);
  await withDb(factory, (db) => {
    assert.equal(db.version, 2);
    assert.deepEqual([...db.objectStoreNames].sort(), ['meta', 'records', 'settings', 'sync_outbox', 'templates']);
    for (const name of db.objectStoreNames) {
      const os = db.transaction(name).objectStore(name);
      assert.equal(os.keyPath, 'id');
      assert.equal(os.autoIncrement, false);
    }
  });
  assert.deepEqual(plain(await getAll(factory, 'records')), [{ id: 'old', k: 't1' }]);
});

test('with sync on, only changed records are queued, one entry per record', async () => {
  const { factory, storage } = await freshPage();
  assert.equal(await storage.setSyncEnabled(1), true);
  assert.equal(await storage.syncEnabled(), true);
  const s1 = snap([rec(1), rec(2)], [{ id: 't1', name: 'T', at: 5 }]);
  await storage.mirrorSnapshot(s1);
  const first = await getAll(factory, 'sync_outbox');
  assert.deepEqual(first.map((e) => e.id).sort(), ['record:r1700000000001', 'record:r1700000000002', 'template:t1']);
  await storage.mirrorSnapshot(s1);
  assert.deepEqual(plain(await getAll(factory, 'sync_outbox')), plain(first), 'the same snapshot queues nothing');

  await storage.mirrorSnapshot(snap([rec(1, { note: 'changed' }), rec(2)], s1.tpl));
  const after = await getAll(factory, 'sync_outbox');
  assert.equal(after.length, 3);
  const changed = after.find((e) => e.id === 'record:r1700000000001');
  const older = first.find((e) => e.id === 'record:r1700000000001');
  assert.notEqual(changed.change_id, older.change_id);
  assert.match(changed.change_id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.deepEqual(plain(changed), {
    id: 'record:r1700000000001', change_id: changed.change_id, record_id: 'r1700000000001', kind: 'record',
    payload: rec(1, { note: 'changed' }), base_rev: 0, deleted: false, created_at: changed.created_at, attempts: 0,
  });
});

test('with sync off the copies and their hashes are stored and nothing is queued', async () => {
  const { factory, storage } = await freshPage();
  assert.equal(await storage.syncEnabled(), false, 'off by default');
  await storage.mirrorSnapshot(snap([rec(1, { sync_conflict: true }), { k: 'no-id' }, 7, null]));
  assert.deepEqual(await getAll(factory, 'sync_outbox'), []);
  const records = await getAll(factory, 'records');
  assert.equal(records.length, 2, 'non-objects are skipped, an item without id gets one');
  const one = records.find((r) => r.id === 'r1700000000001');
  assert.equal(one.__syncRev, 0);
  assert.equal(one.__localHash, JSON.stringify({ id: 'r1700000000001', k: 't1', pv: 'p1' }));
  const made = records.find((r) => r.k === 'no-id');
  assert.match(made.id, /^[0-9a-f-]{36}$/);
});

test('a conflict copy stays marked when the page\'s item lacks the flag', async () => {
  const { factory, storage } = await freshPage();
  await storage.mirrorSnapshot(snap([rec(1, { sync_conflict: true })]));
  await storage.mirrorSnapshot(snap([rec(1)]));
  assert.equal((await getAll(factory, 'records'))[0].sync_conflict, true);
});

test('the settings record holds the page settings with their defaults, nothing else', async () => {
  const { factory, storage } = await freshPage();
  await storage.mirrorSnapshot(snap([], [], { cutStartCorner: 'tl', manufacturingMode: 'AUTO', modeChosen: 1 }));
  const [settings] = plain(await getAll(factory, 'settings'));
  assert.equal(settings.id, 'app');
  assert.equal(typeof settings.updated_at, 'number');
  assert.deepEqual(settings.value, {
    unit: 1, big: 0, theme: '', vals: {}, manufacturingMode: 'AUTO', modeChosen: true, projectName: '', material: '',
    machine: null, machineTemplates: [], done: {}, wo: null, rot: null,
  });
});

test('removal: a never-synced record leaves nothing queued; a synced one leaves its deletion', async () => {
  const { factory, storage } = await freshPage();
  await storage.setSyncEnabled(true);
  await storage.mirrorSnapshot(snap([rec(1)]));
  await storage.remove('record', 'r1700000000001');
  assert.deepEqual(await getAll(factory, 'records'), []);
  assert.deepEqual(await getAll(factory, 'sync_outbox'), [], 'pending change dropped, no deletion queued');

  await put(factory, 'templates', { id: 't9', name: 'T', __syncRev: 5, __localHash: '{}' });
  await storage.setSyncEnabled(false);
  await storage.remove('template', 't9');
  const [entry] = plain(await getAll(factory, 'sync_outbox'));
  assert.deepEqual({ ...entry, change_id: 'x', created_at: 0 }, {
    id: 'template:t9', change_id: 'x', record_id: 't9', kind: 'template', payload: null, base_rev: 5,
    deleted: true, created_at: 0, attempts: 0,
  });
  // a second removal from a page that had not caught up keeps that deletion
  await storage.remove('template', 't9');
  assert.equal((await getAll(factory, 'sync_outbox')).length, 1);
});

test('undoing the delete of a synced record drops its queued deletion and keeps its revision', async () => {
  for (const syncOn of [false, true]) {
    const { factory, storage } = await freshPage();
    const item = rec(3);
    await put(factory, 'records', { ...item, __syncRev: 5, __localHash: 'h', sync_conflict: false });
    await storage.remove('record', item.id);
    await storage.setSyncEnabled(syncOn);
    await storage.mirrorSnapshot(snap([item]));
    const [stored] = await getAll(factory, 'records');
    assert.equal(stored.__syncRev, 5, 'sync ' + syncOn);
    const outbox = plain(await getAll(factory, 'sync_outbox'));
    if (!syncOn) assert.deepEqual(outbox, [], 'nothing queued with sync off');
    else {
      assert.equal(outbox.length, 1);
      assert.deepEqual([outbox[0].deleted, outbox[0].base_rev, outbox[0].payload], [false, 5, item]);
    }
  }
});

test('the mirror never deletes: a record cut from the list stays in the database', async () => {
  const { factory, storage } = await freshPage();
  await storage.mirrorSnapshot(snap([rec(2), rec(1)]));
  await storage.mirrorSnapshot(snap([rec(2)]));
  assert.equal((await getAll(factory, 'records')).length, 2);
});

test('mirror and removal run one after another, a failure does not stop the next step', async () => {
  const { factory, storage } = await freshPage();
  const order = [];
  const steps = [
    storage.mirrorSnapshot(snap([rec(1), rec(2)])).then(() => order.push('mirror')),
    storage.remove('record', 'r1700000000001').then(() => order.push('remove')),
    storage.mirrorSnapshot(snap([{ id: 'bad', fn: () => 1 }])).then(() => order.push('bad mirror'), () => order.push('bad mirror failed')),
    storage.remove('record', 'r1700000000002').then(() => order.push('remove 2')),
  ];
  await Promise.all(steps);
  assert.deepEqual(order, ['mirror', 'remove', 'bad mirror failed', 'remove 2']);
  assert.deepEqual(await getAll(factory, 'records'), []);
});

test('ready mirrors the stored snapshot first; without one it only loads the manufacturing records', async () => {
  const factory = newFactory();
  const { storage } = await loadPage({ indexedDB: factory, snapshot: snap([rec(1)]) });
  assert.equal(storage.manufacturingStatus().ready, false);
  await storage.ready;
  assert.equal(storage.manufacturingStatus().ready, true);
  assert.equal((await getAll(factory, 'records')).length, 1);

  const empty = newFactory();
  await (await loadPage({ indexedDB: empty })).storage.ready;
  assert.deepEqual(await getAll(empty, 'settings'), []);
});

test('without IndexedDB, ready rejects and every operation reports it', async () => {
  const { storage } = await loadPage({ indexedDB: undefined });
  await assert.rejects(storage.ready, /IndexedDB unavailable/);
  assert.equal(storage.manufacturingStatus().ready, false);
  await assert.rejects(storage.mirrorSnapshot(snap([])), /IndexedDB unavailable/);
  await assert.rejects(storage.remove('record', 'x'), /IndexedDB unavailable/);
  await assert.rejects(storage.commitManufacturingRaw('draft', null), /IndexedDB unavailable/);
  assert.equal(await storage.mirrorSnapshot('not an object'), undefined);
});
