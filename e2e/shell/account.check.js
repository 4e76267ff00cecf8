// The account road in the real shell (test host) against the HTTPS stand-in:
// SMS login, device-key login signed by the native key, a record that reaches
// a Chromium profile, the download link sent to the system browser, tokens
// only in the keyring, a restart that stays logged in. Run by e2e/shell/run.sh.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const { execFileSync, spawnSync } = require('node:child_process');
const { profile, runHost, reportOf, driverScript } = require('./shell-host.js');
const { newProfile, openAccount, logInBySms, switchSyncOn, filesHolding, SYNCED } = require('../account-page.js');
const { start } = require('../../service-standin/server.js');
const { makeCertificate } = require('../../service-standin/certificate.js');

const DRIVER = driverScript('account-driver.js', 30000);
const PHONE = '13712345678';
const DOWNLOAD = 'https://example.com/orvane-setup-3.22.0.exe';

async function httpsStandin(t) {
  const s = await start({ port: 0, https: true, testMode: true, print: () => {} });
  t.after(() => s.close());
  return s;
}

async function drive(phase, env, s, certFile, more = '') {
  const answer = await runHost('/app.html?phase=' + phase + '&phone=' + PHONE + more, env,
    ['--inject', DRIVER, '--service-origin', s.origin, '--trust-certificate', certFile], 150);
  const report = reportOf(answer, 'account');
  assert.ok(report, JSON.stringify(answer));
  assert.equal(report.results.failed, undefined, report.results.failed + '\n' + JSON.stringify(s.faults.log()));
  assert.deepEqual(report.results.errors, []);
  return { r: report.results, external: answer.external };
}

const requests = (s, method, p) => s.faults.log().filter((e) => e.method === method && e.path === p);
// The keyring is shared by the whole shell run: each test starts logged out
// (secret-tool fails when there is nothing to clear).
const forgetStoredLogin = () => spawnSync('secret-tool', ['clear', 'target', 'OrvaneZederaveda:member']);
const keyringRecord = () => JSON.parse(execFileSync('secret-tool', ['lookup', 'target', 'OrvaneZederaveda:member']).toString());

// Chromium trusts the stand-in's key only, as the shell does.
function trustKeyOf(certFile) {
  const spki = crypto.createPublicKey(fs.readFileSync(certFile)).export({ type: 'spki', format: 'der' });
  return '--ignore-certificate-errors-spki-list=' + crypto.createHash('sha256').update(spki).digest('base64');
}

async function chromiumProfileSees(t, s, id) {
  const { page, errors } = await newProfile(t, s.origin, { browserArgs: [trustKeyOf(s.certFile)] });
  await openAccount(page);
  await logInBySms(page, s, PHONE);
  await switchSyncOn(page);
  const records = await page.evaluate(() => __modules.S.log.map((x) => ({ id: x.id, pv: x.pv })));
  assert.deepEqual(errors, []);
  return records.filter((x) => x.id === id);
}

test('the shell against the HTTPS stand-in: SMS and device-key login, sync to Chromium, tokens only in the keyring, a restart stays logged in', async (t) => {
  forgetStoredLogin();
  const s = await httpsStandin(t);
  s.service.control.setVersion({ version: '3.22.0', min_version: '', windows_url: DOWNLOAD, apk_url: '' });
  const { dir, env } = profile();

  const { r, external } = await drive('login', env, s, s.certFile);
  assert.equal(r.apiBase, s.origin);
  assert.equal(r.banner.href, DOWNLOAD);
  assert.deepEqual(external, [DOWNLOAD], '"下载更新" opens in the system browser');
  assert.equal(r.smsLine, '测试验证码已生成');
  assert.equal(r.afterSms.phone, PHONE);
  assert.ok(r.afterSms.at && r.afterSms.rt);
  assert.equal(r.devBound, true);
  assert.match(r.syncOn, SYNCED);
  assert.match(r.syncNow, /^已同步 · /);
  assert.deepEqual(r.loggedOut, { at: null, rt: null, phone: null });
  assert.equal(r.deviceButton, '本机免验证码登录');
  assert.ok(r.afterDevice.at && r.afterDevice.at !== r.afterSms.at);

  // The SMS login registered the native key; the device login's signature was
  // verified by node:crypto in the stand-in.
  assert.deepEqual(requests(s, 'POST', '/api/v2/auth/login').map((e) => e.status), [200]);
  assert.deepEqual(requests(s, 'POST', '/api/auth/login'), []);
  assert.deepEqual(requests(s, 'POST', '/api/v2/auth/challenge').map((e) => e.status), [200]);
  assert.deepEqual(requests(s, 'POST', '/api/v2/auth/device').map((e) => e.status), [200]);

  assert.equal(r.saved.length, 1);
  const [record] = r.saved;
  assert.deepEqual(s.service.control.items(PHONE).map((it) => it.id), [record.id]);
  const held = keyringRecord();
  assert.deepEqual([held.at, held.rt, held.phone], [r.afterDevice.at, r.afterDevice.rt, PHONE]);

  const refreshesBefore = requests(s, 'POST', '/api/auth/refresh').length;
  const oldDigest = crypto.createHash('sha256').update(r.afterDevice.at).digest('hex');
  const again = (await drive('restart', env, s, s.certFile, '&old=' + oldDigest)).r;
  assert.equal(again.session.phone, PHONE);
  assert.notEqual(again.session.at, r.afterDevice.at, 'the start-up refresh renewed the session');
  assert.notEqual(again.session.rt, r.afterDevice.rt);
  assert.deepEqual(requests(s, 'POST', '/api/auth/refresh').slice(refreshesBefore).map((e) => e.status), [200]);
  assert.deepEqual(again.records, [record.id]);
  assert.equal(again.clearRecord, null);
  const heldAfter = keyringRecord();
  assert.deepEqual([heldAfter.at, heldAfter.rt], [again.session.at, again.session.rt]);

  const tokens = [r.afterSms, r.afterDevice, again.session].flatMap((m) => [m.at, m.rt]);
  assert.deepEqual(filesHolding(dir, tokens), [], 'no token in the shell\'s data or cache');

  assert.deepEqual(await chromiumProfileSees(t, s, record.id), [record]);
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a certificate other than the one trusted fails the request: the page cannot connect and says so', async (t) => {
  forgetStoredLogin();
  const s = await httpsStandin(t);
  const other = makeCertificate();
  t.after(() => other.remove());
  const { dir, env } = profile();
  const { r } = await drive('offline', env, s, other.certFile);
  assert.equal(r.smsLine, '连不上服务器，请检查网络');
  assert.equal(r.buttonEnabled, true);
  assert.deepEqual(requests(s, 'POST', '/api/auth/sms'), [], 'no request got through');
  fs.rmSync(dir, { recursive: true, force: true });
});
