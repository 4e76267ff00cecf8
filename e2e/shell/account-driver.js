// Acts as a user of the account panel on the real page inside the shell
// (injected by shell_test_host --inject at document start), against the
// service stand-in the host was pointed at.
// ?phase=login: follows the version banner's "下载更新", logs in by SMS code,
// switches sync on, saves a record and syncs it, logs out and logs in again
// with "本机免验证码登录".
// ?phase=restart&old=<SHA-256 of the last access token>: a new start of the
// same profile; reports the session that the start-up refresh made from the keyring.
// ?phase=offline: asks for a code while the service cannot be reached.
// Runs after driver-prelude.js (post, pause, $, until), as driverScript() joins them.
/* global OVDesktop -- the page's bridge, page-wide */
(function () {
  'use strict';
  if (!location.pathname.endsWith('/app.html')) return;
  const query = new URLSearchParams(location.search);
  const phase = query.get('phase');
  const phone = query.get('phone');
  const SYNCED = /^已同步 · |^同步完成/;

  function type(el, text) {
    el.value = text;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }
  const textOf = (sel) => { const el = $(sel); return el ? el.textContent : null; };
  const member = () => ({ at: __modules.S.member.at || null, rt: __modules.S.member.rt || null, phone: __modules.S.member.phone || null });

  const standin = async (p) => (await fetch(OVDesktop.apiBase() + p)).json();
  async function untilAsync(test, what) {
    for (let waited = 0; waited < WAIT_MS; waited += 200) {
      if (await test()) return;
      await pause(200);
    }
    throw new Error('gave up waiting for ' + what);
  }

  async function openAccount() {
    $('.navdrawer [data-navaccount]').click();
    await until(() => $('.dlgov .vpanel'), 'the account panel');
  }
  async function closeAccount() {
    $('.dlgov .dlgx').click();
    await until(() => !$('.dlgov .vpanel'), 'the account panel to close');
  }
  async function waitLine(sel, re, what, ms = WAIT_MS) {
    await until(() => re.test(textOf(sel) || ''), what + ' (' + sel + ' reads ' + JSON.stringify(textOf(sel)) + ')', ms);
    return textOf(sel);
  }

  async function firstUse() {
    await until(() => ['ready', 'failed'].includes(document.documentElement.dataset.engine), 'the engine');
    const choice = await until(() => $('[data-first-mode="manual"]'), 'the first-use question');
    choice.click();
    await until(() => !$('#exov'), 'the first-use question to close');
  }

  async function followUpdateLink(r) {
    const link = await until(() => $('.updbar .updgo'), 'the version banner');
    r.banner = { text: textOf('.updbar'), href: link.getAttribute('href'), dismissible: !!$('.updbar .updx') };
    link.click();
  }

  async function smsLogin(r) {
    await openAccount();
    type($('#vphone'), phone);
    $('#vsms').click();
    r.smsLine = await waitLine('#verr', /^测试验证码已生成$/, 'the test code message');
    const { code } = await standin('/__test/sms?phone=' + phone);
    type($('#vcode'), code);
    await until(() => $('#vsyncbox'), 'the logged-in panel');
    r.afterSms = member();
    r.devBound = !!localStorage.getItem('sm_dev_bound');
  }

  async function switchSyncOn(r) {
    $('#vsyncbox summary').click();
    await waitLine('#vsynctoggle', /^开启云同步$/, 'the sync switch');
    $('#vsynctoggle').click();
    r.syncOn = await waitLine('#vsyncstatus', SYNCED, 'the first sync');
    await closeAccount();
  }

  async function saveAndSync(r) {
    $('[data-go="t1"]').click();
    type(await until(() => $('#t1_Cm'), 'the tee page'), '520');
    (await until(() => $('#savebtn'), 'the save button')).click();
    r.saved = __modules.S.log.map((x) => ({ id: x.id, pv: x.pv }));
    // The save's own sync trigger carries the record 1400 ms after it is stored.
    await untilAsync(async () => (await standin('/__test/items?phone=' + phone)).items.some((it) => it.id === r.saved[0].id),
      'the saved record on the service');
    await openAccount();
    $('#vsyncbox summary').click();
    (await until(() => $('#vsyncnow:not([hidden])'), 'the sync-now button')).click();
    r.syncNow = await waitLine('#vsyncstatus', /^已同步 · /, 'the sync of the saved record');
    await closeAccount();
  }

  async function deviceLogin(r) {
    await openAccount();
    $('#vlogout').click();
    await until(() => !$('.dlgov .vpanel'), 'the panel to close on log-out');
    r.loggedOut = member();
    await openAccount();
    type($('#vphone'), phone);
    const button = await until(() => $('#vdevlogin'), 'the device-login button');
    r.deviceButton = button.textContent;
    button.click();
    await until(() => $('#vsyncbox'), 'the panel after the device login');
    r.afterDevice = member();
    await closeAccount();
  }

  // The record the store holds must be the session the page holds before the host stops.
  async function keyringCaughtUp() {
    for (let i = 0; i < 100; i++) {
      const held = JSON.parse((await OVDesktop.secureGet('member')) || '{}');
      if (held.at === __modules.S.member.at && held.rt === __modules.S.member.rt) return;
      await pause(50);
    }
    throw new Error('the secure store never held the current session');
  }

  async function loginPhase(r) {
    await firstUse();
    r.apiBase = OVDesktop.apiBase();
    await followUpdateLink(r);
    await smsLogin(r);
    await switchSyncOn(r);
    await saveAndSync(r);
    await deviceLogin(r);
    await keyringCaughtUp();
  }

  async function restartPhase(r) {
    await until(() => document.documentElement.dataset.engine === 'ready', 'the engine');
    // The start-up reads the stored session, then renews it; the old token is known here only by its digest.
    const digest = async (text) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text))),
      (b) => b.toString(16).padStart(2, '0')).join('');
    await untilAsync(async () => __modules.S.member && __modules.S.member.at && __modules.S.member.rt && (await digest(__modules.S.member.at)) !== query.get('old'),
      'the start-up refresh');
    r.session = member();
    r.records = __modules.S.log.map((x) => x.id);
    r.clearRecord = localStorage.getItem('sm_member');
    await keyringCaughtUp();
  }

  async function offlinePhase(r) {
    await firstUse();
    await openAccount();
    type($('#vphone'), phone);
    $('#vsms').click();
    r.smsLine = await waitLine('#verr', /^连不上服务器，请检查网络$/, 'the connection message', 15000);
    r.buttonEnabled = !$('#vsms').disabled;
  }

  async function main() {
    const r = {};
    const errors = [];
    window.addEventListener('error', (e) => errors.push(String(e.message)));
    window.addEventListener('unhandledrejection', (e) => errors.push(String(e.reason && e.reason.message || e.reason)));
    try {
      if (phase === 'login') await loginPhase(r);
      else if (phase === 'restart') await restartPhase(r);
      else await offlinePhase(r);
    } catch (e) {
      r.failed = String(e && e.message ? e.message + '\n' + e.stack : e) + '\nthe login line reads: ' + textOf('#verr');
    }
    r.errors = errors;
    post({ page: 'account', phase, results: r, done: true });
  }

  if (document.readyState === 'complete') main();
  else window.addEventListener('load', () => { main(); });
})();
