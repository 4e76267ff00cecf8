// The real shell (test host: same library, a test asset table) under Xvfb.
// Run by e2e/shell/run.sh, which provides the display, session bus and keyring.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const { HOST, PROGRAM, profile, runProgram, runHost, reportOf, shellTextGuard } = require('./shell-host.js');
const { read, descendants } = require('./process-tree.js');
const { pageModules, exposePageModules } = require('../page-modules.js');

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('the page runs under the policy and reaches every command through the bridge', async () => {
  const { dir, env } = profile();
  const saveDir = path.join(dir, 'saved');
  fs.mkdirSync(saveDir);
  fs.writeFileSync(path.join(saveDir, '图纸-测试.dxf'), 'old drawing that the user agrees to replace');
  const answer = await runHost('/index.html?save=bytes', env, ['--save-into', saveDir]);
  const main = reportOf(answer, 'main');
  assert.ok(main, JSON.stringify(answer));
  const r = main.results;

  assert.deepEqual(r.bridge, {
    present: true, frozen: true, assignIgnored: true, apiBase: 'https://api.orvane.com',
    keys: ['apiBase', 'deviceIdV2', 'devicePublicKey', 'saveFile', 'secureDelete', 'secureGet', 'secureSet',
      'signDeviceChallenge'],
  });
  // The style element applies through its nonce; a style attribute does not.
  assert.deepEqual(r.style, { width: '123px', height: '10px' });
  assert.equal(r.engine.engine, 'sheetmetal', JSON.stringify(r.engine));

  assert.deepEqual(r.secure, {
    badKey: { rejected: '安全存储键名不合法', type: 'string' },
    absent: { value: null }, setEmpty: { value: null }, empty: { value: '' }, set: { value: null },
    get: { value: '值 ✓' }, deleted: { value: null }, afterDelete: { value: null },
  });

  assert.equal(r.device.pubLength, 124);
  assert.match(r.device.id, /^k[0-9a-f]{64}$/);
  assert.equal(r.device.id, r.device.idFromKey);
  assert.equal(r.device.verified, true, 'WebCrypto verifies the device signature');
  assert.deepEqual(r.device.refused, { rejected: '设备密钥只签署设备登录挑战', type: 'string' });

  const refused = { value: { ok: false, e: 'invoke refused: missing or wrong invocation key' } };
  assert.equal(r.refusals.loneSurrogate.type, 'string');
  assert.match(r.refusals.loneSurrogate.rejected, /^invoke refused: the call is not valid JSON: /);
  delete r.refusals.loneSurrogate;
  assert.equal(r.refusals.overflow.value.ok, false, 'the shell answers a number it cannot read and keeps running');
  assert.match(r.refusals.overflow.value.e, /^invoke refused: the call is not valid JSON: .*number overflow/);
  delete r.refusals.overflow;
  assert.deepEqual(r.refusals, {
    unknown: { rejected: 'Command open_file not found', type: 'string' },
    internalInvoke: { rejected: '安全存储键名不合法', type: 'string' },
    badArgs: { rejected: 'invalid args `bytes` for command `save_file`: invalid value: integer `256`, expected u8',
      type: 'string' },
    noKey: refused,
    wrongKey: refused,
  });

  const saved = path.join(saveDir, '图纸-测试.dxf');
  assert.deepEqual(r.save, { value: saved });
  assert.equal(answer.confirmations, 1, 'the user was asked before the old file was replaced');
  assert.deepEqual([...fs.readFileSync(saved)], [48, 10, 83, 69, 67, 0, 255]);
  assert.deepEqual(fs.readdirSync(saveDir), ['图纸-测试.dxf'], 'no temporary file is left');
  assert.deepEqual(r.saveRefused, { rejected: '文件名不合法', type: 'string' });

  assert.equal(r.connect, 'blocked');
  assert.ok(r.violations.some((v) => v.directive === 'connect-src' && v.blocked === 'https://example.invalid/'));
  assert.equal(r.navigation.stayed, 'ovsm://app/index.html?save=bytes');
  assert.deepEqual(answer.external, ['https://example.com/link'], 'https opens in the system browser; http goes nowhere');

  // A page of another origin that even knows the key is refused before the dispatcher.
  assert.deepEqual(reportOf(answer, 'other-origin'), {
    page: 'other-origin', done: true, hasBridge: false, hasInvoke: false,
    answer: { ok: false, e: 'invoke refused: the page is not on ovsm://app' },
  });
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a cancelled Save As resolves null', async () => {
  const { dir, env } = profile();
  const answer = await runHost('/index.html?save=cancel', env, ['--save-cancel']);
  assert.deepEqual(reportOf(answer, 'main').results.save, { value: null });
  fs.rmSync(dir, { recursive: true, force: true });
});

test('an inline script changed without its hash does not run', async () => {
  const { dir, env } = profile();
  const answer = await runHost('/tampered.html', env);
  const report = reportOf(answer, '/tampered.html');
  assert.ok(report, JSON.stringify(answer));
  assert.equal(report.inlineRan, false);
  assert.ok(report.violations.some((v) => v.directive.startsWith('script-src')), JSON.stringify(report));
  fs.rmSync(dir, { recursive: true, force: true });
});

test('local storage and IndexedDB survive a restart', async () => {
  const { dir, env } = profile();
  const value = 'kept ' + Date.now();
  const first = await runHost('/index.html?phase=write&value=' + encodeURIComponent(value), env);
  const { styleNonce: firstNonce, ...written } = reportOf(first, 'write');
  assert.deepEqual(written, { page: 'write', local: value, idb: value, done: true });
  const second = await runHost('/index.html?phase=read', env);
  const { styleNonce: secondNonce, ...read } = reportOf(second, 'read');
  assert.deepEqual(read, { page: 'read', local: value, idb: value, done: true });
  // Each serving of the page carries its own style nonce.
  assert.match(firstNonce, /^\d+$/);
  assert.match(secondNonce, /^\d+$/);
  assert.notEqual(firstNonce, secondNonce);
  assert.ok(fs.existsSync(path.join(dir, 'data', 'com.orvane.sheetmetal', 'webview')));
  fs.rmSync(dir, { recursive: true, force: true });
});

test('one window, 1440 × 920, centred, at least 1024 × 700; a second start brings it forward', async () => {
  const { dir, env } = profile();
  // A failed check must not leave this instance running: later starts would only bring it forward.
  const stop = new AbortController();
  const first = runHost('/index.html?phase=hold&ms=12000', env, [], 60, stop.signal);
  try {
    const screen = execFileSync('xwininfo', ['-root']).toString();
    const [width, height] = ['Width', 'Height'].map((k) => Number(screen.match(new RegExp(k + ': (\\d+)'))[1]));
    const centred = `1440x920+${(width - 1440) / 2}+${(height - 920) / 2}`;
    const shellWindows = () => execFileSync('xwininfo', ['-root', '-tree']).toString().split('\n')
      .filter((l) => l.includes('"沃岚钣金展开"'));
    // GTK creates the window at the corner and moves it to the centre a few milliseconds later.
    let windows = [];
    for (let i = 0; i < 120 && !(windows.length === 1 && windows[0].includes(centred)); i++) {
      await pause(100);
      windows = shellWindows();
    }
    assert.equal(windows.length, 1, windows.join('\n'));
    assert.ok(windows[0].includes(centred), windows[0]);
    const id = windows[0].trim().split(' ')[0];
    assert.match(execFileSync('xprop', ['-id', id, 'WM_NORMAL_HINTS']).toString(),
      /program specified minimum size: 1024 by 700/);

    const second = await runProgram(HOST, ['/index.html?phase=read', '--timeout', '30'], env, 30000);
    assert.equal(second.code, 0);
    assert.deepEqual(JSON.parse(second.stdout.trim().split('\n').pop()).reports, [], 'the second start opened no page');
    const answer = await first;
    assert.equal(answer.activations, 1);
    assert.deepEqual(shellWindows(), []);
  } finally {
    stop.abort();
    await first.catch(() => {});
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The web processes this test started, with their environment.
function webProcessEnvironments() {
  return descendants(process.pid)
    .filter((pid) => (read(`/proc/${pid}/comm`) || '').trim() === 'WebKitWebProces')
    .map((pid) => read(`/proc/${pid}/environ`))
    .filter(Boolean)
    .map((text) => text.split('\0'));
}

test('the web process compiles hot WebAssembly without inlining it again, unless the user set that', async () => {
  for (const [own, expected] of [[undefined, 'false'], ['true', 'true']]) {
    const { dir, env } = profile();
    if (own === undefined) delete env.JSC_useOMGInlining;
    else env.JSC_useOMGInlining = own;
    const held = runHost('/index.html?phase=hold&ms=6000', env);
    let seen = [];
    for (let i = 0; i < 40 && seen.length === 0; i++) {
      await pause(250);
      seen = webProcessEnvironments();
    }
    await held;
    assert.ok(seen.length > 0, 'a web process ran');
    for (const environment of seen) assert.ok(environment.includes('JSC_useOMGInlining=' + expected), String(own));
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('without a display the program stops with exit code 101', async () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const { code, stderr } = await runProgram(PROGRAM, [], env);
  assert.equal(code, 101);
  assert.match(stderr, /^沃岚钣金 Windows 客户端启动失败: /m);
});

test('the program\'s own page: shell mark before the bridge, its engine streamed in, a still scrollbar, every component as the native run, no violation', async () => {
  const { native, expectedValues, sweepVals } = require('../native-answers.js');
  const catalogue = native('catalogue', {});
  for (const unit of [0, 1]) {
    const { dir, env } = profile();
    const pages = catalogue.pages.map((p) => Object.assign({ k: p.k },
      expectedValues(native('run', { k: p.k, vals: sweepVals(p.k), unit, machining: 'MANUAL' }), ['cm', 'mm'][unit])));
    const seed = { modeChosen: true, manufacturingMode: 'MANUAL', unit };
    const driver = path.join(dir, 'driver.js');
    fs.writeFileSync(driver, 'const EXPECTED = ' + JSON.stringify({ seed, pages }) + ';\n'
      + '(' + exposePageModules + ')(' + JSON.stringify(pageModules()) + ');\n' + shellTextGuard() + '\n'
      + fs.readFileSync(path.join(__dirname, 'app-page-driver.js'), 'utf8'));
    const answer = await runHost('/app.html', env, ['--inject', driver]);
    const app = reportOf(answer, 'app');
    assert.ok(app, JSON.stringify(answer));
    assert.equal(app.engine, 'ready', JSON.stringify(app));
    // The page knows it is in the shell from its origin, before the bridge module has run.
    assert.deepEqual(app.marks, { shellAtFirstSight: 'desktop', shellWhenBridgeCame: 'desktop' });
    assert.deepEqual([app.shellNow, app.bridgeNow], ['desktop', true]);
    // The engine's file comes typed, so it compiles while it streams in, once.
    assert.deepEqual(app.engineFile, { type: 'application/wasm', streamed: true });
    // A scrollbar that stands beside the column, not one that floats over it and fades out by itself after start-up.
    assert.equal(app.column.scrolls, true, JSON.stringify(app.column));
    assert.ok(app.column.scrollbar > 0, JSON.stringify(app.column));
    assert.deepEqual(app.mismatches, [], `unit ${unit}`);
    assert.deepEqual(app.violations, []);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
