// Shared set-up of the page tests: the app served on 127.0.0.1, one Chromium,
// pages that record their errors and policy violations.
'use strict';
const path = require('node:path');
const { serve } = require('../config/static-server.js');
const { launchBrowser } = require('./browser.js');

const APP = path.join(__dirname, '..', 'app');
// The desktop shell's policy once it has put a style nonce in place.
const SHELL_CSP = "default-src 'self'; img-src 'self' blob: data:; script-src 'self' 'wasm-unsafe-eval'; "
  + "style-src 'self' 'unsafe-inline' 'nonce-pagetest'";

// browserArgs: further Chromium flags for this site's browser.
async function startSite(t, browserArgs = []) {
  const server = await serve(APP, 0);
  const browser = await launchBrowser(browserArgs);
  t.after(async () => {
    try { await browser.close(); } finally { server.close(); }
  });
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, context: browser.context, server };
}

// options: query, storage (object stored as "sm10"), csp, clock, beforeGoto(page)
async function openPage(site, options = {}) {
  // A page left open by an earlier case shares the storage and may still save
  // into it (a pending delayed save), overwriting this case's seed.
  for (const other of site.context.pages()) await other.close();
  const page = await site.context.newPage();
  // Animation frames run only in the tab in front.
  await page.bringToFront();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (options.csp) {
    await page.route(site.base + '/index.html*', async (route) => {
      const res = await route.fetch();
      const body = (await res.text()).replaceAll('__OVSM_STYLE_NONCE__', 'pagetest');
      await route.fulfill({ status: 200, body, contentType: 'text/html; charset=utf-8',
        headers: { 'content-security-policy': SHELL_CSP } });
    });
  }
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
  });
  if (options.storage !== undefined) {
    await page.addInitScript((text) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.clear();
        if (text !== null) localStorage.setItem('sm10', text);
        sessionStorage.setItem('seeded', '1');
      }
    }, options.storage === null ? null : JSON.stringify(options.storage));
  }
  if (options.clock) await page.clock.install();
  if (options.beforeGoto) await options.beforeGoto(page);
  await page.goto(site.base + '/index.html' + (options.query || ''));
  if (!options.noWait) await page.waitForFunction(() => document.documentElement.dataset.engine);
  if (!options.noWait) await page.evaluate(() => window.__pageModules);
  return { page, errors };
}

// Lets the engine load under the fake clock, then stops the clock's own flow.
async function untilReady(page) {
  for (let i = 0; i < 200; i++) {
    if (await page.evaluate(() => document.documentElement.dataset.engine)) {
      await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
      return;
    }
    await page.clock.runFor(50);
  }
  throw new Error('engine never ready');
}

// Presses a nesting action the current step shows no button for, through a
// button made for the moment inside `where` (kept there when `keep`, for a
// test that presses it again later).
async function pressNestAction(page, action, where = '[data-stage="import"]', { keep = false } = {}) {
  await page.evaluate(([a, w, k]) => {
    const b = document.createElement('button');
    b.setAttribute('data-nest', a);
    document.querySelector(w).appendChild(b);
    b.click();
    if (!k) b.remove();
  }, [action, where, keep]);
}

module.exports = { startSite, openPage, untilReady, pressNestAction, SHELL_CSP };
