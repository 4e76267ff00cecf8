// One sync run (OVStorage.syncNow) over fake-indexeddb against the service
// stand-in: batches, replaced changes, conflicts, skipped pulls, paging, the
// guards against answers that would loop, switch-on upload and the cursor's owner.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, newFactory, getAll, plain } = require('./helpers/storage-page.js');
const { startStandin } = require('../../service-standin/tests/standin-client');

const PHONE = '13700000003';
const rec = (n, extra) => ({ id: 'r' + n, k: 't1', note: 'n' + n, at: 1700000000000 + n, ...extra });
const snap = (log, tpl = []) => ({ unit: 1, big: 0, theme: '', log, tpl });

async function setup(t) {
  const s = await startStandin();
  t.after(() => s.close());
  const { access_token: token } = (await s.smsLogin(PHONE)).j;
  return { s, token };
}

// A device: its own database, sync switched on, and a run with the stand-in's token.
async function device(s, token, { on = true, wrapFetch = (f) => f, account = PHONE } = {}) {
  const factory = newFactory();
  const { storage } = await loadPage({ indexedDB: factory });
  await storage.ready;
  if (on) await storage.setSyncEnabled(true);
  const dev = { factory, storage, token };
  dev.run = (extra = {}) => storage.syncNow(Object.assign({ baseUrl: s.origin + '/', token: dev.token, deviceId: 'dev-x', account,
    fetchImpl: wrapFetch(fetch, dev) }, extra));
  dev.records = async () => plain(await getAll(factory, 'records'));
  dev.outbox = async () => plain(await getAll(factory, 'sync_outbox'));
  return dev;
}

const pushes = async (s) => (await s.get('/__test/log')).j.log.filter((e) => e.method === 'POST' && e.path === '/api/v2/sync');
const served = async (s) => Object.fromEntries((await s.get('/__test/items?phone=' + PHONE)).j.items.map((it) => [it.id, it]));

test('250 queued changes go out as 100, 100 and 50, oldest first; the run answers public forms', async (t) => {
  const { s, token } = await setup(t);
  const a = await device(s, token);
  const log = Array.from({ length: 250 }, (_, i) => rec(i));
  // Queued one at a time so that each change is older than the next.
  for (let i = 0; i < 250; i += 50) await a.storage.mirrorSnapshot(snap(log.slice(0, i + 50)));
  const out = await a.run();
  assert.deepEqual([out.disabled, out.pushed, out.conflicts], [false, 250, 0]);
  assert.equal((await pushes(s)).length, 3);
  const items = await served(s);
  assert.ok(items.r0.cursor < items.r60.cursor && items.r60.cursor < items.r240.cursor);
  assert.ok(out.records.every((r) => !Object.keys(r).some((k) => k.startsWith('__'))));
  assert.equal(out.records.length, 250);
  assert.deepEqual(await a.outbox(), []);
});

test('a change edited again during its push keeps its new entry on the returned revision and goes out in the same run', async (t) => {
  const { s, token } = await setup(t);
  let edited = false;
  const a = await device(s, token, { wrapFetch: (f, dev) => async (url, init) => {
    if (!edited && init.method === 'POST') {
      edited = true;
      await dev.storage.mirrorSnapshot(snap([rec(1, { note: 'second' })]));
    }
    return f(url, init);
  } });
  await a.storage.mirrorSnapshot(snap([rec(1)]));
  const out = await a.run();
  assert.equal(out.pushed, 2);
  const item = (await served(s)).r1;
  assert.deepEqual([item.rev, item.payload.note], [2, 'second']);
  assert.equal((await a.records())[0].__syncRev, 2);
  assert.deepEqual(await a.outbox(), []);
});

test('two devices edit one record: the late one becomes the conflict copy, the service content comes back under the id', async (t) => {
  const { s, token } = await setup(t);
  const a = await device(s, token);
  const b = await device(s, token);
  await a.storage.mirrorSnapshot(snap([rec(1)]));
  await a.run();
  const pulled = await b.run();
  assert.deepEqual(pulled.records.map((r) => r.id), ['r1']);
  await a.storage.mirrorSnapshot(snap([rec(1, { note: 'from a' })]));
  await b.storage.mirrorSnapshot(snap([rec(1, { note: 'from b' })]));
  await a.run();
  const out = await b.run();
  assert.equal(out.conflicts, 1);
  const byId = Object.fromEntries(out.records.map((r) => [r.id, r]));
  assert.deepEqual(Object.keys(byId).sort(), ['r1', 'r1:conflict:1']);
  assert.equal(byId.r1.note, 'from a');
  assert.equal(byId['r1:conflict:1'].note, 'from b');
  assert.equal(byId['r1:conflict:1'].sync_conflict, true);
  const back = await a.run();
  assert.deepEqual(back.records.map((r) => [r.id, r.note]).sort(), [['r1', 'from a'], ['r1:conflict:1', 'from b']]);
});

test('a pulled change of a record with a pending change is skipped and the cursor stays below it', async (t) => {
  const { s, token } = await setup(t);
  const a = await device(s, token);
  await a.storage.mirrorSnapshot(snap([rec(1), rec(2)]));
  await a.run();
  let saveDuringPull = false;
  const b = await device(s, token, { wrapFetch: (f, dev) => async (url, init) => {
    if (saveDuringPull && init.method === 'GET') {
      saveDuringPull = false;
      await dev.storage.mirrorSnapshot(snap([rec(2, { note: 'b edits' })]));
    }
    return f(url, init);
  } });
  saveDuringPull = true;
  await b.run();
  const held = await b.records();
  assert.deepEqual(held.map((r) => [r.id, r.note]), [['r1', 'n1'], ['r2', 'b edits']], 'r1 pulled; r2 kept as edited');
  const cursor = (plain(await getAll(b.factory, 'meta')).find((m) => m.id === 'sync_cursor'));
  assert.equal(cursor.value, (await served(s)).r2.cursor - 1);
  const next = await b.run();
  assert.deepEqual(next.records.map((r) => [r.id, r.note]).sort(), [['r1', 'n1'], ['r2', 'n2'], ['r2:conflict:1', 'b edits']],
    'the skipped change arrives; the edit made without it is kept as a copy');
});

test('pulls continue while has_more is true, within one run', async (t) => {
  const { s, token } = await setup(t);
  const a = await device(s, token);
  await a.storage.mirrorSnapshot(snap(Array.from({ length: 230 }, (_, i) => rec(i))));
  await a.run();
  const b = await device(s, token);
  const out = await b.run();
  assert.equal(out.records.length, 230);
  const gets = (await s.get('/__test/log')).j.log.filter((e) => e.method === 'GET' && e.path === '/api/v2/sync');
  assert.deepEqual(gets.slice(-2).map((e) => e.query), ['?cursor=0&limit=200', '?cursor=200&limit=200']);
});

const GUARDS = [
  ['a short results list', { method: 'POST', path: '/api/v2/sync', short_results: 1, times: 1 }, 1],
  ['results with empty entries', { method: 'POST', path: '/api/v2/sync', body: { results: [{}, {}] }, times: 5 }, 0],
  ['more pages on an unmoving cursor', { method: 'GET', path: '/api/v2/sync', body: { changes: [{ id: 'x', kind: 'record', rev: 1, deleted: false, payload: {}, cursor: 1 }], cursor: 0, has_more: true } }, 0],
  ['more pages with no changes', { method: 'GET', path: '/api/v2/sync', body: { changes: [], cursor: 9, has_more: true } }, 0],
  ['a push answer that is not JSON', { method: 'POST', path: '/api/v2/sync', bad_json: true, times: 1 }, 0],
  ['a pull answer that is not JSON', { method: 'GET', path: '/api/v2/sync', bad_json: true }, 0],
];
for (const [name, rule, left] of GUARDS) {
  test(`guard: ${name} fails the run with the incomplete message, without looping`, async (t) => {
    const { s, token } = await setup(t);
    const a = await device(s, token);
    await a.storage.mirrorSnapshot(snap([rec(1), rec(2)]));
    await s.post('/__test/faults', { rules: [rule] });
    await assert.rejects(a.run(), { message: '同步响应不完整，稍后将自动重试' });
    assert.ok((await pushes(s)).length <= 2);
    if (rule.method === 'POST' && !rule.bad_json) assert.equal((await a.outbox()).length, rule.short_results ? left : 2, 'unanswered changes stay queued');
  });
}

test('a hung request fails at its time limit with the product\'s message; refusals carry their status', async (t) => {
  const { s, token } = await setup(t);
  const a = await device(s, token);
  await a.storage.mirrorSnapshot(snap([rec(1)]));
  await s.post('/__test/faults', { rules: [{ method: 'POST', path: '/api/v2/sync', hang: true, times: 1 }] });
  await assert.rejects(a.run({ requestMs: 300 }), { message: '同步服务没有及时响应，稍后将自动重试' });
  assert.equal((await a.outbox()).length, 1);
  await s.post('/__test/faults', { rules: [{ method: 'POST', path: '/api/v2/sync', status: 502, body: '<html>', times: 1 }] });
  await assert.rejects(a.run(), { message: '同步服务返回 502', status: 502 });
  a.token = 'expired';
  await assert.rejects(a.run(), (e) => e.status === 401 && e.message === '登录已过期，请重新登录');
  a.token = token;
  assert.equal((await a.run()).pushed, 1);
  await assert.rejects(a.run({ baseUrl: 'http://127.0.0.1:9' }), { message: '连不上同步服务，稍后将自动重试' });
});

test('switched off: no request; switching on queues everything never synced or changed since, once', async (t) => {
  const { s, token } = await setup(t);
  const a = await device(s, token, { on: false });
  await a.storage.mirrorSnapshot(snap([rec(1), rec(2)], [{ id: 't1', name: 'T', at: 5 }]));
  assert.deepEqual(plain(await a.run()), { disabled: true });
  assert.equal((await s.get('/__test/log')).j.log.filter((e) => e.path === '/api/v2/sync').length, 0);
  await a.storage.setSyncEnabled(true);
  await a.storage.queueUnsynced();
  assert.equal((await a.outbox()).length, 3);
  assert.equal((await a.run()).pushed, 3);
  await a.storage.queueUnsynced();
  assert.deepEqual(await a.outbox(), [], 'synced copies are not queued again');
  await a.storage.setSyncEnabled(false);
  await a.storage.mirrorSnapshot(snap([rec(1, { note: 'offline edit' }), rec(2)], [{ id: 't1', name: 'T', at: 5 }]));
  await a.storage.setSyncEnabled(true);
  await a.storage.queueUnsynced();
  assert.deepEqual((await a.outbox()).map((e) => [e.record_id, e.base_rev]), [['r1', 1]]);
});

test('delete, undo, switch on: the record stays on both sides', async (t) => {
  const { s, token } = await setup(t);
  const a = await device(s, token);
  await a.storage.mirrorSnapshot(snap([rec(1)]));
  await a.run();
  await a.storage.setSyncEnabled(false);
  await a.storage.remove('record', 'r1');
  await a.storage.mirrorSnapshot(snap([rec(1)]));
  await a.storage.setSyncEnabled(true);
  await a.storage.queueUnsynced();
  const out = await a.run();
  assert.deepEqual(out.records.map((r) => r.id), ['r1']);
  assert.equal((await served(s)).r1.deleted, false);
});

test('the cursor belongs to its account: another phone pulls from 0', async (t) => {
  const { s, token } = await setup(t);
  const a = await device(s, token);
  await a.storage.mirrorSnapshot(snap([rec(1)]));
  await a.run();
  const other = (await s.smsLogin('13700000009')).j.access_token;
  await a.run({ token: other, account: '13700000009' });
  const gets = (await s.get('/__test/log')).j.log.filter((e) => e.method === 'GET' && e.path === '/api/v2/sync');
  assert.equal(gets[gets.length - 1].query, '?cursor=0&limit=200');
  await a.storage.forgetSyncCursor();
  await a.run();
  assert.equal((await s.get('/__test/log')).j.log.filter((e) => e.method === 'GET').pop().query, '?cursor=0&limit=200');
});
