// Start-up with the engine's file held back: the catalogue is there before the
// engine is ready, a tile tapped meanwhile opens once it is, and when the
// engine arrives the page stands still (nothing drawn again, nothing
// animating); an engine that never loads still says so.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };

// Opens the page with engine.wasm held until release() (or failed by fail()).
async function openHeld(site, storage) {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const opened = await openPage(site, {
    storage,
    noWait: true,
    beforeGoto: (page) => page.route('**/engine/engine.wasm', async (route) => {
      if ((await held) === 'fail') await route.abort();
      else await route.continue();
    }),
  });
  await opened.page.waitForSelector('#app [data-go]');
  return { ...opened, release: () => release('go'), fail: () => release('fail') };
}

const engineState = (page) => page.evaluate(() => document.documentElement.dataset.engine || '');

// Every change the page makes in `ms` after it starts watching, but for the
// engine's own mark; running animations are polled.
function watchChanges(ms) {
  const describe = (n) => (n.nodeType === 1 ? n.tagName.toLowerCase() + (n.id ? '#' + n.id : '') : describe(n.parentNode) + ' text');
  const changes = [];
  const observer = new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'attributes' && r.target === document.documentElement && r.attributeName === 'data-engine') continue;
      changes.push(r.type + ' ' + describe(r.target) + (r.attributeName ? ' [' + r.attributeName + ']' : ''));
    }
  });
  observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  const poll = setInterval(() => {
    for (const a of document.getAnimations()) if (a.playState === 'running') changes.push('animation on ' + describe(a.effect.target));
  }, 100);
  return new Promise((resolve) => setTimeout(() => {
    observer.disconnect();
    clearInterval(poll);
    resolve([...new Set(changes)]);
  }, ms));
}

test('a catalogue tile tapped before the engine is ready opens once it is', async (t) => {
  const site = await startSite(t);
  const { page, errors, release } = await openHeld(site, CHOSEN);
  assert.equal(await engineState(page), '', 'the engine is still held back');
  const shown = await page.evaluate(() => document.querySelector('#app').innerText);
  assert.doesNotMatch(shown, /undefined|NaN/);
  const name = await page.textContent('#app [data-go="t2"] .nm');
  await page.click('#app [data-go="t2"]');
  assert.equal(await page.evaluate(() => document.body.hasAttribute('data-flow-page')), false, 'no component page without the engine');
  release();
  await page.waitForFunction(() => document.body.hasAttribute('data-flow-page'));
  assert.equal(await engineState(page), 'ready');
  assert.equal(await page.textContent('#title .page-name'), name);
  assert.deepEqual(errors, []);
});

test('when the engine arrives under a shown catalogue the page stands still', async (t) => {
  const site = await startSite(t);
  // A fresh profile: the first-use question comes with the catalogue, before the engine.
  const { page, errors, release } = await openHeld(site, null);
  await page.waitForSelector('#exov[data-kind="first-mode"]');
  await page.waitForTimeout(500); // the question's own entrance settles
  const watched = page.evaluate(watchChanges, 3000);
  release();
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  assert.deepEqual(await watched, []);
  assert.equal(await page.locator('#exov[data-kind="first-mode"]').count(), 1, 'asked once');
  assert.deepEqual(errors, []);
});

test('an engine that never loads replaces the early catalogue with its notice, and a held tap goes nowhere', async (t) => {
  const site = await startSite(t);
  const { page, errors, fail } = await openHeld(site, CHOSEN);
  await page.click('#app [data-go="t1"]');
  fail();
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'failed');
  assert.match(await page.textContent('#app'), /计算引擎没有加载/);
  assert.equal(await page.locator('#app [data-go]').count(), 0);
  assert.equal(await page.evaluate(() => document.body.hasAttribute('data-flow-page')), false);
  assert.deepEqual(errors, []);
});
