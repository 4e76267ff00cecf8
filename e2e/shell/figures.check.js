// Live figures in the real shell (WebKitGTK): roll, drag, the fullscreen
// viewer, wheel zoom and Escape. Run by e2e/shell/run.sh.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { profile, runHost, reportOf, driverScript } = require('./shell-host.js');

const { rolledPictureShares } = require('../rolled-picture.js');

const DRIVER = driverScript('figures-driver.js', 30000, [rolledPictureShares]);

test('a cone rolls and turns, a flat figure opens fullscreen, zooms about the wheel and closes on Escape', async () => {
  const { dir, env } = profile();
  const answer = await runHost('/app.html', env, ['--inject', DRIVER], 90);
  const report = reportOf(answer, 'figures');
  assert.ok(report, JSON.stringify(answer));
  const r = report.results;
  assert.equal(r.failed, undefined, r.failed);
  assert.equal(r.shell, 'desktop');
  assert.equal(r.labelFirst, '立体样');
  assert.equal(r.formed, true);
  assert.ok(Math.abs(r.drag.turned - 1.1) < 1e-9, JSON.stringify(r.drag));
  assert.deepEqual([r.drag.el, r.drag.saved, r.drag.redrawn], [0.1, 0.1, true]);
  if (process.env.ROLL_SHARES) console.log(JSON.stringify([r.rolled, r.turned]));
  // The worker's canvas shows the pose the page is at, as painted on the page.
  for (const [when, shown] of [['rolled', r.rolled], ['turned', r.turned]]) {
    assert.ok(shown.same <= 0.002, `${when}: ${(100 * shown.same).toFixed(2)} % of pixels differ`);
    assert.ok(shown.tilted > 0.005, `${when}: a tilted pose is not told apart (${(100 * shown.tilted).toFixed(2)} %)`);
    assert.equal(shown.worker, true, `${when}: painted by the worker`);
  }
  assert.ok(Math.abs(r.wheel.zoom - 1.15) < 1e-5, JSON.stringify(r.wheel));
  assert.ok(r.wheel.drift <= 0.5, JSON.stringify(r.wheel));
  assert.deepEqual([r.wheel.sideways, r.wheel.sameDrawing], [true, true]);
  assert.deepEqual(r.closed, { open: false, focus: 'zoomb', overflow: '' });
  fs.rmSync(dir, { recursive: true, force: true });
});
