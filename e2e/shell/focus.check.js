// Tab through the home page and a component page in the real shell
// (WebKitGTK) with real key presses: every stop can be seen and shows a focus
// ring. Run by e2e/shell/run.sh.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { profile, runHost, reportOf, driverScript } = require('./shell-host.js');

const DRIVER = driverScript('focus-driver.js', 30000);
const PRESS_KEYS = path.join(__dirname, 'press-keys.py');
const WINDOW_TITLE = '沃岚钣金展开';

test('every Tab stop of the home page and a component page is seen and shows its focus', async (t) => {
  const { dir, env } = profile();
  const keys = spawn('/usr/bin/python3', [PRESS_KEYS, WINDOW_TITLE, 'Tab', '200', '0.6', '60'], { env, stdio: 'inherit' });
  t.after(() => { if (keys.exitCode === null) keys.kill(); fs.rmSync(dir, { recursive: true, force: true }); });
  const answer = await runHost('/app.html', env, ['--inject', DRIVER], 180);
  const report = reportOf(answer, 'focus');
  assert.ok(report, JSON.stringify(answer));
  const r = report.results;
  assert.equal(r.failed, undefined, r.failed);
  assert.equal(r.shell, 'desktop');
  // What each round must pass through, so a round that ended early shows.
  const through = { home: ['BUTTON.item 三通', 'BUTTON.navitem 形态库'], input: ['INPUT#t1_Cm', 'BUTTON 下一步'],
    delivery: ['BUTTON#savebtn', 'BUTTON 上一步'] };
  for (const [round, stops] of Object.entries(r.rounds)) {
    const list = JSON.stringify(stops.map((s) => s.what));
    for (const name of through[round]) assert.ok(stops.some((s) => s.what.startsWith(name)), `${round}: Tab reaches ${name} ${list}`);
    for (const s of stops) {
      assert.notEqual(s.seen, false, `${round}: ${s.what} is seen ${JSON.stringify(s)}\n${list}`);
      assert.ok(s.ring, `${round}: ${s.what} shows its focus ${JSON.stringify(s)}\n${list}`);
    }
  }
});
