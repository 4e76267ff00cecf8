// Starts a test-mode stand-in and talks JSON to it.
'use strict';
const { start } = require('../server');

async function startStandin(options = {}) {
  const lines = [];
  const s = await start(Object.assign({ port: 0, testMode: true, appRoot: null, print: (l) => lines.push(l) }, options));
  async function call(method, path, body, bearerToken, headers = {}) {
    const h = Object.assign({ 'Content-Type': 'application/json' }, headers);
    if (bearerToken) h.Authorization = 'Bearer ' + bearerToken;
    const res = await fetch(s.origin + path, { method, headers: h, body: body === undefined ? undefined : (typeof body === 'string' ? body : JSON.stringify(body)) });
    const text = await res.text();
    let j = null;
    try { j = JSON.parse(text); } catch (_) { /* not JSON */ }
    return { status: res.status, j, text, headers: res.headers };
  }
  const post = (path, body, t) => call('POST', path, body, t);
  const get = (path, t) => call('GET', path, undefined, t);
  async function smsLogin(phone, extra = {}) {
    await post('/api/auth/sms', { phone, purpose: 'login' });
    const { j } = await get('/__test/sms?phone=' + phone);
    const r = await post(extra.public_key ? '/api/v2/auth/login' : '/api/auth/login',
      Object.assign({ phone, code: j.code, device_id: 'dev-test', model: 'android', hw_id: '' }, extra));
    return r;
  }
  return Object.assign(s, { call, post, get, smsLogin, lines });
}

module.exports = { startStandin };
