// The t1 component's nesting panel with a fresh layout, the toasts watched
// and the desktop's save dialog stood in for.
'use strict';
const { openPage } = require('./page-helpers.js');
const { installDesktopSave, installToastWatcher } = require('./documents-stand-ins.js');

const AUTO = { modeChosen: true, manufacturingMode: 'AUTO' };

const nestingIdle = (page) => page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'), null, { timeout: 120000 });

// options: those of openPage
async function freshNestingPanel(site, options) {
  const opened = await openPage(site, Object.assign({ storage: AUTO, query: '?screen=t1', csp: true }, options));
  const { page } = opened;
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await page.evaluate(installDesktopSave);
  await page.evaluate(installToastWatcher);
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
  await page.click('#nestbtn');
  // an earlier case's draft may be found
  await page.waitForSelector('[data-nestlayer="material"], [data-start="new"]');
  if (await page.isVisible('[data-start="new"]')) await page.click('[data-start="new"]');
  await page.waitForSelector('[data-nestlayer="material"]');
  await nestingIdle(page);
  return opened;
}

module.exports = { freshNestingPanel, nestingIdle, AUTO };
