// Running the shell's test host under the display and bus that run.sh provides.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { pageModules, exposePageModules } = require('../page-modules.js');
const { textGuardScript } = require('../text-guard.js');

const ROOT = path.resolve(__dirname, '..', '..');
const HOST = path.join(ROOT, 'build', 'bin', 'shell_test_host');
const PROGRAM = path.join(ROOT, 'build', 'bin', 'sheetmetal');

// One profile (web-view data) per test, kept across the runs of that test.
function profile() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ovsm-shell-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return { dir, env: { ...process.env, XDG_DATA_HOME: path.join(dir, 'data'), XDG_CACHE_HOME: path.join(dir, 'cache') } };
}

// `signal` ends the program early (a check that failed while it was held open).
function runProgram(file, args, env, timeoutMs = 90000, signal = undefined) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'], signal });
    child.on('error', () => {}); // an abort; 'close' follows
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('timed out\n' + stderr)); }, timeoutMs);
    child.on('close', (code) => { clearTimeout(timer); resolve({ code, stdout, stderr }); });
  });
}

async function runHost(start, env, extra = [], seconds = 60, signal = undefined) {
  const { code, stdout, stderr } = await runProgram(HOST, [start, '--timeout', String(seconds), ...extra], env,
    (seconds + 30) * 1000, signal);
  const line = stdout.trim().split('\n').pop();
  let answer;
  try { answer = JSON.parse(line); } catch (e) { throw new Error('no report (exit ' + code + ')\n' + stderr); }
  assert.equal(answer.timedOut, false, 'the page never finished\n' + stderr);
  const shown = answer.reports.filter((r) => r.page === TEXT_GUARD).map((r) => r.text);
  assert.deepEqual(shown, [], 'the page showed a broken value');
  return answer;
}

// The text guard of page-helpers' checks, reporting to the host: runHost
// fails when the page showed a broken value in a message.
const TEXT_GUARD = 'text-guard';
const shellTextGuard = () => textGuardScript('(text) => window.webkit.messageHandlers.ovTestReport.postMessage('
  + 'JSON.stringify({ page: ' + JSON.stringify(TEXT_GUARD) + ', text }))');

// A driver with the shared helpers before it, joined into one function so
// the page sees none of their names; `waitMs` bounds each wait. The page's
// module exports are read through window.__modules in the drivers. `name` is a driver
// here, or a path to one elsewhere (the benchmarks keep theirs); `helpers`
// are named functions of the other tests' that the driver calls too.
let driverDir = null;
function driverScript(name, waitMs, helpers = []) {
  if (!driverDir) {
    driverDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ovsm-drivers-'));
    process.on('exit', () => fs.rmSync(driverDir, { recursive: true, force: true }));
  }
  const read = (file) => fs.readFileSync(path.resolve(__dirname, file), 'utf8');
  const file = path.join(driverDir, path.basename(name));
  fs.writeFileSync(file, '(function () {\nconst WAIT_MS = ' + waitMs + ';\n'
    + '(' + exposePageModules + ')(' + JSON.stringify(pageModules()) + ');\n' + shellTextGuard() + '\n'
    + read('driver-prelude.js') + '\n'
    + helpers.map((f) => f + '\n').join('') + read(name) + '\n})();\n');
  return file;
}

const reportOf = (answer, page) => answer.reports.find((r) => r.page === page);

module.exports = { ROOT, HOST, PROGRAM, profile, runProgram, runHost, reportOf, driverScript, shellTextGuard };
