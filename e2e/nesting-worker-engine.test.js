// The nesting workers' engines come from the page's one compile: the engine's
// WebAssembly is fetched once however many lane workers nest, and a worker
// answers the same whether it is handed the page's module, compiles its own
// (none posted, or null), or fails with the page's sentence when handed a
// module that is not the engine.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage, pressNestAction } = require('./page-helpers.js');

const AUTO = { modeChosen: true, manufacturingMode: 'AUTO' };

async function openNesting(page) {
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer]');
  await page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'), null, { timeout: 60000 });
}

test('the page and every lane worker share one fetch of the engine\'s WebAssembly', async (t) => {
  const site = await startSite(t);
  const fetched = [];
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true,
    beforeGoto: (p) => p.on('request', (r) => { if (r.url().endsWith('/engine/engine.wasm')) fetched.push(r.url()); }) });
  await openNesting(page);
  const steps = await page.evaluate(() => __modules.NEST_SESSION.history.length);
  await pressNestAction(page, 'auto', '[data-nestlayer]');
  await page.waitForFunction((n) => __modules.NEST_SESSION.history.length > n && !document.querySelector('.dlgov[data-busy]'), steps);
  const cores = await page.evaluate(() => navigator.hardwareConcurrency);
  assert.ok(cores > 1, 'this check needs several lane workers');
  assert.equal(fetched.length, 1, JSON.stringify(fetched));
  assert.deepEqual(errors, []);
});

test('a nesting worker answers the same with the page\'s module, its own compile, or none posted; a wrong module fails clearly', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  await openNesting(page);
  const answers = await page.evaluate(async () => {
    const session = __modules.OVNestingSession.create({ layout: __modules.NEST_SESSION.layout, session: __modules.NEST_SESSION, sourceTag: 'check',
      repository: { writeDraft: () => undefined, readDraft: () => null }, model: __modules.OVNestingModel });
    const snapshot = session.snapshot();
    const digest = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)))
      .map((b) => b.toString(16).padStart(2, '0')).join('');
    // given undefined: nothing posted (the worker waits for the page, then compiles its own).
    const ask = (given) => new Promise((resolve) => {
      const worker = new Worker('workspace/nesting-worker.js');
      worker.onmessage = async (e) => {
        const m = e.data;
        if (m.progress) return;
        worker.terminate();
        if (!m.ok) return resolve({ ok: false, message: m.message });
        return resolve({ ok: true, nest: m.nest, head: m.snapshot.head, bytes: await digest(m.snapshot.bytes) });
      };
      if (given !== undefined) worker.postMessage({ engineModule: given });
      worker.postMessage({ id: 1, type: 'auto', args: { options: { gap: 2, rotations: [0, 90] } }, snapshot });
    });
    const notTheEngine = new WebAssembly.Module(new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]));
    return Promise.all([ask(await __modules.compiledEngine()), ask(null), ask(undefined), ask(notTheEngine)]);
  });
  const [shared, own, unsent, wrong] = answers;
  assert.equal(shared.ok, true, JSON.stringify(shared));
  assert.ok(Number.isInteger(shared.nest.lane) && /^[0-9a-f]{64}$/.test(shared.bytes), JSON.stringify(shared));
  assert.deepEqual(own, shared);
  assert.deepEqual(unsent, shared);
  assert.equal(wrong.ok, false);
  assert.match(wrong.message, /^计算引擎未能加载：/);
  assert.deepEqual(errors, []);
});
