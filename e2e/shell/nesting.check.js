// The nesting workspace in the real shell (WebKitGTK under the program's own
// policy): the road of a new user through workgroups, nesting, drags, the cut
// order and the three deliveries; a restart that continues the layout; a large
// "auto" stopped; an outside R12 file through GTK's file chooser into the
// fullscreen editor and its trial. What leaves the shell is read by outside
// tools: ezdxf for the DXF, LinuxCNC's rs274 for the program. Run by e2e/shell/run.sh.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { ROOT, profile, runHost, reportOf, driverScript } = require('./shell-host.js');
const { rs274 } = require('../../app/tests/helpers/machine-rs274.js');

const { redHint, freePreviewPoint } = require('../preview-grip.js');

const DRIVER = driverScript('nesting-driver.js', 60000, [redHint, freePreviewPoint]);
const PYTHON = '/usr/bin/python3';
const DXF_CHECK = path.join(ROOT, 'e2e', 'tools', 'layout_dxf_check.py');
const LOOPS = path.join(ROOT, 'e2e', 'tools', 'dxf_loops.py');
const MAKE_FILES = path.join(ROOT, 'e2e', 'tools', 'outside_dxf_files.py');
const CLI = path.join(ROOT, 'build', 'bin', 'sheetmetal-cli');
const WORKER = 'ovsm://app/workspace/nesting-worker.js';
const RECORD_WRITER = 'ovsm://app/platform/record-writer-worker.js';
const ROLLED_PAINTER = 'ovsm://app/figures/rolled-paint-worker.js';

async function drive(phase, env, extra, seconds = 240) {
  const answer = await runHost('/app.html?phase=' + phase, env, ['--inject', DRIVER, ...extra], seconds);
  const report = reportOf(answer, 'nesting');
  assert.ok(report, JSON.stringify(answer).slice(0, 4000));
  const r = report.results;
  assert.equal(r.failed, undefined, r.failed + '\n' + JSON.stringify([r.stoodAt, r.toasts]));
  assert.equal(r.desktop, true, 'the page saw the desktop bridge');
  assert.deepEqual(r.violations, [], 'no policy violation');
  assert.deepEqual(r.errors, []);
  return { r, chosen: answer.chosen, dialogs: answer.dialogs };
}

// The long work ran in the nesting worker; every worker the page started is one of ours and none failed.
function workersAnswered(r) {
  assert.ok(r.workers.some((w) => w.url === WORKER), 'the long work ran in a worker');
  for (const w of r.workers) {
    assert.ok([WORKER, RECORD_WRITER, ROLLED_PAINTER].includes(w.url), w.url);
    assert.deepEqual([w.errors, w.failed], [0, []], JSON.stringify(w));
  }
}

const inside = (box, stock) => box[0] >= -1e-6 && box[1] >= -1e-6 && box[2] <= stock.width + 1e-6 && box[3] <= stock.height + 1e-6;
const readDxf = (file) => JSON.parse(execFileSync(PYTHON, [DXF_CHECK, file], { encoding: 'utf8' }));
const paths = (program) => (program.match(/\(PATH \d+\)/g) || []).length;

function programRuns(file) {
  const text = fs.readFileSync(file, 'utf8');
  const run = rs274(text);
  assert.equal(run.status, 0, run.stderr);
  return text;
}

test('the nesting road in the shell: workgroup, nest, drag, cut order, deliveries, restart, a large auto stopped', async () => {
  const { dir, env } = profile();
  const first = path.join(dir, 'first');
  const second = path.join(dir, 'second');
  fs.mkdirSync(first);
  fs.mkdirSync(second);
  const { r } = await drive('road', env, ['--save-into', first]);
  assert.equal(r.progress, '步骤 1 / 3 · 材料尺寸');
  assert.equal(r.addLabel, '添加 2 套');
  assert.match(r.addToast, /^已添加 2 套/);
  assert.deepEqual(r.addAfter, { text: '已达计划', disabled: true });
  assert.match(r.refused, /这个位置不能用/);
  assert.deepEqual(r.refusedRed, { part: true, status: true }, 'the refused place shows red');
  assert.equal(r.refusedAfter.part, false, 'the part springs back unmarked');
  assert.equal(r.refusedKept, true, 'a refused drop changes nothing and takes no undo step');
  assert.match(r.moveToast, /^已移动 /);
  assert.deepEqual([r.moveSteps, r.orderSteps], [1, 1]);
  assert.equal(r.doubleTap, true, 'after the drags a double tap still opens the fullscreen editor');
  workersAnswered(r);
  assert.ok(r.workers.some((w) => w.progress > 0 && w.ok > 0), 'the nesting ran in the worker');
  // A nesting's lanes ran side by side in extra workers of the same script, each answering.
  const laneWorkers = r.workers.filter((w) => w.url === WORKER && w.progress > 0 && w.ok > 0);
  assert.ok(laneWorkers.length >= Math.min(2, r.cores), JSON.stringify([r.cores, r.workers]));

  // the three files are where the dialog put them, with the panel's names
  for (const [file, re] of [[r.dxf, /^排版-\d\d-\d\d\.dxf$/], [r.program, /^排版-\d\d-\d\d\.txt$/], [r.project, /^排版工程-\d\d-\d\d\.json$/]]) {
    assert.equal(path.dirname(file), first);
    assert.match(path.basename(file), re);
  }
  const read = readDxf(r.dxf);
  assert.equal(read.auditErrors, 0);
  assert.ok(read.cut > 0);
  assert.equal(read.openEnds, 0, 'every CUT outline is closed');
  assert.ok(inside(read.box, r.stock), JSON.stringify([read.box, r.stock]));
  assert.equal(paths(programRuns(r.program)), r.orderRows, 'one PATH per cut-order row');

  // after a restart: the same layout continues; the project opens and saves byte for byte
  const large = path.join(dir, 'large.json');
  fs.writeFileSync(large, execFileSync(CLI, ['duct-set', '200'], { maxBuffer: 1 << 28 }));
  const again = await drive('reload', env, ['--save-into', second, '--choose-file', r.project, '--choose-file', large]);
  assert.deepEqual(again.chosen, [r.project, large], 'both files came through the chooser');
  const projectDialog = { title: '打开文件', open: '打开', cancel: '取消', filters: ['排版工程', '所有文件'], filter: '排版工程' };
  assert.deepEqual(again.dialogs, [projectDialog, projectDialog], 'the chooser speaks the page\'s words');
  const s = again.r;
  assert.equal(s.continued, r.layout, '"继续上次排版" shows the same layout');
  assert.equal(s.reimported, r.layout);
  assert.equal(path.dirname(s.project), second);
  assert.ok(fs.readFileSync(s.project).equals(fs.readFileSync(r.project)), 'the project saves byte-identical');

  // the editor's "重新自动排版" on a large project: the engine's count in the
  // busy line over the editor; a stop changes nothing
  assert.equal(s.total, 200);
  const shown = s.busyTexts.map((b) => b.text);
  assert.ok(shown.length > 0);
  for (const text of shown) assert.match(text, /^自动排版 · 已放 (…|\d+) \/ 200 件 · \d+ 秒$/);
  const counts = shown.map((text) => /已放 (\d+)/.exec(text)).filter(Boolean).map((m) => Number(m[1]));
  assert.ok(counts.some((n) => n > 0), JSON.stringify(s.busyTexts));
  assert.deepEqual(counts, [...counts].sort((a, b) => a - b), 'the count only rises');
  assert.deepEqual(s.fitted, { tray: true, inside: true }, 'the drawing fits above the tools');
  assert.equal(s.stopVisible, true, 'the stop button shows over the editor');
  assert.deepEqual(s.afterStop, { layout: true, steps: true, draft: true, editor: true });
  assert.equal(s.draftAfterClose, true);
  workersAnswered(s);
  assert.ok(s.workers.some((w) => w.progress > 0), 'the count came from the worker');
  fs.rmSync(dir, { recursive: true, force: true });
});

test('an outside R12 file through GTK\'s chooser, the fullscreen editor in short, a trial on real frames, the program', async () => {
  const { dir, env } = profile();
  const files = path.join(dir, 'files');
  const out = path.join(dir, 'out');
  fs.mkdirSync(files);
  fs.mkdirSync(out);
  execFileSync(PYTHON, [MAKE_FILES, files]);
  const source = path.join(files, 'road-r12.dxf');
  const { r, chosen, dialogs } = await drive('outside', env, ['--choose-file', source, '--save-into', out]);
  assert.deepEqual(chosen, [source]);
  assert.deepEqual(dialogs, [{ title: '打开文件', open: '打开', cancel: '取消', filters: ['DXF 图纸', '所有文件'], filter: 'DXF 图纸' }],
    'the outside-DXF chooser offers DXF files in the page\'s words');
  // R12 declares no unit: reviewed until the size is confirmed
  assert.deepEqual(r.rows, [
    { label: 'CUT · 6 个实体', chosen: '切割' }, { label: 'BEND · 1 个实体', chosen: '折弯参考' },
    { label: 'TEXT · 2 个实体', chosen: '请选择用途' }, { label: '0 · 1 个实体', chosen: '请选择用途' },
  ]);
  assert.ok(r.toasts.includes('已转入 1 个图形：先确认板材宽高，再点「下一步」自动排版'), JSON.stringify(r.toasts));
  assert.equal(r.parts, 1);
  assert.ok(r.snapHint.text.split(' · ').includes('贴板材右边'), JSON.stringify(r.snapHint));
  assert.equal(r.snapHint.bad, false);
  assert.equal(r.snapSteps, 1);
  assert.ok(Math.abs(r.rightEdge - r.width) <= 1e-6, r.rightEdge + ' / ' + r.width);
  assert.equal(r.turned.changed, true);
  assert.equal(Math.abs(r.turned.by) % 180, 90);
  assert.equal(r.undone, true, '"撤销" takes the turn back');
  assert.equal(r.trial.phase, '模拟完成：' + r.trialRows + ' 刀全部走完。');
  assert.equal(r.trial.play, '重新模拟');
  // a frame adds at most a quarter second × 50: the run spans several of the shell's frames
  assert.ok(r.trial.frames >= 2, 'played on the frames of the shell ' + JSON.stringify(r.trial));
  workersAnswered(r);

  // the layout DXF: closed CUT outlines inside the sheet, the file's loops unchanged
  const read = readDxf(r.dxf);
  assert.equal(read.auditErrors, 0);
  assert.equal(read.openEnds, 0);
  assert.ok(inside(read.box, r.stock), JSON.stringify([read.box, r.stock]));
  const loops = (file) => JSON.parse(execFileSync(PYTHON, [LOOPS, file, 'CUT'], { encoding: 'utf8' }))
    .map((l) => [l.length, l.area]).sort((a, b) => a[0] - b[0]);
  const [want, got] = [loops(source), loops(r.dxf)];
  assert.equal(got.length, want.length);
  want.forEach(([length, area], i) => {
    assert.ok(Math.abs(got[i][0] - length) <= 1e-6 * length, 'length ' + [got[i][0], length]);
    assert.ok(Math.abs(got[i][1] - area) <= 1e-6 * area, 'area ' + [got[i][1], area]);
  });
  // the program runs in LinuxCNC's interpreter, one PATH per trial row
  assert.equal(paths(programRuns(r.program)), r.trialRows);
  fs.rmSync(dir, { recursive: true, force: true });
});
