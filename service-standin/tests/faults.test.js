// The stand-in's test-mode switches, its command line and its HTTPS mode.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const https = require('node:https');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startStandin } = require('./standin-client');

const PHONE = '13900000002';

test('fault rules: status and body, bad JSON, the n-th request, times, short results, delay, request log', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const { access_token: at } = (await s.smsLogin(PHONE)).j;
  const changes = [0, 1, 2].map((i) => ({ id: 'r' + i, kind: 'record', base_rev: 0, payload: { i }, deleted: false }));
  await s.post('/__test/faults', { rules: [
    { method: 'GET', path: '/api/app/version', status: 502, body: '<html>bad gateway</html>', content_type: 'text/html', times: 1 },
    { path: '/api/app/notices', bad_json: true },
    { method: 'POST', path: '/api/v2/sync', nth: 2, status: 401, body: { err: '登录已过期，请重新登录' } },
    { method: 'POST', path: '/api/v2/sync', short_results: 1, times: 1 },
  ] });
  const gateway = await s.get('/api/app/version');
  assert.deepEqual([gateway.status, gateway.text, gateway.headers.get('content-type')], [502, '<html>bad gateway</html>', 'text/html']);
  assert.equal((await s.get('/api/app/version')).status, 200, 'times: 1');
  const bad = await s.get('/api/app/notices');
  assert.equal(bad.status, 200);
  assert.equal(bad.j, null);
  const short = await s.post('/api/v2/sync', { device_id: 'd', changes }, at);
  assert.equal(short.j.results.length, 2, 'the first push loses its last result');
  assert.equal((await s.post('/api/v2/sync', { device_id: 'd', changes: [] }, at)).status, 401, 'second push');
  assert.equal((await s.post('/api/v2/sync', { device_id: 'd', changes: [] }, at)).status, 200, 'third push');
  const items = (await s.get('/__test/items?phone=' + PHONE)).j.items;
  assert.equal(items.length, 3, 'a shortened answer still applied every change');

  await s.post('/__test/faults', { rules: [{ path: '/api/app/version', delay_ms: 300 }] });
  const t0 = Date.now();
  assert.equal((await s.get('/api/app/version')).status, 200);
  assert.ok(Date.now() - t0 >= 280);
  const log = (await s.get('/__test/log')).j.log;
  const pushes = log.filter((e) => e.path === '/api/v2/sync' && e.method === 'POST').map((e) => e.status);
  assert.deepEqual(pushes, [200, 401, 200]);
  assert.ok(log.every((e) => !JSON.stringify(e).includes(at)), 'the log holds no token');
});

test('a hung request never answers and is not applied; the next one is', async (t) => {
  const s = await startStandin();
  t.after(() => s.close());
  const { access_token: at } = (await s.smsLogin(PHONE)).j;
  await s.post('/__test/faults', { rules: [{ method: 'POST', path: '/api/v2/sync', hang: true, times: 1 }] });
  const body = { device_id: 'd', changes: [{ id: 'h', kind: 'record', base_rev: 0, payload: {}, deleted: false }] };
  const hung = await Promise.race([s.post('/api/v2/sync', body, at).then(() => 'answered', () => 'failed'),
    new Promise((r) => setTimeout(() => r('waiting'), 400))]);
  assert.equal(hung, 'waiting');
  assert.deepEqual((await s.post('/api/v2/sync', body, at)).j.results, [{ rev: 1, conflict: false, stored_id: 'h' }]);
});

test('without --test-mode the switches do not exist', async (t) => {
  const s = await startStandin({ testMode: false });
  t.after(() => s.close());
  assert.equal((await s.post('/__test/faults', { rules: [{ status: 500 }] })).status, 404);
  assert.equal((await s.get('/__test/sms?phone=' + PHONE)).status, 404);
});

function runCli(args) {
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  const waitLines = (n) => new Promise((resolve, reject) => {
    let buf = '';
    child.stdout.on('data', (d) => {
      buf += d;
      const got = buf.split('\n').filter(Boolean);
      if (got.length >= n) { lines.push(...got); resolve(lines); }
    });
    child.on('exit', (code) => reject(new Error('exited ' + code)));
  });
  const stop = () => new Promise((resolve) => { child.once('exit', resolve); child.kill('SIGTERM'); });
  return { child, waitLines, stop };
}

test('command line: --https prints its origin and a per-run certificate that verifies, removed at exit', async (t) => {
  const cli = runCli(['--port', '0', '--https', '--test-mode']);
  const [origin, certLine] = await cli.waitLines(2);
  assert.match(origin, /^https:\/\/127\.0\.0\.1:\d+$/);
  const certFile = certLine.replace(/^certificate /, '');
  const ca = fs.readFileSync(certFile);
  const answer = await new Promise((resolve, reject) => {
    https.get(origin + '/api/app/version', { ca }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, j: JSON.parse(text) }));
    }).on('error', reject);
  });
  assert.equal(answer.status, 200);
  assert.equal(typeof answer.j.version, 'string');
  await assert.rejects(new Promise((resolve, reject) => https.get(origin + '/api/app/version', resolve).on('error', reject)),
    'untrusted without the certificate');
  await cli.stop();
  assert.equal(fs.existsSync(certFile), false);
});

test('command line: plain HTTP serves the page folder beside the service; bad arguments exit 2', async (t) => {
  const cli = runCli(['--port', '0']);
  const [origin] = await cli.waitLines(1);
  t.after(() => cli.stop());
  assert.match(origin, /^http:\/\/127\.0\.0\.1:\d+$/);
  const page = await fetch(origin + '/index.html');
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<html/i);
  assert.equal((await fetch(origin + '/..%2f..%2fetc/passwd')).status, 403);
  assert.equal((await fetch(origin + '/api/app/version')).status, 200);
  const bad = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), '--port', 'x'], { stdio: 'ignore' });
  assert.equal(await new Promise((r) => bad.on('exit', r)), 2);
});
