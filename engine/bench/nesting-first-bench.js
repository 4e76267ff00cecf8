// The first nesting of a page: from opening the nesting workspace on a
// component's page, through opening a project of n parts (sheetmetal-cli
// duct-set n) to the answer of the first "auto", in wall time and in the CPU
// time of every process the browser or the shell runs (read from /proc every
// POLL_MS, at the marks the page answers). One fresh browser profile or shell
// profile a run, so nothing compiled in an earlier run is reused. Prints one
// line a size: open+import and auto, each wall/CPU seconds. Asserts nothing.
// Usage (after make build):
//   node engine/bench/nesting-first-bench.js [50 200]            Chromium
//   NEST_FIRST_APP=<folder> ...                                  serves that copy of app/ instead
//   bash engine/bench/nesting-first-shell.sh [50 200]            the desktop shell
//   NEST_FIRST_HOST=<shell_test_host> bash ...                   that build of the shell's test host
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { read, statOf, descendants } = require('../../e2e/shell/process-tree.js');

const ROOT = path.join(__dirname, '..', '..');
const CLI = path.join(ROOT, 'build', 'bin', 'sheetmetal-cli');
const DRIVER = path.join(__dirname, 'nesting-first-driver.js');
const TICK_S = 0.01; // USER_HZ is 100 on Linux
const POLL_MS = 100;
const SETTINGS = { modeChosen: true, manufacturingMode: 'AUTO' };

const args = process.argv.slice(2);
const SHELL = args.includes('--shell');
const SIZES = args.filter((a) => /^\d+$/.test(a)).map(Number);

// [Date.now(), CPU seconds of all descendants] every POLL_MS while it runs.
function cpuPolls() {
  const polls = [];
  const poll = () => {
    let ticks = 0;
    for (const pid of descendants(process.pid)) {
      const stat = read(`/proc/${pid}/stat`);
      if (stat) ticks += statOf(stat)[2];
    }
    polls.push([Date.now(), ticks * TICK_S]);
  };
  poll();
  const timer = setInterval(poll, POLL_MS);
  return { stop: () => clearInterval(timer), at: (ms) => polls.reduce((best, p) => (Math.abs(p[0] - ms) < Math.abs(best[0] - ms) ? p : best))[1] };
}

async function inChromium(project) {
  const { serve } = require('../../config/static-server.js');
  const { launchBrowser } = require('../../e2e/browser.js');
  const server = await serve(process.env.NEST_FIRST_APP ? path.resolve(process.env.NEST_FIRST_APP) : path.join(ROOT, 'app'), 0);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    page.setDefaultTimeout(600000);
    await page.addInitScript((settings) => {
      if (!localStorage.getItem('sm10')) localStorage.setItem('sm10', settings);
    }, JSON.stringify(SETTINGS));
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html?screen=t1`);
    const run = new Function('return (' + fs.readFileSync(DRIVER, 'utf8') + ')')();
    return await page.evaluate(run, project);
  } finally {
    await browser.close();
    server.close();
  }
}

async function inShell(project) {
  const shellHost = require('../../e2e/shell/shell-host.js');
  const host = process.env.NEST_FIRST_HOST || shellHost.HOST;
  const { env } = shellHost.profile();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nest-first-'));
  try {
    const driver = path.join(dir, 'driver.js');
    // At document start, before the page reads its settings: the same as Chromium's.
    fs.writeFileSync(driver, '(function () {\nif (!location.pathname.endsWith("/app.html")) return;\n'
      + 'if (!localStorage.getItem("sm10")) localStorage.setItem("sm10", ' + JSON.stringify(JSON.stringify(SETTINGS)) + ');\n'
      + fs.readFileSync(DRIVER, 'utf8') + '\nconst post = (r) => window.webkit.messageHandlers.ovTestReport.postMessage(JSON.stringify(r));\n'
      + 'const run = () => firstNesting(' + JSON.stringify(project) + ').then((r) => post({ page: "first", done: true, r }),\n'
      + '  (e) => post({ page: "first", done: true, failed: String(e) + "\\n" + (e && e.stack) }));\n'
      + 'if (document.readyState === "complete") run(); else window.addEventListener("load", run);\n})();\n');
    const { stdout, stderr } = await shellHost.runProgram(host, ['/app.html?screen=t1', '--timeout', '900', '--inject', driver], env, 960000);
    const answer = JSON.parse(stdout.trim().split('\n').pop() || 'null');
    const report = answer && answer.reports.find((x) => x.page === 'first');
    if (!report || report.failed) throw new Error((report && report.failed) || 'no report\n' + stderr.slice(-2000));
    return report.r;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

(async () => {
  for (const n of SIZES.length ? SIZES : [50, 200]) {
    const project = execFileSync(CLI, ['duct-set', String(n)], { encoding: 'utf8', maxBuffer: 1 << 28 });
    const cpu = cpuPolls();
    let r;
    try {
      r = await (SHELL ? inShell(project) : inChromium(project));
    } finally {
      cpu.stop();
    }
    const span = (from, to) => `${((to - from) / 1000).toFixed(2)}/${(cpu.at(to) - cpu.at(from)).toFixed(2)}`;
    console.log(`${SHELL ? 'shell' : 'chromium'} ${String(n).padStart(3)} parts (${r.placed} placed, ${r.cores} cores seen): `
      + `open+import ${span(r.opened, r.imported)} s, auto ${span(r.autoAt, r.answered)} s, whole ${span(r.opened, r.answered)} s (wall/CPU)`);
  }
})().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
