'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { serve } = require('./static-server.js');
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
    texts: Engine.call('numberText', { values: [0.1 + 0.2, 1e21, 123456.789] }),
    refused: (() => { try { Engine.call('toFixed', { values: [1] }); return null; } catch (e) { return e.message; } })(),
    rounded: round(-2.5),
  }));
  assert.deepEqual(answer.texts, ['0.30000000000000004', '1e+21', '123456.789']);
  assert.equal(answer.refused, '缺少数值参数：digits');
  assert.equal(answer.rounded, -2);
});
