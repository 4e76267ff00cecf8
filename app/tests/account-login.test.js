// The service client, the login record and the login flows over the stand-in.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDBFactory } = require('fake-indexeddb');
const { loadAccount, withStandin, until } = require('./helpers/account-harness.js');

const PHONE = '13500000005';

async function setup(t, options = {}) {
  const ctx = await withStandin(t, options);
  return Object.assign(ctx, { client: await ctx.load('service-client') });
}


test('api: refusals read as err, bodies that are not objects as {}, a late answer as null at 9 s', async (t) => {
  const { s, client } = await setup(t);
  const rules = [
    [{ status: 422, body: { detail: [{ msg: 'm' }] } }, 422, { err: 'm' }],
    [{ status: 422, body: { detail: [] } }, 422, { err: '请求参数不对' }],
    [{ status: 500, body: 'oops' }, 500, { err: '请求失败（500）' }],
    [{ status: 200, body: { err: 'e' } }, 200, { err: 'e' }],
    [{ status: 200, body: '[1,2]' }, 200, {}],
  ];
  for (const [rule, status, j] of rules) {
    await s.post('/__test/faults', { rules: [Object.assign({ path: '/api/app/version' }, rule)] });
    const res = await client.api('/api/app/version');
    assert.deepEqual([res.ok, res.status, res.j], [status < 300, status, j], JSON.stringify(rule));
  }
  assert.equal(await client.api('/api/nope', { headers: { 'Content-Type': 'text/plain' } }).then((r) => r.status), 404);
  await s.post('/__test/faults', { rules: [{ path: '/api/app/version', delay_ms: 9500 }] });
  const t0 = Date.now();
  assert.equal(await client.api('/api/app/version'), null);
  // null already says the 9.5 s answer was not awaited; only the lower bound is
  // behaviour, a busy machine may stretch the rest.
  const took = Date.now() - t0;
  assert.ok(took >= 8900, String(took));
});

test('the service origin: in the shell the one the shell names, else its fixed one; elsewhere by the page\'s origin', async (t) => {
  const cases = [
    ['ovsm://app', { serviceOrigin: 'https://127.0.0.1:8443' }, 'https://127.0.0.1:8443'],
    ['ovsm://app', { serviceOrigin: '' }, 'https://api.orvane.com'],
    ['ovsm://app', undefined, 'https://api.orvane.com'],
    ['https://calc.example.com', { serviceOrigin: 'https://127.0.0.1:8443' }, 'https://calc.example.com'],
    ['http://localhost:5000', undefined, 'http://127.0.0.1:8000'],
  ];
  for (const [origin, host, want] of cases) {
    const { load } = await loadAccount(t, { origin, globals: { __OVSM__: host } });
    assert.equal((await load('service-client')).API_BASE, want, origin + ' ' + JSON.stringify(host));
  }
});

test('device identity: a stable browser id, the mobile model cut to 80, no cached id while the desktop bridge cannot read its key', async (t) => {
  const { client } = await setup(t);
  const first = client.devId();
  assert.match(first, /^dev-[0-9a-z]+$/);
  assert.equal(client.devId(), first);
  assert.equal(client.devModel(), 'android');
  const mobile = await setup(t, { globals: { OVApp: { modelName: () => 'm'.repeat(100), deviceIdV2: () => '', deviceId: () => 'phone-1' } } });
  assert.equal(mobile.client.devModel().length, 80);
  assert.equal(mobile.client.devId(), 'phone-1');
  const desk = await setup(t, { storage: { sm_win_dev: 'kcached' }, globals: { OVDesktop: { devicePublicKey: () => Promise.reject(new Error('no key')) } } });
  await desk.client.winDevLoad();
  assert.equal(desk.client.devId(), '');
  assert.equal(desk.client.devModel(), 'windows');
});

test('the desktop id is "k" and the SHA-256 of the DER public key, as openssl computes it', async (t) => {
  const { execFileSync } = require('node:child_process');
  const der = execFileSync('sh', ['-c', 'openssl ecparam -name prime256v1 -genkey -noout | openssl ec -pubout -outform DER 2>/dev/null']);
  const digest = execFileSync('openssl', ['dgst', '-sha256', '-r'], { input: der }).toString().split(' ')[0];
  const { client } = await setup(t, { globals: { OVDesktop: { devicePublicKey: async () => der.toString('base64') } } });
  await client.winDevLoad();
  assert.equal(client.devId(), 'k' + digest);
  assert.deepEqual(client.nativeDeviceKey(), { public_key: der.toString('base64'), key_alg: 'P-256' });
});

// Tokens with spaces: a sealed text is base64, which a short token like "R2"
// can match by chance.
const RT1 = 'refresh token one';
const RT2 = 'refresh token two';

// The vault database's entries as the browser holds them: the key, the sealed record.
function vaultEntries(idb) {
  return new Promise((resolve, reject) => {
    const open = idb.open('orvane-sheetmetal-vault');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('keys', 'readwrite');
      const store = tx.objectStore('keys');
      const key = store.get('member');
      const record = store.get('member-record');
      const put = (entry) => new Promise((done) => { const w = db.transaction('keys', 'readwrite'); w.objectStore('keys').put(entry, 'member-record'); w.oncomplete = done; });
      const remove = () => new Promise((done) => { const w = db.transaction('keys', 'readwrite'); w.objectStore('keys').delete('member-record'); w.oncomplete = done; });
      tx.oncomplete = () => resolve({ key: key.result, record: record.result, put, remove });
    };
  });
}

// A record sealed as the page seals it, made with WebCrypto outside the page.
async function sealWith(key, text) {
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const data = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(text));
  return JSON.stringify({ iv: Buffer.from(iv).toString('base64'), data: Buffer.from(data).toString('base64') });
}

test('login record: never "sm_member" in the shell; a browser keeps it sealed with AES-GCM; unreadable means logged out', async (t) => {
  const secure = new Map();
  const desk = await setup(t, { storage: { sm_member: '{"at":"old"}' }, globals: { OVDesktop: {
    secureGet: async (k) => secure.get(k) || '', secureSet: async (k, v) => { secure.set(k, v); } } } });
  assert.deepEqual(await desk.client.memberLoad(), {});
  assert.equal(localStorage.getItem('sm_member'), null, 'a clear record left from before is removed');
  desk.client.mStore({ at: 'A', rt: 'R', phone: PHONE });
  await until(() => secure.has('member'));
  assert.equal(localStorage.getItem('sm_member'), null);
  assert.equal(JSON.parse(secure.get('member')).rt, 'R');
  assert.equal((await desk.client.memberLoad()).at, 'A');

  const idb = new IDBFactory();
  const web = await setup(t, { storage: { sm_member: JSON.stringify({ at: 'A1', rt: RT1, phone: PHONE }) }, globals: { indexedDB: idb } });
  assert.equal((await web.client.memberLoad()).rt, RT1, 'an old clear record is moved into the sealed one');
  assert.equal(localStorage.getItem('sm_member'), null);
  const sealed = (await vaultEntries(idb)).record;
  assert.ok(sealed && !JSON.stringify(sealed).includes(RT1) && !JSON.stringify(sealed).includes(PHONE));
  await web.client.mStore({ at: 'A2', rt: RT2, phone: PHONE });
  assert.ok(!JSON.stringify(Object.assign({}, localStorage)).includes(RT2));
  assert.ok(!JSON.stringify((await vaultEntries(idb)).record).includes(RT2));
  const again = await loadAccount(t, { origin: web.s.origin, globals: { indexedDB: idb } });
  assert.equal((await (await again.load('service-client')).memberLoad()).rt, RT2, 'read back by the next start');

  // A sealed record an earlier version left in local storage is read, and moved by the next write.
  const { key, remove } = await vaultEntries(idb);
  await remove();
  const before = await sealWith(key, JSON.stringify({ at: 'A3', rt: RT1, phone: PHONE }));
  const old = await loadAccount(t, { origin: web.s.origin, storage: { sm_member_sealed: before }, globals: { indexedDB: idb } });
  const oldClient = await old.load('service-client');
  assert.equal((await oldClient.memberLoad()).rt, RT1);
  await oldClient.mStore({ at: 'A4', rt: RT2, phone: PHONE });
  assert.equal(localStorage.getItem('sm_member_sealed'), null);
  assert.equal((await oldClient.memberLoad()).rt, RT2);
  const strange = await loadAccount(t, { origin: web.s.origin, storage: { sm_member_sealed: before }, globals: { indexedDB: new IDBFactory() } });
  assert.deepEqual(await (await strange.load('service-client')).memberLoad(), {}, 'without its key: logged out');
});

test('a browser without IndexedDB keeps the login record in memory only', async (t) => {
  const { client } = await setup(t);
  await client.mStore({ at: 'A', rt: 'R', phone: PHONE });
  assert.deepEqual(Object.keys(Object.assign({}, localStorage)).filter((k) => k.startsWith('sm_member')), []);
  assert.equal((await client.memberLoad()).rt, 'R');
});

test('clearAuth drops both tokens, keeps the phone, and sets the message', async (t) => {
  const { client, page } = await setup(t, { member: { at: 'a', rt: 'r', phone: PHONE } });
  client.clearAuth();
  assert.deepEqual(page.S.member, { phone: PHONE });
  assert.equal(client.getAuthMessage(), '登录已失效，请重新短信验证');
});

async function loginForm(t, options = {}) {
  const ctx = await setup(t, options);
  const panel = await ctx.load('account-panel');
  panel.installAccountPanel();
  panel.openAccountPanel();
  const $ = (sel) => document.querySelector(sel);
  const type = (sel, value) => { const el = $(sel); el.value = value; el.dispatchEvent(new window.Event('input', { bubbles: true })); };
  return Object.assign(ctx, { panel, $, type });
}

test('SMS login as a user does it: one SMS for two clicks, countdown, digits only, logged in', async (t) => {
  const f = await loginForm(t);
  f.$('#vphone').value = PHONE;
  f.$('#vsms').click();
  f.$('#vsms').click();
  await until(() => f.$('#verr').textContent === '测试验证码已生成');
  assert.equal(f.$('#vsms').textContent, '60s');
  assert.equal(f.$('#vsms').disabled, true);
  assert.equal(await f.count('/api/auth/sms'), 1);
  const { code } = (await f.s.get('/__test/sms?phone=' + PHONE)).j;
  f.$('#vref').value = '   ';
  f.type('#vcode', code.slice(0, 2) + 'a' + code.slice(2) + '99');
  assert.equal(f.$('#vcode').value, code);
  await until(() => f.$('#vsyncbox'));
  assert.equal(typeof f.page.S.member.at, 'string');
  assert.equal(f.page.S.member.phone, PHONE);
  assert.ok(f.$('#vsyncbox'), 'the account view is shown');
  const login = (await f.s.get('/__test/log')).j.log.filter((e) => e.path === '/api/auth/login');
  assert.equal(login.length, 1, 'no device key: the v1 login');
  assert.equal(localStorage.getItem('sm_dev_bound'), null);
  f.panel.closeAccountPanel();
});

test('in the shell: a keyring that cannot keep the device key stops the login with its reason; one that cannot keep the login says so', async (t) => {
  const crypto = require('node:crypto');
  const KEYRING = '系统密钥环无法使用：没有默认密钥环，请在系统的“密码和密钥”中新建并解锁默认密钥环后重试';
  // The shell's invoke rejects with the command's text itself.
  const refuse = () => Promise.reject(KEYRING);
  const f = await loginForm(t, { globals: { OVDesktop: { devicePublicKey: refuse, deviceIdV2: refuse, secureGet: async () => '', secureSet: refuse } } });
  f.$('#vphone').value = PHONE;
  f.type('#vcode', '123456');
  await until(() => f.$('#vcode').disabled === false && f.$('#verr').textContent !== '正在验证并登录…');
  assert.equal(f.$('#verr').textContent, KEYRING);
  assert.equal(await f.count('/api/auth/login') + await f.count('/api/v2/auth/login'), 0, 'nothing sent without a device id');
  assert.equal(f.page.S.member.at, undefined);
  f.panel.closeAccountPanel();

  const der = crypto.generateKeyPairSync('ec', { namedCurve: 'P-256' }).publicKey.export({ type: 'spki', format: 'der' });
  const id = 'k' + crypto.createHash('sha256').update(der).digest('hex');
  const g = await loginForm(t, { globals: { OVDesktop: { devicePublicKey: async () => der.toString('base64'), deviceIdV2: async () => id,
    secureGet: async () => '', secureSet: refuse } } });
  g.$('#vphone').value = PHONE;
  await g.s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' });
  g.type('#vcode', (await g.s.get('/__test/sms?phone=' + PHONE)).j.code);
  await until(() => g.page.S.member.at);
  const told = await until(() => g.rec.toasts.find(([text]) => text.startsWith('本次登录')));
  assert.deepEqual(told, ['本次登录只在这次运行有效（' + KEYRING + '）', true]);
  g.panel.closeAccountPanel();
});

test('a wrong code shows the service text and re-enables the selected field; a login answer without tokens logs nobody in', async (t) => {
  const f = await loginForm(t, { globals: { OVApp: { devicePublicKey: () => 'AAAA', deviceIdV2: () => 'kapp' } } });
  f.$('#vphone').value = PHONE;
  await f.s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' });
  f.type('#vcode', '000000');
  await until(() => f.$('#vcode').disabled === false && f.$('#verr').textContent !== '正在验证并登录…');
  assert.equal(f.$('#verr').textContent, '设备公钥不是有效的 P-256 公钥');
  assert.equal(f.$('#vcode').disabled, false);
  await f.s.post('/__test/faults', { rules: [{ path: '/api/v2/auth/login', status: 200, body: { refresh_token: 'r', access_token: 5 } }] });
  f.type('#vcode', '111111');
  await until(() => f.$('#vcode').disabled === false && f.$('#verr').textContent !== '正在验证并登录…');
  assert.equal(f.$('#verr').textContent, '登录没有完成：服务器的答复缺少登录凭证，请稍后重试');
  assert.equal(f.page.S.member.at, undefined);
  assert.equal(localStorage.getItem('sm_dev_bound'), null, 'the device is not marked bound');
  f.panel.closeAccountPanel();
});

test('refreshSession: one request for two callers; 401 ends the session keeping the phone; 500 keeps tokens; no new rt keeps the old', async (t) => {
  const { s, load, page } = await setup(t);
  const client = await load('service-client');
  const first = (await s.smsLogin(PHONE, { device_id: client.devId() })).j;
  page.S.member = { at: first.access_token, rt: first.refresh_token, phone: PHONE };
  const [a, b] = await Promise.all([client.refreshSession(), client.refreshSession()]);
  assert.deepEqual([a, b], [true, true]);
  assert.equal((await s.get('/__test/log')).j.log.filter((e) => e.path === '/api/auth/refresh').length, 1);
  assert.notEqual(page.S.member.rt, first.refresh_token);
  const rt = page.S.member.rt;
  await s.post('/__test/faults', { rules: [{ path: '/api/auth/refresh', status: 500, body: { err: 'busy' }, times: 1 },
    { path: '/api/auth/refresh', status: 200, body: { access_token: 'fresh' }, times: 1 },
    { path: '/api/auth/refresh', status: 401, body: { err: 'x' }, times: 1 }] });
  assert.equal(await client.refreshSession(), null);
  assert.equal(page.S.member.rt, rt);
  assert.equal(client.getAuthMessage(), 'busy');
  assert.equal(await client.refreshSession(), true);
  assert.deepEqual([page.S.member.at, page.S.member.rt], ['fresh', rt]);
  assert.equal(await client.refreshSession(), null);
  assert.deepEqual(page.S.member, { phone: PHONE });
  assert.equal(client.getAuthMessage(), 'x');
});

// Tabs of one browser share the vault but not, at once, local storage: the
// second tab is a page whose local storage still holds what the first tab
// saw before it renewed.
test('a tab takes the tokens another tab renewed instead of replaying its own; at start-up tokens just stored serve', async (t) => {
  const idb = new IDBFactory();
  const first = await setup(t, { globals: { indexedDB: idb } });
  const login = (await first.s.smsLogin(PHONE, { device_id: first.client.devId() })).j;
  const loggedIn = { at: login.access_token, rt: login.refresh_token, phone: PHONE };
  first.page.S.member = Object.assign({}, loggedIn);
  await first.client.mStore(first.page.S.member);
  const seenBefore = Object.assign({}, localStorage);
  // Tokens a login just stored are not a renewal: the start-up renews them.
  assert.equal(await first.client.refreshSession({ atStart: true }), true);
  assert.equal(await first.count('/api/auth/refresh'), 1);
  const renewed = Object.assign({}, first.page.S.member);

  const tab = async (member) => {
    const ctx = await loadAccount(t, { origin: first.s.origin, storage: seenBefore, member, globals: { indexedDB: idb } });
    return Object.assign(ctx, { client: await ctx.load('service-client') });
  };
  const second = await tab(Object.assign({}, loggedIn));
  assert.equal(await second.client.refreshSession(), true, second.client.getAuthMessage());
  assert.deepEqual(second.page.S.member, renewed);
  assert.equal(await first.count('/api/auth/refresh'), 1);
  assert.equal((await first.s.get('/api/v2/sync?cursor=0&limit=200', renewed.at)).status, 200, 'the session lives on');

  // Opened just after the renewal, a tab's start-up takes it; a later call, or a start-up a minute after, renews.
  const third = await tab(Object.assign({}, renewed));
  assert.equal(await third.client.refreshSession({ atStart: true }), true);
  assert.equal(await first.count('/api/auth/refresh'), 1);
  assert.equal(await third.client.refreshSession(), true);
  assert.equal(await first.count('/api/auth/refresh'), 2);
  assert.notEqual(third.page.S.member.rt, renewed.rt);
  const { record, put } = await vaultEntries(idb);
  await put(Object.assign({}, record, { renewed: Date.now() - 60000 }));
  const rt = third.page.S.member.rt;
  assert.equal(await third.client.refreshSession({ atStart: true }), true);
  assert.equal(await first.count('/api/auth/refresh'), 3);
  assert.notEqual(third.page.S.member.rt, rt);
  const log = (await first.s.get('/__test/log')).j.log.filter((e) => e.path === '/api/auth/refresh');
  assert.deepEqual(log.map((e) => e.status), [200, 200, 200]);
});

test('closing the panel during a login: tokens kept, page redrawn, panel stays closed', async (t) => {
  const f = await loginForm(t);
  f.$('#vphone').value = PHONE;
  await f.s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' });
  const { code } = (await f.s.get('/__test/sms?phone=' + PHONE)).j;
  await f.s.post('/__test/faults', { rules: [{ path: '/api/auth/login', delay_ms: 300 }] });
  f.type('#vcode', code);
  f.panel.closeAccountPanel();
  await until(() => f.page.S.member.at);
  assert.equal(typeof f.page.S.member.at, 'string');
  assert.equal(document.querySelector('.dlgov'), null);
  assert.ok(f.rec.draws >= 1);
});
