// Debian's Chromium driven by playwright-core, with the flags this machine needs.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { pageModules, exposePageModules } = require('./page-modules.js');
const { textGuardScript } = require('./text-guard.js');

// extraArgs: further Chromium flags, e.g. trusting one test certificate's key.
async function launchBrowser(extraArgs = []) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'sm-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...extraArgs],
  });
  // Checks written as page code reach the page's modules through window.__modules.
  await context.addInitScript(exposePageModules, pageModules());
  // Every check fails when a page it drove showed a broken value in a message.
  const shown = [];
  await context.exposeBinding('__textGuardSaw', ({ page }, text) => shown.push(text + '  (' + page.url() + ')'));
  await context.addInitScript({ content: textGuardScript('(text) => window.__textGuardSaw(text).catch(() => {})') });
  const close = async () => {
    await context.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
    if (shown.length) throw new Error('the page showed a broken value:\n' + shown.join('\n'));
  };
  return { context, close, userDataDir, shown };
}

module.exports = { launchBrowser };
