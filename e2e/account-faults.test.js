// Service faults met by the page in Chromium, set by the stand-in's switches:
// answers that are not JSON (push, pull, version, notices), the stand-in's
// clock a day off either way, the page's clock a year ahead and back. Each
// time nothing is lost and the user reads at most one clear message.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../service-standin/server.js');
const { newProfile, lineIs, openAccount, logInBySms, switchSyncOn, SYNCED } = require('./account-page.js');

const DAY_MS = 24 * 3600 * 1000;
const YEAR_MS = 365 * DAY_MS;

async function standin(t) {
  const s = await start({ port: 0, testMode: true, print: () => {} });
  t.after(() => s.close());
  return s;
}

const requests = (s, method, p) => s.faults.log().filter((e) => e.method === method && e.path === p);

// Logged in by SMS code with sync on; the account panel stays open.
async function logInWithSync(page, s, phone) {
  await openAccount(page);
  await logInBySms(page, s, phone);
  await switchSyncOn(page);
  await page.waitForSelector('#vsyncnow:not([hidden])');
  // The login's own run comes 1400 ms after it; let it pass.
  await page.waitForTimeout(1800);
  await lineIs(page, '#vsyncstatus', SYNCED);
}

const outboxSize = (page) => page.evaluate(() => new Promise((resolve) => {
  const req = indexedDB.open('orvane-sheetmetal');
  req.onsuccess = () => {
    const db = req.result;
    const count = db.transaction('sync_outbox').objectStore('sync_outbox').count();
    count.onsuccess = () => { db.close(); resolve(count.result); };
  };
}));

// A record saved without the save's own sync trigger, so the run that meets
// the fault is the one this test starts; answers once its change is queued.
async function addRecord(page, note) {
  const queued = await outboxSize(page);
  await page.evaluate((n) => {
    const rec = Object.assign(__modules.newRecord('t1'), { note: n });
    __modules.S.log = [rec].concat(__modules.S.log);
    __modules.save(true);
  }, note);
  for (let i = 0; i < 100 && (await outboxSize(page)) === queued; i++) await page.waitForTimeout(50);
}

// Sync now from the open panel; answers the status line and the error toasts shown.
async function syncNow(page) {
  await page.evaluate(() => document.querySelectorAll('.toast').forEach((el) => el.remove()));
  await page.click('#vsyncnow');
  await page.waitForFunction(() => !/^正在同步…$/.test(document.querySelector('#vsyncstatus').textContent));
  await page.waitForTimeout(300);
  return page.evaluate(() => ({
    status: document.querySelector('#vsyncstatus').textContent,
    errors: Array.from(document.querySelectorAll('.toast.err'), (el) => el.textContent),
  }));
}

const notesOnService = (s, phone) => s.service.control.items(phone).filter((it) => !it.deleted)
  .map((it) => it.payload && it.payload.note).sort();
const localNotes = (page) => page.evaluate(() => __modules.S.log.map((r) => r.note).sort());

test('push and pull answers that are not JSON fail the run with one message; the next run carries everything', async (t) => {
  const s = await standin(t);
  const phone = '13900003333';
  const { page, errors } = await newProfile(t, s.origin);
  await logInWithSync(page, s, phone);

  for (const [method, note] of [['POST', 'after a broken push answer'], ['GET', 'after a broken pull answer']]) {
    await addRecord(page, note);
    s.faults.set({ rules: [{ method, path: '/api/v2/sync', bad_json: true, times: 1 }] });
    assert.deepEqual(await syncNow(page), { status: '暂未同步，将在联网后自动重试', errors: ['同步响应不完整，稍后将自动重试'] },
      method);
    assert.ok((await localNotes(page)).includes(note), 'the record stays on the page');
    s.faults.set({ rules: [] });
    const next = await syncNow(page);
    assert.match(next.status, SYNCED);
    assert.deepEqual(next.errors, []);
    // A push whose answer was lost comes back as a conflict copy: the same note twice, none lost.
    const local = await localNotes(page);
    assert.deepEqual(notesOnService(s, phone), local);
    assert.ok(local.includes(note));
  }
  assert.deepEqual(errors, []);
});

test('version and notice answers that are not JSON show nothing and break nothing; good answers later show both banners', async (t) => {
  const s = await standin(t);
  s.service.control.setVersion({ version: '3.22.0', min_version: '', windows_url: '', apk_url: 'https://example.com/app.apk' });
  s.service.control.setNotices([{ id: 7, title: '<b>停机</b>维护', body: '今晚 22:00 维护', audience: 'all', level: 'normal', pinned: true, updated_at: 1 }]);
  s.faults.set({ rules: [{ path: '/api/app/version', bad_json: true }, { path: '/api/app/notices', bad_json: true }] });
  const { page, errors } = await newProfile(t, s.origin);
  const seen = () => page.evaluate(() => ({
    update: !!document.querySelector('.updbar'),
    notice: document.querySelector('.noticebar') ? document.querySelector('.noticebar b').textContent : null,
    toasts: document.querySelectorAll('.toast').length,
    checkedAt: localStorage.getItem('sm_upd_at'),
  }));
  for (let i = 0; i < 50 && requests(s, 'GET', '/api/app/version').length === 0; i++) await page.waitForTimeout(100);
  await page.waitForTimeout(500);
  assert.deepEqual(await seen(), { update: false, notice: null, toasts: 0, checkedAt: null });

  s.faults.set({ rules: [] });
  await page.reload();
  await page.waitForSelector('.updbar .updgo');
  await page.waitForSelector('.noticebar');
  const after = await seen();
  assert.equal(after.update, true);
  assert.equal(after.notice, '置顶<b>停机</b>维护', 'markup in a title is shown as text');
  assert.equal(await page.getAttribute('.updbar .updgo', 'href'), 'https://example.com/app.apk');
  assert.deepEqual(errors, []);
});

test('the stand-in\'s clock a day ahead expires the token: one refresh, the change arrives once; a day behind changes nothing', async (t) => {
  const s = await standin(t);
  const phone = '13900004444';
  const { page, errors } = await newProfile(t, s.origin);
  await logInWithSync(page, s, phone);
  const refreshes = () => requests(s, 'POST', '/api/auth/refresh').length;

  const before = refreshes();
  s.faults.set({ clock_offset_ms: DAY_MS });
  await addRecord(page, 'a day ahead');
  const ahead = await syncNow(page);
  assert.match(ahead.status, SYNCED);
  assert.deepEqual(ahead.errors, []);
  assert.equal(refreshes(), before + 1);
  assert.deepEqual(s.service.control.items(phone).map((it) => [it.payload.note, it.rev]), [['a day ahead', 1]]);

  s.faults.set({ clock_offset_ms: -DAY_MS });
  await addRecord(page, 'a day behind');
  const behind = await syncNow(page);
  assert.match(behind.status, SYNCED);
  assert.equal(refreshes(), before + 1);
  assert.deepEqual(notesOnService(s, phone), ['a day ahead', 'a day behind']);
  assert.deepEqual(await localNotes(page), ['a day ahead', 'a day behind']);
  assert.deepEqual(errors, []);
});

test('the page\'s clock a year ahead, then back: the version check runs again, the session and records stay', async (t) => {
  const s = await standin(t);
  const phone = '13900005555';
  const { page, errors } = await newProfile(t, s.origin, { beforeLoad: (p) => p.clock.install({ time: Date.now() + YEAR_MS }) });
  const versionChecks = () => requests(s, 'GET', '/api/app/version').length;
  await page.waitForFunction(() => Number(localStorage.getItem('sm_upd_at')) > Date.now() - 60000);
  assert.equal(versionChecks(), 1);
  await logInWithSync(page, s, phone);
  await addRecord(page, 'made a year ahead');
  assert.match((await syncNow(page)).status, SYNCED);

  await page.clock.setSystemTime(Date.now());
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await page.waitForFunction(() => __modules.S.member && __modules.S.member.at);
  for (let i = 0; i < 50 && versionChecks() < 2; i++) await page.waitForTimeout(100);
  assert.equal(versionChecks(), 2, 'a check stamped in the future counts as expired');
  // The stand-in counts the check when it is asked, the page stamps it when
  // the answer lands; and the page's installed clock may run a few ms ahead
  // of ours: what matters is that the year-ahead stamp goes.
  const stampedNow = await page
    .waitForFunction((limit) => Number(localStorage.getItem('sm_upd_at')) < limit, Date.now() + 60000, { timeout: 10000 })
    .then(() => true, () => false);
  assert.ok(stampedNow, 'the check is stamped now, not a year ahead');
  await openAccount(page);
  await page.click('#vsyncbox summary');
  await page.waitForSelector('#vsyncnow:not([hidden])');
  await addRecord(page, 'made back in time');
  const back = await syncNow(page);
  assert.match(back.status, SYNCED);
  assert.deepEqual(back.errors, []);
  assert.deepEqual(notesOnService(s, phone), ['made a year ahead', 'made back in time']);
  assert.deepEqual(await localNotes(page), ['made a year ahead', 'made back in time']);
  assert.deepEqual(errors, []);
});
