// A project record kept across a restart of the real shell: saved from a
// computed tee, listed through the rail, found, opened, deleted and brought
// back. Run by e2e/shell/run.sh.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { profile, runHost, reportOf, driverScript } = require('./shell-host.js');

const DRIVER = driverScript('lists-driver.js', 60000);

async function drive(phase, env) {
  const answer = await runHost('/app.html?phase=' + phase, env, ['--inject', DRIVER], 120);
  const report = reportOf(answer, 'lists');
  assert.ok(report, JSON.stringify(answer));
  assert.equal(report.results.failed, undefined, report.results.failed);
  return report.results;
}

test('a saved record survives a restart and is found, opened, deleted and restored', async () => {
  const { dir, env } = profile();
  const saved = await drive('save', env);
  assert.deepEqual(saved.firstPaint, { rail: true, engine: '' }, 'the rail is there before the engine');
  assert.equal(saved.button, '已存');
  assert.deepEqual(saved.stored, [{ k: 't1', pv: '同心\u3000主管周长 520\u3000支管周长 200\u3000支管三通长 50' }]);

  const again = await drive('reopen', env);
  assert.equal(again.firstPaint.rail, true);
  assert.deepEqual(again.rows, ['三通 | 同心\u3000主管周长 520\u3000支管周长 200\u3000支管三通长 50 · cm · 3.21.7']);
  assert.deepEqual([again.found, again.hiddenByOther], [1, 1]);
  assert.deepEqual(again.opened, ['t1', '520']);
  assert.equal(again.undoToast, '已删除工程记录');
  assert.deepEqual([again.afterUndo, again.current], [1, 'log']);
  fs.rmSync(dir, { recursive: true, force: true });
});
