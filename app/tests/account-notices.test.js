// The version check and the operator notices over the service stand-in.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withStandin } = require('./helpers/account-harness.js');

async function setup(t, options = {}) {
  const ctx = await withStandin(t, options);
  return Object.assign(ctx, { n: await ctx.load('notices'), requests: ctx.count });
}

test('verCmp compares the first three numeric parts', async (t) => {
  const { n } = await setup(t);
  for (const [a, b, want] of [['3.21.10', '3.21.7', 1], ['3.21', '3.21.0', 0], ['3.21.7.1', '3.21.7', 0], ['3.9', '3.10', -1],
    ['4', '3.99.99', 1], ['3.x.1', '3.0.1', 0], ['', '0.0.0', 0]]) {
    assert.equal(n.verCmp(a, b), want, `${a} vs ${b}`);
  }
});

test('updUrl offers only https links, else the service download path', async (t) => {
  const { n, s } = await setup(t);
  assert.equal(n.updUrl({ apk_url: 'https://cdn.example/app.apk' }), 'https://cdn.example/app.apk');
  for (const bad of ['http://cdn.example/app.apk', 'javascript:alert(1)', 'data:text/html,x', '', undefined]) {
    assert.equal(n.updUrl({ apk_url: bad, windows_url: 'https://w/x.exe' }), s.origin + '/app.apk', String(bad));
  }
});

test('updUrl in the desktop shell reads windows_url', async (t) => {
  const { n, s } = await setup(t, { globals: { OVDesktop: {} } });
  assert.equal(n.updUrl({ windows_url: 'https://w/setup.exe', apk_url: 'https://a' }), 'https://w/setup.exe');
  assert.equal(n.updUrl({ windows_url: 'javascript:void 0' }), s.origin + '/windows-setup.exe');
});

test('banner: mandatory without ×, dismissible with ×, dismissed until a newer version; texts escaped', async (t) => {
  const { n, s, rec } = await setup(t);
  await s.post('/__test/version', { version: '3.22.0', min_version: '3.22.0', apk_url: 'https://a/app.apk' });
  await n.updCheck();
  assert.equal(rec.draws, 1);
  let b = n.updBanner();
  assert.match(b, /class="updbar must"/);
  assert.match(b, /当前版本有已知问题，请尽快更新/);
  assert.doesNotMatch(b, /data-updskip/);
  localStorage.removeItem('sm_upd_at');
  await s.post('/__test/version', { version: '3.22.0<img src=x onerror=alert(1)>', min_version: '', apk_url: 'https://a/app.apk' });
  await n.updCheck();
  b = n.updBanner();
  assert.match(b, /data-updskip/);
  assert.doesNotMatch(b, /<img/);
  n.updSkip();
  assert.equal(n.updBanner(), '');
  localStorage.removeItem('sm_upd_at');
  await s.post('/__test/version', { version: '3.23.0', min_version: '' });
  await n.updCheck();
  assert.match(n.updBanner(), /新版本 3\.23\.0/);
});

test('the check is cached for 12 hours; a time stamp in the future counts as expired; failures change nothing', async (t) => {
  const { n, s, requests } = await setup(t);
  const hour = 3600000;
  localStorage.setItem('sm_upd_at', String(Date.now() - 11 * hour));
  localStorage.setItem('sm_upd', JSON.stringify({ version: '3.30.0', min: '', url: 'https://a/b' }));
  await n.updCheck();
  assert.equal(await requests('/api/app/version'), 0);
  assert.match(n.updBanner(), /3\.30\.0/);
  localStorage.setItem('sm_upd_at', String(Date.now() + 365 * 24 * hour));
  await n.updCheck();
  assert.equal(await requests('/api/app/version'), 1, 'a clock set back does not stop the check');
  localStorage.removeItem('sm_upd_at');
  for (const rule of [{ bad_json: true }, { status: 502, body: '<html>' }, { body: { err: 'x' } }]) {
    await s.post('/__test/faults', { rules: [Object.assign({ path: '/api/app/version' }, rule)] });
    const before = localStorage.getItem('sm_upd');
    await n.updCheck();
    assert.equal(localStorage.getItem('sm_upd'), before);
  }
});

test('noticeClean keeps the first of an id, drops bad titles, audiences and bodies, keeps 30', async (t) => {
  const { n } = await setup(t);
  const ok = (id, extra) => Object.assign({ id, title: 't' + id, body: 'b' }, extra);
  const cleaned = n.noticeClean([ok(1), ok(1, { title: 'second' }), ok(2, { title: 'x'.repeat(49) }), ok(2),
    ok(3, { audience: 'staff' }), ok(4, { audience: 'member', level: 'IMPORTANT' }), ok(0), ok('x'), ok(5, { body: '  ' }),
    ok(6, { body: 'y'.repeat(241) }), ok(7, { title: '  spaced  ', pinned: 1, level: 'important', updated_at: '9' })]);
  assert.deepEqual(cleaned.map((r) => r.id), [1, 4, 7]);
  assert.deepEqual(cleaned[0], { id: 1, title: 't1', body: 'b', audience: 'all', level: 'normal', pinned: false, updated_at: 0 });
  assert.deepEqual([cleaned[1].level, cleaned[2].title, cleaned[2].pinned, cleaned[2].updated_at], ['normal', 'spaced', true, 9]);
  assert.equal(n.noticeClean(Array.from({ length: 35 }, (_, i) => ok(i + 1))).length, 30);
  assert.deepEqual(n.noticeClean({ items: [] }), []);
});

test('banner and list: markup stays text, pinned stays, unseen leaves once seen, edited shows again; one read report per id', async (t) => {
  const { n, s, rec, page } = await setup(t);
  await s.post('/__test/notices', { items: [
    { id: 1, title: '<b>bold</b>', body: '<script>x</script>', updated_at: 1 },
    { id: 2, title: 'pinned', body: 'p', pinned: true, updated_at: 1 }] });
  await n.noticeLoad();
  let banner = n.noticeBanner();
  assert.match(banner, /还有 2 条/);
  assert.doesNotMatch(banner, /<script>|<b>bold/);
  n.noticeOpen();
  assert.equal((await s.get('/__test/reads')).j.ids.length, 0, 'logged out: nothing reported');
  assert.doesNotMatch(rec.panels[0].body, /<script>/);
  banner = n.noticeBanner();
  assert.match(banner, /pinned/);
  assert.match(banner, /查看全部/);
  await s.post('/__test/notices', { items: [{ id: 1, title: 'edited', body: 'b', updated_at: 2 }, { id: 2, title: 'pinned', body: 'p', pinned: true, updated_at: 1 }] });
  await n.noticeLoad();
  assert.match(n.noticeBanner(), /pinned.*还有 2 条/s);
  const at = (await s.smsLogin('13600000000')).j.access_token;
  page.S.member = { at, phone: '13600000000' };
  n.noticeOpen();
  n.noticeOpen();
  assert.deepEqual((await s.get('/__test/reads')).j.ids.sort(), [1, 2]);
});

test('an unreadable notices answer keeps the notices shown', async (t) => {
  const { n, s } = await setup(t);
  await s.post('/__test/notices', { items: [{ id: 1, title: 'kept', body: 'b' }] });
  await n.noticeLoad();
  for (const rule of [{ bad_json: true }, { status: 502, body: '<html>' }, { body: { items: 'x' } }]) {
    await s.post('/__test/faults', { rules: [Object.assign({ path: '/api/app/notices' }, rule)] });
    await n.noticeLoad();
    assert.deepEqual(n.noticeForUser().map((x) => x.title), ['kept'], JSON.stringify(rule));
  }
});

test('the seen map keeps the 200 highest ids', async (t) => {
  const { n } = await setup(t);
  n.noticeMarkSeen(Array.from({ length: 205 }, (_, i) => ({ id: i + 1, updated_at: 1 })));
  const seen = Object.keys(JSON.parse(localStorage.getItem('sm_notices_seen'))).map(Number);
  assert.equal(seen.length, 200);
  assert.equal(Math.min(...seen), 6);
});

test('important popup: once per start, never over an open panel, shown at the next load after it closes', async (t) => {
  const { n, s, rec, page } = await setup(t);
  await s.post('/__test/notices', { items: [{ id: 1, title: 'a', body: 'b', level: 'important' }, { id: 2, title: 'c', body: 'd', level: 'important' }] });
  page.EX_OV = {};
  await n.noticeLoad();
  assert.equal(rec.panels.length, 0);
  page.EX_OV = null;
  await n.noticeLoad();
  assert.deepEqual(rec.panels.map((p) => p.title), ['重要通知']);
  assert.match(rec.panels[0].body, /data-noticeok/);
  page.EX_OV = null;
  await n.noticeLoad();
  assert.equal(rec.panels.length, 1, 'one popup per start');
});

test('two resumes within a minute load once, whatever the wall clock does', async (t) => {
  const { n, requests } = await setup(t);
  const realNow = Date.now;
  t.after(() => { Date.now = realNow; });
  n.noticeRefreshSoon();
  Date.now = () => realNow() + 2 * 3600000;
  n.noticeRefreshSoon();
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(await requests('/api/app/notices'), 1);
});
