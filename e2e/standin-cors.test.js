// The stand-in's CORS in Chromium: a page of an allowed origin passes the
// preflight of an authorised sync request; a page of another origin does not.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser } = require('./browser.js');
const { start } = require('../service-standin/server.js');

test('cross-origin preflight in Chromium: allowed origin reads the answer, another is blocked', async (t) => {
  const allowedPage = await start({ port: 0, print: () => {} });
  const otherPage = await start({ port: 0, print: () => {} });
  t.after(() => Promise.all([allowedPage.close(), otherPage.close()]));
  const service = await start({ port: 0, testMode: true, appRoot: null, print: () => {}, allowOrigins: [allowedPage.origin] });
  t.after(() => service.close());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await browser.context.newPage();
  const call = (origin) => page.evaluate(async (url) => {
    try {
      const res = await fetch(url + '/api/v2/sync?cursor=0&limit=200', { headers: { Authorization: 'Bearer nope', 'Content-Type': 'application/json' } });
      return { status: res.status, body: await res.json() };
    } catch (e) {
      return { blocked: true };
    }
  }, origin);
  await page.goto(allowedPage.origin + '/index.html', { waitUntil: 'commit' });
  assert.deepEqual(await call(service.origin), { status: 401, body: { err: '登录已过期，请重新登录' } });
  await page.goto(otherPage.origin + '/index.html', { waitUntil: 'commit' });
  assert.deepEqual(await call(service.origin), { blocked: true });
  const log = (await (await fetch(service.origin + '/__test/log')).json()).log;
  assert.equal(log.filter((e) => e.method === 'GET').length, 1, 'the blocked page never reached the service');
});
