// Reopening a kept record the moment the shell shows it after a restart:
// every try opens the record, and no toast carries a library's text (an
// engine's out-of-memory or exception name) instead of our own sentence.
// SM_REOPEN_TRIES restarts (3 unless asked). Run by e2e/shell/run.sh.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { profile, runHost, reportOf, driverScript } = require('./shell-host.js');

const SAVE = driverScript('lists-driver.js', 60000);
const REOPEN = driverScript('reopen-driver.js', 60000);
const TRIES = Number(process.env.SM_REOPEN_TRIES) || 3;
const LIBRARY_TEXT = /[A-Za-z_]+::|bad_alloc|exception|abort|RuntimeError|undefined/;

test('a record opened at once after each restart opens, with our sentences only', async () => {
  const { dir, env } = profile();
  const saved = reportOf(await runHost('/app.html?phase=save', env, ['--inject', SAVE], 120), 'lists');
  assert.equal(saved.results.failed, undefined, saved.results.failed);
  const seen = [];
  for (let i = 0; i < TRIES; i++) {
    const report = reportOf(await runHost('/app.html', env, ['--inject', REOPEN], 120), 'reopen');
    assert.ok(report, 'try ' + i + ': no report');
    const r = report.results;
    seen.push({ clicks: r.clicks, engineAtClick: r.engineAtClick, toasts: r.toasts });
    assert.equal(r.failed, undefined, 'try ' + i + ': ' + r.failed + ' ' + JSON.stringify(r.toasts));
    for (const t of r.toasts) assert.doesNotMatch(t, LIBRARY_TEXT, 'try ' + i);
  }
  // Each try's clicks and toasts, for the log.
  console.log(JSON.stringify(seen));
  fs.rmSync(dir, { recursive: true, force: true });
});
