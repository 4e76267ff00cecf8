// A new view starts at its top in the real shell, whose desktop layout
// scrolls the page column instead of the window. Run by e2e/shell/run.sh.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { profile, runHost, reportOf, driverScript } = require('./shell-host.js');

const DRIVER = driverScript('views-driver.js', 60000);

test('a view opened by a tile or the rail starts at its top, after the last one was scrolled down', async () => {
  const { dir, env } = profile();
  const report = reportOf(await runHost('/app.html', env, ['--inject', DRIVER], 120), 'views');
  assert.ok(report, 'no report');
  const r = report.results;
  assert.equal(r.failed, undefined, r.failed);
  // the pages were scrolled for real (the tee page only a little), else the check proves nothing
  assert.ok(r.homeScrolled.column + r.homeScrolled.window > 200, JSON.stringify(r));
  assert.ok(r.pageScrolled.column + r.pageScrolled.window > 0, JSON.stringify(r));
  for (const view of [r.byTile, r.byRail]) {
    assert.deepEqual(view, { column: 0, window: 0, firstShown: true }, JSON.stringify(r));
  }
  fs.rmSync(dir, { recursive: true, force: true });
});
