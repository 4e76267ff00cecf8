// The sync scheduler and its page wiring over the stand-in and a fake-indexeddb
// OVStorage: quiet-time runs, the expired-token retry, lost logins, and lists
// that must not be replaced by a run that predates a local edit.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withStandin, until } = require('./helpers/account-harness.js');
const { loadPage, newFactory } = require('./helpers/storage-page.js');

const PHONE = '13400000004';
const settle = (ms) => new Promise((r) => setTimeout(r, ms));
const rec = (n, extra) => ({ id: 'r' + n, k: 't1', note: 'n' + n, at: 1700000000000 + n, ...extra });

async function setup(t, { on = true } = {}) {
  const { storage } = await loadPage({ indexedDB: newFactory() });
  await storage.ready;
  if (on) await storage.setSyncEnabled(true);
  const ctx = await withStandin(t, { globals: { OVStorage: storage } });
  const client = await ctx.load('service-client');
  const login = (await ctx.s.smsLogin(PHONE, { device_id: client.devId() })).j;
  ctx.page.S.member = { at: login.access_token, rt: login.refresh_token, phone: PHONE };
  document.body.insertAdjacentHTML('beforeend', '<p id="vsyncstatus"></p>');
  const sync = await ctx.load('cloud-sync');
  const status = () => document.getElementById('vsyncstatus').textContent;
  const syncRequests = async () => (await ctx.s.get('/__test/log')).j.log.filter((e) => e.path === '/api/v2/sync');
  return Object.assign(ctx, { storage, sync, status, syncRequests });
}

test('three saves within a second make one run, 1400 ms after the last', async (t) => {
  const c = await setup(t);
  await c.storage.mirrorSnapshot({ log: [rec(1)], tpl: [] });
  c.sync.cloudSoon();
  await settle(400);
  c.sync.cloudSoon();
  await settle(400);
  c.sync.cloudSoon();
  await settle(1200);
  assert.equal((await c.syncRequests()).length, 0);
  const hours = new Set([new Date().getHours()]);
  await until(() => /^已同步 · /.test(c.status()));
  hours.add(new Date().getHours());
  // The page's own 24-hour clock, whatever the browser's locale.
  const [, hh, mm] = /^已同步 · (\d\d):(\d\d)$/.exec(c.status()) || [];
  assert.ok(hh !== undefined && hours.has(Number(hh)) && Number(mm) < 60, c.status());
  assert.deepEqual((await c.syncRequests()).map((e) => e.method), ['POST', 'GET']);
  assert.deepEqual(c.page.S.log.map((r) => r.id), ['r1']);
  assert.deepEqual(c.rec.saves, [[true, true]]);
});

test('401 on a push: one refresh and the run again; each change arrives once', async (t) => {
  const c = await setup(t);
  const log = Array.from({ length: 150 }, (_, i) => rec(i));
  await c.storage.mirrorSnapshot({ log: log.slice(0, 100), tpl: [] });
  await c.storage.mirrorSnapshot({ log, tpl: [] });
  await c.s.post('/__test/faults', { rules: [{ method: 'POST', path: '/api/v2/sync', nth: 2, status: 401, body: { err: '登录已过期，请重新登录' } }] });
  const out = await c.sync.cloudSync(true);
  assert.equal(out.pushed, 50, 'the second run sends what the first did not');
  assert.equal(await c.count('/api/auth/refresh'), 1);
  const items = (await c.s.get('/__test/items?phone=' + PHONE)).j.items;
  assert.equal(items.length, 150);
  assert.ok(items.every((it) => it.rev === 1), 'no change was applied twice');
  assert.deepEqual(c.rec.toasts, [['云同步完成', false]]);
});

test('a refresh refused inside a run says the login is lost; a refresh without connection says retry later', async (t) => {
  const c = await setup(t);
  await c.s.post('/__test/faults', { rules: [{ method: 'POST', path: '/api/v2/sync', status: 401, body: { err: 'e' } },
    { path: '/api/auth/refresh', status: 401, body: { err: '登录凭证已被重复使用，请重新登录' }, times: 1 }] });
  await c.storage.mirrorSnapshot({ log: [rec(1)], tpl: [] });
  assert.equal(await c.sync.cloudSync(false), null);
  assert.equal(c.status(), '登录已失效，请重新登录');
  assert.deepEqual(c.page.S.member, { phone: PHONE }, 'tokens dropped, phone kept');
  assert.equal((await c.storage.syncEnabled()), true);
  const c2 = await setup(t);
  await c2.s.post('/__test/faults', { rules: [{ method: 'POST', path: '/api/v2/sync', status: 401, body: { err: 'e' } },
    { path: '/api/auth/refresh', hang: true }] });
  await c2.storage.mirrorSnapshot({ log: [rec(1)], tpl: [] });
  c2.page.S.member.at = 'expired';
  const run = c2.sync.cloudSync(false);
  assert.equal(await run, null);
  assert.equal(c2.status(), '暂未同步，将在联网后自动重试');
  assert.equal(typeof c2.page.S.member.rt, 'string');
});

test('a save made while a run is under way is not replaced by the run\'s lists, and runs again', async (t) => {
  const c = await setup(t);
  await c.storage.mirrorSnapshot({ log: [rec(1)], tpl: [] });
  await c.s.post('/__test/faults', { rules: [{ method: 'GET', path: '/api/v2/sync', delay_ms: 300, times: 1 }] });
  const run = c.sync.cloudSync(false);
  await settle(100);
  c.page.S.log = [rec(2), rec(1)];
  await c.storage.mirrorSnapshot({ log: c.page.S.log, tpl: [] });
  c.sync.cloudSoon();
  await run;
  assert.deepEqual(c.page.S.log.map((r) => r.id), ['r2', 'r1'], 'the page keeps its own edit');
  assert.deepEqual(c.rec.saves, []);
  await until(() => c.rec.saves.length === 1);
  assert.deepEqual((await c.s.get('/__test/items?phone=' + PHONE)).j.items.map((it) => it.id).sort(), ['r1', 'r2']);
  assert.deepEqual(c.rec.saves, [[true, true]]);
});

test('switched off: the run says so, no toast, no request', async (t) => {
  const c = await setup(t, { on: false });
  const out = await c.sync.cloudSync(true);
  assert.equal(out.disabled, true);
  assert.equal(c.status(), '云同步已关闭，本机数据不受影响');
  assert.deepEqual(c.rec.toasts, []);
  assert.equal((await c.syncRequests()).length, 0);
});

test('applyCollections takes the newest 60 records, newest first', async (t) => {
  const c = await setup(t);
  await c.storage.mirrorSnapshot({ log: Array.from({ length: 70 }, (_, i) => rec(i)), tpl: [] });
  await c.sync.cloudSync(false);
  assert.equal(c.page.S.log.length, 60);
  assert.equal(c.page.S.log[0].id, 'r69');
  assert.equal(c.page.S.log[59].id, 'r10');
});

test('a refresh answered too late after rotating: the next one is a replay, the form says why, nothing is lost, sync resumes after login', async (t) => {
  const c = await setup(t);
  await c.storage.mirrorSnapshot({ log: [rec(1)], tpl: [] });
  const client = await c.load('service-client');
  await c.s.post('/__test/faults', { rules: [{ path: '/api/auth/refresh', delay_ms: 9500, times: 1 }] });
  assert.equal(await client.refreshSession(), null);
  assert.equal(client.getAuthMessage(), '暂时无法连接服务器，请检查网络后重试');
  assert.equal(typeof c.page.S.member.rt, 'string', 'no answer: the tokens stay');
  c.page.S.member.at = 'expired';
  assert.equal(await c.sync.cloudSync(true), null);
  assert.equal(c.status(), '登录已失效，请重新登录');
  assert.deepEqual(c.page.S.member, { phone: PHONE });
  assert.deepEqual(c.rec.toasts, [['登录已失效，请重新登录', true]]);
  const panel = await c.load('account-panel');
  panel.openAccountPanel();
  assert.equal(document.getElementById('verr').textContent, '登录凭证已被重复使用，请重新登录');
  assert.equal(document.getElementById('vphone').value, PHONE);
  panel.closeAccountPanel();
  const again = (await c.s.smsLogin(PHONE, { device_id: client.devId() })).j;
  Object.assign(c.page.S.member, { at: again.access_token, rt: again.refresh_token });
  const out = await c.sync.cloudSync(false);
  assert.equal(out.pushed, 1, 'the change queued before is sent after the new login');
});

test('the stand-in clock a day off either way changes nothing for login and sync', async (t) => {
  for (const offset of [86400000, -86400000]) {
    const c = await setup(t);
    await c.s.post('/__test/faults', { clock_offset_ms: offset });
    const client = await c.load('service-client');
    const fresh = (await c.s.smsLogin(PHONE, { device_id: client.devId() })).j;
    Object.assign(c.page.S.member, { at: fresh.access_token, rt: fresh.refresh_token });
    await c.storage.mirrorSnapshot({ log: [rec(1)], tpl: [] });
    assert.equal((await c.sync.cloudSync(false)).pushed, 1);
    assert.equal(await client.refreshSession(), true);
  }
});

test('requests during a run make one more run after it, through the quiet timer', async (t) => {
  const c = await setup(t);
  await c.storage.mirrorSnapshot({ log: [rec(1)], tpl: [] });
  const first = c.sync.cloudSync(false);
  assert.equal(await c.sync.cloudSync(false), null);
  assert.equal(await c.sync.cloudSync(true), null);
  assert.equal((await first).pushed, 1);
  await until(async () => (await c.syncRequests()).filter((e) => e.method === 'GET').length >= 2);
  await settle(300);
  const gets = (await c.syncRequests()).filter((e) => e.method === 'GET');
  assert.equal(gets.length, 2, 'the first run and exactly one more');
});
