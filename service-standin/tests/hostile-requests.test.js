// Requests meant to hurt the stand-in, each sent to the server as its own
// process: every one is answered, and the next request is still served.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startServerProcess, rawRequest } = require('./server-process');

const SERVER = path.join(__dirname, '..', 'server.js');
const PHONE = '13800000077';
const FOREIGN = 'http://evil.example';

async function standinProcess(t) {
  const s = await startServerProcess(t, [SERVER, '--port', '0', '--test-mode']);
  async function call(method, p, { body, type = 'application/json', origin } = {}) {
    const headers = { 'Content-Type': type };
    if (origin) headers.Origin = origin;
    const res = await fetch(s.origin + p, { method, headers, body });
    const text = await res.text();
    let j = null;
    try { j = JSON.parse(text); } catch (_) { /* not JSON */ }
    return { status: res.status, j, text };
  }
  const post = (p, value, options = {}) => call('POST', p, Object.assign({ body: JSON.stringify(value) }, options));
  const get = (p) => call('GET', p);
  async function stillServing(after) {
    assert.ok(s.alive(), `the stand-in ended after ${after}: ${s.stderr()}`);
    const v = await get('/api/app/version');
    assert.equal(v.status, 200, after);
  }
  return Object.assign(s, { call, post, get, stillServing });
}

test('bad paths are refused and the stand-in keeps serving', async (t) => {
  const s = await standinProcess(t);
  for (const [target, status] of [['/%00', 400], ['/index.html%00.js', 400],
    ['/%E0%A4%A', 400], ['/nothing-here.js', 404]]) {
    const res = await fetch(s.origin + target);
    assert.equal(res.status, status, target);
    await s.stillServing(target);
  }
  for (const target of ['/%00', 'http://[', '/api/%00']) {
    const line = await rawRequest(s.port, `GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    assert.match(line, /^HTTP\/1\.1 4\d\d /, target);
    await s.stillServing(target);
  }
  assert.equal((await fetch(s.origin + '/index.html')).status, 200);
});

test('a 10 MB body is answered 413 with err; 200,000 notice ids get a 4xx with err', async (t) => {
  const s = await standinProcess(t);
  const huge = JSON.stringify({ phone: PHONE, purpose: 'login', pad: 'x'.repeat(10 * 1024 * 1024) });
  for (const p of ['/api/auth/sms', '/__test/notices']) {
    const big = await s.call('POST', p, { body: huge });
    assert.equal(big.status, 413, p);
    assert.equal(big.j.err, '请求内容太大');
    await s.stillServing('a 10 MB body to ' + p);
  }
  assert.equal((await s.get('/__test/sms?phone=' + PHONE)).j.code, null, 'the big request made no code');

  await s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' });
  const { code } = (await s.get('/__test/sms?phone=' + PHONE)).j;
  const { access_token: at } = (await s.post('/api/auth/login', { phone: PHONE, code, device_id: 'd', model: 'm', hw_id: '' })).j;
  const ids = Array.from({ length: 200000 }, (_, i) => i);
  const res = await fetch(s.origin + '/api/app/notices/read', { method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + at }, body: JSON.stringify({ ids }) });
  const j = await res.json();
  assert.ok(res.status >= 400 && res.status < 500, String(res.status));
  assert.equal(typeof j.err, 'string');
  assert.doesNotMatch(j.err, /undefined|NaN/);
  assert.deepEqual((await s.get('/__test/reads')).j.ids, [], 'nothing was marked read');
  await s.stillServing('200,000 ids');
});

test('a cross-origin or non-JSON POST never reaches a route that changes state', async (t) => {
  const s = await standinProcess(t);
  const faults = { rules: [{ path: '/api/app/version', status: 500 }] };
  const version = { version: '9.9.9' };
  const sms = { phone: PHONE, purpose: 'login' };
  for (const [p, value, options, status] of [
    ['/__test/faults', faults, { type: 'text/plain', origin: FOREIGN }, 403],
    ['/__test/faults', faults, { type: 'text/plain' }, 415],
    ['/__test/version', version, { type: 'text/plain', origin: s.origin }, 415],
    ['/__test/version', version, { type: 'application/x-www-form-urlencoded' }, 415],
    ['/__test/version', version, { origin: FOREIGN }, 403],
    ['/api/auth/sms', sms, { type: 'text/plain', origin: FOREIGN }, 403],
    ['/api/auth/sms', sms, { type: 'text/plain;charset=UTF-8' }, 415],
    ['/api/auth/sms', sms, { origin: FOREIGN }, 403],
  ]) {
    const res = await s.post(p, value, options);
    assert.equal(res.status, status, `${p} ${JSON.stringify(options)}`);
    assert.equal(typeof res.j.err, 'string');
    await s.stillServing(p);
  }
  assert.equal((await s.get('/api/app/version')).j.version, '3.21.7', 'no fault rule and no version were set');
  assert.equal((await s.get('/__test/sms?phone=' + PHONE)).j.code, null, 'no code was made');
  // JSON from the stand-in's own page is taken.
  assert.equal((await s.post('/__test/version', version, { origin: s.origin, type: 'application/json; charset=utf-8' })).status, 200);
  assert.equal((await s.get('/api/app/version')).j.version, '9.9.9');
});

test('six wrong SMS codes: the code is void after five; new codes are limited per minute', async (t) => {
  const s = await standinProcess(t);
  const login = (code) => s.post('/api/auth/login', { phone: PHONE, code, device_id: 'd', model: 'm', hw_id: '' });
  assert.equal((await s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' })).status, 200);
  const { code } = (await s.get('/__test/sms?phone=' + PHONE)).j;
  const wrong = (i) => String((Number(code) + i) % 1000000).padStart(6, '0');
  const answers = [];
  for (let i = 1; i <= 6; i += 1) answers.push((await login(wrong(i))).j.err);
  assert.deepEqual(answers, ['验证码不正确或已过期', '验证码不正确或已过期', '验证码不正确或已过期', '验证码不正确或已过期',
    '验证码错误次数过多，请重新获取', '验证码错误次数过多，请重新获取']);
  const right = await login(code);
  assert.equal(right.j.err, '验证码错误次数过多，请重新获取', 'the right code no longer logs in');
  assert.equal(right.j.access_token, undefined);
  await s.stillServing('six wrong codes');

  // A new code works again; the fifth new code in a minute is the last.
  await s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' });
  const fresh = (await s.get('/__test/sms?phone=' + PHONE)).j.code;
  assert.equal(typeof (await login(fresh)).j.access_token, 'string');
  for (let i = 3; i <= 5; i += 1) assert.equal((await s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' })).status, 200);
  const sixth = await s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' });
  assert.equal(sixth.status, 429);
  assert.equal(sixth.j.err, '验证码请求太频繁，请一分钟后再试');
  assert.equal((await s.post('/api/auth/sms', { phone: '13800000078', purpose: 'login' })).status, 200, 'another phone is not held up');
  await s.post('/__test/faults', { clock_offset_ms: 61 * 1000 });
  assert.equal((await s.post('/api/auth/sms', { phone: PHONE, purpose: 'login' })).status, 200, 'a minute later');
});
