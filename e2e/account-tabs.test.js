// Two tabs of one Chromium profile start together with a stored login: they
// renew the session once between them and both stay logged in, where two
// renewals with the same refresh token would end the session as a replay.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../service-standin/server.js');
const { newProfile, openAccount, logInBySms } = require('./account-page.js');

const PHONE = '13900003333';

const memberOf = (page) => page.evaluate(async () => {
  const { S } = await import('./calculator/main-state.js');
  return Object.assign({}, S.member);
});

// Settled: renewed past the token it started with, or told why not. The
// predicate is synchronous: a promise it returned would count as true at once.
const settled = (page, rt) => page.waitForFunction((old) => {
  const m = window.__modules;
  if (!m) return false;
  const member = m.S.member;
  return Boolean(member && member.at && member.rt && member.rt !== old) || m.getAuthMessage() !== '';
}, rt, { timeout: 20000 });

test('Two tabs opened together stay logged in', async (t) => {
  const s = await start({ port: 0, testMode: true, print: () => {} });
  t.after(() => s.close());
  const a = await newProfile(t, s.origin);
  await openAccount(a.page);
  await logInBySms(a.page, s, PHONE);
  const loggedIn = await memberOf(a.page);
  await a.page.close();

  const tabs = await Promise.all([a.context.newPage(), a.context.newPage()]);
  const errors = [];
  for (const tab of tabs) tab.on('pageerror', (e) => errors.push(e.message));
  await Promise.all(tabs.map((tab) => tab.goto(s.origin + '/index.html')));
  await Promise.all(tabs.map((tab) => settled(tab, loggedIn.rt)));

  const members = await Promise.all(tabs.map(memberOf));
  for (const m of members) {
    assert.equal(typeof m.at, 'string', 'still logged in: ' + JSON.stringify(m));
    assert.equal(m.phone, PHONE);
    assert.notEqual(m.rt, loggedIn.rt);
  }
  assert.equal(members[0].rt, members[1].rt, 'one renewal, taken by both tabs');
  const refreshes = s.faults.log().filter((e) => e.path === '/api/auth/refresh');
  assert.deepEqual(refreshes.map((e) => e.status), [200], 'one refresh request, answered');
  // The session lives on: each tab's access token still reads the account's data.
  for (const m of members) {
    const res = await fetch(s.origin + '/api/v2/sync?cursor=0&limit=200', { headers: { Authorization: 'Bearer ' + m.at } });
    assert.equal(res.status, 200);
  }
  // A later renewal in either tab goes on from the shared token, not its own old one.
  const again = await tabs[1].evaluate(async () => (await import('./account/service-client.js')).refreshSession());
  assert.equal(again, true);
  const later = await memberOf(tabs[0]);
  const renewedInFirst = await tabs[0].evaluate(async () => (await import('./account/service-client.js')).refreshSession());
  assert.equal(renewedInFirst, true);
  assert.notEqual((await memberOf(tabs[0])).rt, later.rt);
  assert.ok(s.faults.log().filter((e) => e.path === '/api/auth/refresh').every((e) => e.status === 200));
  assert.deepEqual(errors, []);
});
