// Account and cloud sync in Chromium against the service stand-in, tried as a
// new user would: log in by SMS code, switch sync on, two profiles of one
// phone, offline edits that end as conflict copies; faults set by switch.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../service-standin/server.js');
const { newProfile, lineIs, openAccount, logInBySms, switchSyncOn, filesHolding } = require('./account-page.js');

const PHONE = '13812345678';

async function standin(t) {
  const s = await start({ port: 0, testMode: true, print: () => {} });
  t.after(() => s.close());
  const json = async (method, p, body) => (await fetch(s.origin + p, { method, headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body) })).json();
  return Object.assign(s, { get: (p) => json('GET', p), post: (p, b) => json('POST', p, b) });
}

const profile = (t, s) => newProfile(t, s.origin);
const text = (page, sel) => page.evaluate((q) => { const el = document.querySelector(q); return el ? el.textContent : null; }, sel);
const waitText = lineIs;

async function logInAsNewUser(page, s, phone = PHONE) {
  await openAccount(page);
  await logInBySms(page, s, phone);
}

async function closeAccount(page) {
  await page.click('.dlgov .dlgx');
  await page.waitForSelector('.dlgov .vpanel', { state: 'detached' });
}

const logIds = (page) => page.evaluate(() => __modules.S.log.map((r) => r.id));
const recordNames = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#app .rec'), (r) => r.textContent));

async function syncNowFromPanel(page) {
  await openAccount(page);
  await page.click('#vsyncbox summary');
  await page.waitForSelector('#vsyncnow:not([hidden])');
  await page.click('#vsyncnow');
  await waitText(page, '#vsyncstatus', /^已同步 · |^同步完成/);
  await closeAccount(page);
}

test('two profiles of one phone: a record travels, offline edits of its note end as a conflict copy in both lists', async (t) => {
  const s = await standin(t);
  const a = await profile(t, s);
  await logInAsNewUser(a.page, s);
  await switchSyncOn(a.page);
  await closeAccount(a.page);
  await a.page.click('[data-go="t1"]');
  await a.page.evaluate(() => __modules.addLog());
  const [id] = await logIds(a.page);
  await syncNowFromPanel(a.page);
  assert.equal((await s.get('/__test/items?phone=' + PHONE)).items.length, 1);

  const b = await profile(t, s);
  await logInAsNewUser(b.page, s);
  await switchSyncOn(b.page);
  await closeAccount(b.page);
  assert.deepEqual(await logIds(b.page), [id]);

  for (const [who, note] of [[a, 'note from a'], [b, 'note from b']]) {
    await who.context.setOffline(true);
    await who.page.evaluate(() => __modules.go('log'));
    await who.page.fill(`#app [data-note="${id}"]`, note);
    await who.page.waitForFunction(([rid, n]) => JSON.parse(localStorage.getItem('sm10')).log.some((r) => r.id === rid && r.note === n), [id, note]);
  }
  // Each syncs by itself once online again.
  const pushed = async (n) => {
    for (let i = 0; i < 100; i++) {
      const log = (await s.get('/__test/log')).log.filter((e) => e.method === 'POST' && e.path === '/api/v2/sync' && e.status === 200);
      if (log.length >= n) return;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error('no push');
  };
  const before = (await s.get('/__test/log')).log.filter((e) => e.method === 'POST' && e.path === '/api/v2/sync' && e.status === 200).length;
  await a.context.setOffline(false);
  await pushed(before + 1);
  await b.context.setOffline(false);
  await pushed(before + 2);
  await syncNowFromPanel(a.page);
  await syncNowFromPanel(b.page);
  for (const who of [a, b]) {
    await who.page.evaluate(() => __modules.go('log'));
    const names = await recordNames(who.page);
    assert.equal(names.length, 2);
    assert.equal(names.filter((n) => n.includes(' · 冲突副本')).length, 1);
    const notes = await who.page.evaluate(() => __modules.S.log.map((r) => r.note).sort());
    assert.deepEqual(notes, ['note from a', 'note from b']);
  }
  assert.deepEqual([...a.errors, ...b.errors], []);
});

test('no token in the Chromium profile; a restart stays logged in through the sealed record', async (t) => {
  const s = await standin(t);
  const a = await profile(t, s);
  await logInAsNewUser(a.page, s, '13900001111');
  const member = await a.page.evaluate(() => __modules.S.member);
  await closeAccount(a.page);
  await a.page.reload();
  await a.page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  // The stored record is read first, still holding the old tokens; the refresh follows.
  await a.page.waitForFunction((old) => {
    const S = window.__modules && __modules.S;
    return Boolean(S && S.member && S.member.at && S.member.rt !== old);
  }, member.rt);
  const after = await a.page.evaluate(() => __modules.S.member);
  assert.equal(after.phone, '13900001111');
  assert.notEqual(after.rt, member.rt, 'the start-up refresh rotated the token');
  await a.context.close();
  assert.deepEqual(filesHolding(a.browser.userDataDir, [member.at, member.rt, after.at, after.rt]), []);
});

test('faults: a 9.5 s answer shows the connection message at 9 s; a bad JSON login refuses with a clear message', async (t) => {
  const s = await standin(t);
  const a = await profile(t, s);
  await openAccount(a.page);
  await a.page.fill('#vphone', PHONE);
  await s.post('/__test/faults', { rules: [{ path: '/api/auth/sms', delay_ms: 9500, times: 1 }] });
  // Timed in the page: from the click to the message, not from this process.
  await a.page.evaluate(() => {
    const line = document.querySelector('#verr');
    document.querySelector('#vsms').addEventListener('click', () => { window.__smsAt = performance.now(); }, { capture: true, once: true });
    new MutationObserver(() => {
      if (line.textContent === '连不上服务器，请检查网络' && !window.__failAt) window.__failAt = performance.now();
    }).observe(line, { childList: true, characterData: true, subtree: true });
  });
  await a.page.click('#vsms');
  await waitText(a.page, '#verr', /^连不上服务器，请检查网络$/);
  const took = await a.page.evaluate(() => window.__failAt - window.__smsAt);
  assert.ok(took >= 8900 && took < 9450, String(took));
  assert.equal(await a.page.evaluate(() => document.querySelector('#vsms').disabled), false);
  await s.post('/__test/faults', { rules: [{ path: '/api/auth/login', bad_json: true }] });
  await a.page.click('#vsms');
  await waitText(a.page, '#verr', /^测试验证码已生成$/);
  const { code } = await s.get('/__test/sms?phone=' + PHONE);
  await a.page.type('#vcode', code);
  await waitText(a.page, '#verr', /^登录没有完成/);
  assert.equal(await a.page.evaluate(() => Boolean(__modules.S.member && __modules.S.member.at)), false);
  assert.deepEqual(a.errors, []);
});

test('faults: a hung sync request fails at 60 s, the next trigger syncs; a 502 page fails with one message', async (t) => {
  const s = await standin(t);
  const a = await profile(t, s);
  await logInAsNewUser(a.page, s, '13900002222');
  await switchSyncOn(a.page);
  await s.post('/__test/faults', { rules: [{ method: 'POST', path: '/api/v2/sync', hang: true, times: 1 }] });
  await a.page.evaluate(() => { __modules.S.log.unshift(Object.assign({}, __modules.S.log[0] || {}, { id: 'r1700000000123', k: 't1', note: 'hung', at: Date.now() })); __modules.save(); });
  await waitText(a.page, '#vsyncstatus', /^正在同步…$/);
  const t0 = Date.now();
  await a.page.waitForFunction(() => document.querySelector('#vsyncstatus').textContent === '暂未同步，将在联网后自动重试', null, { timeout: 70000 });
  assert.ok(Date.now() - t0 >= 58000);
  await s.post('/__test/faults', { rules: [{ method: 'POST', path: '/api/v2/sync', status: 502, body: '<html>bad gateway</html>', times: 1 }] });
  await a.page.click('#vsyncnow');
  await a.page.waitForSelector('.toast.err');
  assert.equal(await text(a.page, '.toast.err'), '同步服务返回 502');
  await a.page.click('#vsyncnow');
  await waitText(a.page, '#vsyncstatus', /^已同步 · /);
  const items = (await s.get('/__test/items?phone=13900002222')).items;
  assert.deepEqual(items.map((it) => [it.id, it.rev]), [['r1700000000123', 1]]);
  assert.deepEqual(a.errors, []);
});
