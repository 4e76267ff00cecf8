'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { serve } = require('../config/static-server.js');
const { launchBrowser } = require('./browser.js');

test('the page served from 127.0.0.1 reaches the engine through its facade', async (t) => {
  const server = await serve(path.join(__dirname, '..', 'app'), 0);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); server.close(); });
  const page = await browser.context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.engine);
  await page.evaluate(() => window.__pageModules);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.engine), 'ready');
  const answer = await page.evaluate(() => ({
    texts: __modules.Engine.call('numberText', { values: [0.1 + 0.2, 1e21, 123456.789] }),
    refused: (() => { try { __modules.Engine.call('toFixed', { values: [1] }); return null; } catch (e) { return e.message; } })(),
    rounded: __modules.round(-2.5),
  }));
  assert.deepEqual(answer.texts, ['0.30000000000000004', '1e+21', '123456.789']);
  assert.equal(answer.refused, '缺少数值参数：digits');
  assert.equal(answer.rounded, -2);
});

test('a reload takes the engine from the browser cache after one check', async (t) => {
  const server = await serve(path.join(__dirname, '..', 'app'), 0);
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); server.close(); });
  const answers = [];
  server.on('request', (req, res) => {
    if (req.url.startsWith('/engine/engine.wasm')) res.on('finish', () => answers.push(res.statusCode));
  });
  const page = await browser.context.newPage();
  for (let load = 0; load < 3; load++) {
    if (load === 0) await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    else await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  }
  assert.equal(answers.filter((s) => s === 200).length, 1, `engine answers: ${answers}`);
  assert.ok(answers.every((s) => s === 200 || s === 304), `engine answers: ${answers}`);
});
