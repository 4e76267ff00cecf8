// The page loads without a console error or a failed request, the browser's
// own favicon request included; the icon is the page's mark.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');

test('a load asks for nothing that fails and shows the page’s icon', async (t) => {
  const site = await startSite(t);
  const failed = [], consoleErrors = [];
  const { page, errors } = await openPage(site, {
    storage: null,
    beforeGoto: async (p) => {
      // The web service is not part of this site; its absence is the account area's business.
      const service = (url) => new URL(url).pathname.startsWith('/api/');
      p.on('console', (m) => {
        if (m.type() === 'error' && !service(m.location().url || 'http://x/')) consoleErrors.push(m.text());
      });
      p.on('response', (r) => { if (r.status() >= 400 && !service(r.url())) failed.push(r.status() + ' ' + r.url()); });
      p.on('requestfailed', (r) => failed.push('failed ' + r.url()));
    },
  });
  const icon = await page.evaluate(async () => {
    const r = await fetch('/favicon.ico');
    const bytes = new Uint8Array(await r.arrayBuffer());
    return { status: r.status, head: Array.from(bytes.slice(0, 4)) };
  });
  assert.equal(icon.status, 200);
  assert.deepEqual(icon.head, [0, 0, 1, 0]);  // an icon resource
  assert.deepEqual(failed, []);
  assert.deepEqual(consoleErrors, []);
  assert.deepEqual(errors, []);
  await page.close();
});
