// The stand-in against the service contract: each request's success and
// refusal, device-key login checked with openssl-made keys, refresh rotation,
// sync conflicts and paging.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startStandin } = require('./standin-client');

const PHONE = '13800000001';

test('SMS codes: six digits, dev true, printed; wrong shapes refused', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const ok = await s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' });
  assert.equal(ok.status, 200);
  assert.equal(ok.j.dev, true);
  const { code } = (await s.get('/__test/sms?phone=' + PHONE)).j;
  assert.match(code, /^\d{6}$/);
  assert.ok(s.lines.some((l) => l.includes(PHONE) && l.includes(code)));
  for (const [body, msg] of [
    [{ phone: '1380000000', purpose: 'login' }, '手机号格式不对'],
    [{ phone: '23800000001', purpose: 'login' }, '手机号格式不对'],
    [{ phone: PHONE, purpose: 'reset' }, '用途只能是 login'],
  ]) {
    const r = await s.post('/api/auth/sms', body);
    assert.equal(r.status, 422);
    assert.equal(r.j.detail[0].msg, msg);
  }
  const notJson = await s.post('/api/auth/sms', '{phone');
  assert.equal(notJson.status, 400);
  assert.equal(notJson.j.err, '请求内容不是有效的 JSON');
  assert.equal((await s.get('/api/auth/sms')).status, 405);
  assert.equal((await s.get('/api/nothing')).j.err, '接口不存在');
});

test('SMS login: a code logs in once; wrong or reused codes are refused with err', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  await s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' });
  const { code } = (await s.get('/__test/sms?phone=' + PHONE)).j;
  const wrong = String((Number(code) + 1) % 1000000).padStart(6, '0');
  const body = { phone: PHONE, device_id: 'dev-a', model: 'android', hw_id: '', ref: 'INVITE' };
  const refused = await s.post('/api/auth/login', Object.assign({ code: wrong }, body));
  assert.equal(refused.status, 400);
  assert.equal(refused.j.err, '验证码不正确或已过期');
  const ok = await s.post('/api/auth/login', Object.assign({ code }, body));
  assert.equal(ok.status, 200);
  assert.equal(typeof ok.j.access_token, 'string');
  assert.equal(typeof ok.j.refresh_token, 'string');
  const again = await s.post('/api/auth/login', Object.assign({ code }, body));
  assert.equal(again.j.err, '验证码不正确或已过期');
  const shapes = await s.post('/api/auth/login', Object.assign({}, body, { code: '12345' }));
  assert.equal(shapes.status, 422);
  const longRef = await s.post('/api/auth/login', Object.assign({}, body, { code, ref: 'x'.repeat(17) }));
  assert.equal(longRef.j.detail[0].msg, '邀请码最多 16 个字符');
});

test('codes and challenges expire by the stand-in clock', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  await s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' });
  const { code } = (await s.get('/__test/sms?phone=' + PHONE)).j;
  await s.post('/__test/faults', { clock_offset_ms: 6 * 60 * 1000 });
  const r = await s.post('/api/auth/login', { phone: PHONE, code, device_id: 'd', model: 'm', hw_id: '' });
  assert.equal(r.j.err, '验证码不正确或已过期');
});

// An openssl-made P-256 key: its DER public key, id and signatures come from openssl, not from the stand-in.
function opensslDevice(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sm-devkey-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', key]);
  const der = execFileSync('openssl', ['ec', '-in', key, '-pubout', '-outform', 'DER'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const digest = execFileSync('openssl', ['dgst', '-sha256', '-r'], { input: der }).toString().split(' ')[0];
  const sign = (text) => {
    const msg = path.join(dir, 'msg.txt');
    fs.writeFileSync(msg, text, 'utf8');
    return execFileSync('openssl', ['dgst', '-sha256', '-sign', key, msg]);
  };
  return { publicKey: der.toString('base64'), deviceId: 'k' + digest, sign };
}

async function deviceLogin(s, dev, tamper = (sig) => sig) {
  const ch = await s.post('/api/v2/auth/challenge', { phone: PHONE, device_id: dev.deviceId });
  assert.equal(ch.status, 200);
  const sig = tamper(dev.sign(`orvsm-device-login-v2|${ch.j.challenge_id}|${ch.j.challenge}`));
  const body = { phone: PHONE, device_id: dev.deviceId, challenge_id: ch.j.challenge_id, signature: sig.toString('base64'), model: 'windows' };
  return { answer: await s.post('/api/v2/auth/device', body), body };
}

test('device key: v2 login registers an openssl key; its signature logs in, a flipped bit does not', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const dev = opensslDevice(t);
  const before = await s.post('/api/v2/auth/challenge', { phone: PHONE, device_id: dev.deviceId });
  assert.equal(before.status, 404);
  assert.equal(dev.publicKey.length, 124);
  const login = await s.smsLogin(PHONE, { device_id: dev.deviceId, public_key: dev.publicKey, key_alg: 'P-256', model: 'windows' });
  assert.equal(login.status, 200);
  const good = await deviceLogin(s, dev);
  assert.equal(good.answer.status, 200);
  assert.equal(typeof good.answer.j.access_token, 'string');
  const replay = await s.post('/api/v2/auth/device', good.body);
  assert.equal(replay.status, 401, 'a challenge answers once');
  const flipped = await deviceLogin(s, dev, (sig) => { const b = Buffer.from(sig); b[b.length - 1] ^= 1; return b; });
  assert.equal(flipped.answer.status, 401);
  assert.equal(flipped.answer.j.err, '设备签名校验失败，请使用短信验证码登录');
});

test('device key: an id not derived from the key, a foreign curve or a bad alg registers nothing', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const dev = opensslDevice(t);
  const other = opensslDevice(t);
  const mismatch = await s.smsLogin(PHONE, { device_id: other.deviceId, public_key: dev.publicKey, key_alg: 'P-256' });
  assert.equal(mismatch.status, 400);
  assert.equal(mismatch.j.err, '设备标识与设备公钥不符');
  assert.equal((await s.post('/api/v2/auth/challenge', { phone: PHONE, device_id: other.deviceId })).status, 404);
  const alg = await s.smsLogin(PHONE, { device_id: dev.deviceId, public_key: dev.publicKey, key_alg: 'RSA' });
  assert.equal(alg.status, 422);
  const junk = await s.smsLogin(PHONE, { device_id: dev.deviceId, public_key: 'AAAA', key_alg: 'P-256' });
  assert.equal(junk.j.detail[0].msg, '设备公钥不是有效的 P-256 公钥');
});

test('refresh rotates; a replayed refresh token ends the session; a disabled account gets 403', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const first = (await s.smsLogin(PHONE)).j;
  const r1 = await s.post('/api/auth/refresh', { refresh_token: first.refresh_token, device_id: 'dev-test' });
  assert.equal(r1.status, 200);
  assert.notEqual(r1.j.refresh_token, first.refresh_token);
  assert.equal((await s.get('/api/v2/sync?cursor=0&limit=200', r1.j.access_token)).status, 200);
  const replay = await s.post('/api/auth/refresh', { refresh_token: first.refresh_token, device_id: 'dev-test' });
  assert.equal(replay.status, 401);
  assert.equal(typeof replay.j.err, 'string');
  const after = await s.post('/api/auth/refresh', { refresh_token: r1.j.refresh_token, device_id: 'dev-test' });
  assert.equal(after.status, 401, 'the whole session ended');
  assert.equal((await s.get('/api/v2/sync?cursor=0&limit=200', r1.j.access_token)).status, 401);

  const second = (await s.smsLogin(PHONE)).j;
  await s.post('/__test/disable', { phone: PHONE });
  const disabled = await s.post('/api/auth/refresh', { refresh_token: second.refresh_token, device_id: 'dev-test' });
  assert.equal(disabled.status, 403);
  assert.equal((await s.get('/api/v2/sync?cursor=0', second.access_token)).status, 403);
  assert.equal((await s.post('/api/auth/refresh', { refresh_token: 'nope', device_id: 'd' })).status, 401);
});

test('account deletion needs the phrase and the Bearer token, then ends sessions and data', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const { access_token: at } = (await s.smsLogin(PHONE)).j;
  await s.post('/api/v2/sync', { device_id: 'd', changes: [{ id: 'r1', kind: 'record', base_rev: 0, payload: { name: 'a' }, deleted: false }] }, at);
  assert.equal((await s.post('/api/account/delete', { confirm: '我确认注销本账号' })).status, 401);
  const wrong = await s.post('/api/account/delete', { confirm: '我确认注销本账号。' }, at);
  assert.equal(wrong.j.err, '确认文字不对');
  const ok = await s.post('/api/account/delete', { confirm: '我确认注销本账号' }, at);
  assert.deepEqual([ok.status, ok.j.ok], [200, true]);
  assert.equal((await s.get('/api/v2/sync?cursor=0', at)).status, 401);
  const again = (await s.smsLogin(PHONE)).j;
  assert.deepEqual((await s.get('/api/v2/sync?cursor=0&limit=200', again.access_token)).j.changes, [], 'a new account starts empty');
});

test('version, notices and read reports', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const v = await s.get('/api/app/version');
  assert.deepEqual(Object.keys(v.j).sort(), ['apk_url', 'min_version', 'version', 'windows_url']);
  await s.post('/__test/version', { version: '3.22.0', min_version: '3.22.0', windows_url: 'https://x/y.exe', apk_url: '' });
  assert.equal((await s.get('/api/app/version')).j.min_version, '3.22.0');
  await s.post('/__test/notices', { items: [{ id: 1, title: 't', body: 'b' }] });
  assert.equal((await s.get('/api/app/notices')).j.items[0].title, 't');
  assert.equal((await s.post('/api/app/notices/read', { ids: [1] })).status, 401);
  const { access_token: at } = (await s.smsLogin(PHONE)).j;
  assert.equal((await s.post('/api/app/notices/read', { ids: ['x'] }, at)).status, 422);
  assert.equal((await s.post('/api/app/notices/read', { ids: [1, 2] }, at)).status, 200);
  assert.deepEqual((await s.get('/__test/reads')).j.ids, [1, 2]);
});

const change = (id, baseRev, payload, kind = 'record') => ({ id, kind, base_rev: baseRev, payload, deleted: payload === null });

test('push: one result per change in order; stale base_rev makes a numbered conflict copy; stale deletion deletes nothing', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const { access_token: at } = (await s.smsLogin(PHONE)).j;
  const push = (changes) => s.post('/api/v2/sync', { device_id: 'd', changes }, at);
  const first = await push([change('r1', 0, { name: 'a' }), change('t1', 0, { name: 't' }, 'template'), change('r2', 0, { name: 'b' })]);
  assert.deepEqual(first.j.results, [
    { rev: 1, conflict: false, stored_id: 'r1' }, { rev: 1, conflict: false, stored_id: 't1' }, { rev: 1, conflict: false, stored_id: 'r2' }]);
  assert.deepEqual((await push([change('r1', 1, { name: 'a2' })])).j.results, [{ rev: 2, conflict: false, stored_id: 'r1' }]);
  const c1 = await push([change('r1', 1, { name: 'late' })]);
  assert.deepEqual(c1.j.results, [{ rev: 1, conflict: true, stored_id: 'r1:conflict:1' }]);
  const c2 = await push([change('r1', 0, { name: 'later' })]);
  assert.equal(c2.j.results[0].stored_id, 'r1:conflict:2');
  const staleDelete = await push([change('r1', 1, null)]);
  assert.deepEqual(staleDelete.j.results, [{ rev: 2, conflict: true, stored_id: 'r1' }]);
  const del = await push([change('r2', 1, null)]);
  assert.deepEqual(del.j.results, [{ rev: 2, conflict: false, stored_id: 'r2' }]);
  const items = (await s.get('/__test/items?phone=' + PHONE)).j.items;
  const byId = Object.fromEntries(items.map((it) => [it.id, it]));
  assert.equal(byId.r1.payload.name, 'a2');
  assert.equal(byId.r1.deleted, false);
  assert.equal(byId['r1:conflict:1'].payload.name, 'late');
  assert.equal(byId.r2.deleted, true);

  const tooMany = await push(Array.from({ length: 101 }, (_, i) => change('x' + i, 0, {})));
  assert.equal(tooMany.status, 422);
  assert.equal(tooMany.j.detail[0].msg, '一次最多 100 条变更');
  const badKind = await push([{ id: 'z', kind: 'photo', base_rev: 0, payload: {}, deleted: false }]);
  assert.equal(badKind.status, 422);
  assert.equal((await s.post('/api/v2/sync', { device_id: 'd', changes: [] })).status, 401);
});

test('pull pages by cursor with limit 200 and has_more; each record once at its newest change', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const { access_token: at } = (await s.smsLogin(PHONE)).j;
  for (let b = 0; b < 3; b += 1) {
    const changes = Array.from({ length: 100 }, (_, i) => change(`r${b * 100 + i}`, 0, { n: b * 100 + i }));
    assert.equal((await s.post('/api/v2/sync', { device_id: 'd', changes }, at)).j.results.length, 100);
  }
  await s.post('/api/v2/sync', { device_id: 'd', changes: [change('r0', 1, { n: 'edited' })] }, at);
  const seen = [];
  let cursor = 0;
  let pages = 0;
  for (;;) {
    const page = await s.get(`/api/v2/sync?cursor=${cursor}&limit=200`, at);
    assert.equal(page.status, 200);
    pages += 1;
    for (const c of page.j.changes) {
      assert.ok(c.cursor > cursor);
      assert.deepEqual(Object.keys(c).sort(), ['cursor', 'deleted', 'id', 'kind', 'payload', 'rev']);
    }
    seen.push(...page.j.changes);
    cursor = page.j.cursor;
    if (!page.j.has_more) break;
  }
  assert.equal(pages, 2);
  assert.equal(seen.length, 300);
  assert.deepEqual(seen[seen.length - 1], { id: 'r0', kind: 'record', rev: 2, deleted: false, payload: { n: 'edited' }, cursor: 301 });
  const empty = await s.get(`/api/v2/sync?cursor=${cursor}&limit=200`, at);
  assert.deepEqual([empty.j.changes, empty.j.cursor, empty.j.has_more], [[], cursor, false]);
  assert.equal((await s.get('/api/v2/sync?cursor=0&limit=201', at)).status, 422);
  assert.equal((await s.get('/api/v2/sync?cursor=-1', at)).status, 422);
});

test('CORS: the desktop origin passes the preflight and reads answers; other origins do not', async (t) => {
  const s = await startStandin({ allowOrigins: ['http://localhost:9'] });
  t.after(() => s.close());
  const pre = (origin) => fetch(s.origin + '/api/v2/sync', { method: 'OPTIONS', headers: {
    Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,content-type' } });
  const ok = await pre('ovsm://app');
  assert.equal(ok.status, 204);
  assert.equal(ok.headers.get('access-control-allow-origin'), 'ovsm://app');
  assert.match(ok.headers.get('access-control-allow-headers'), /Authorization/);
  assert.equal((await pre('http://localhost:9')).status, 204);
  const foreign = await pre('https://evil.example');
  assert.equal(foreign.status, 403);
  assert.equal(foreign.headers.get('access-control-allow-origin'), null);
  const v = await s.call('GET', '/api/app/version', undefined, null, { Origin: 'ovsm://app' });
  assert.equal(v.headers.get('access-control-allow-origin'), 'ovsm://app');
});
