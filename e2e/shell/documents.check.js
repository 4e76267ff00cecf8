// Documents made by WebKitGTK in the real shell and saved through the Save As
// dialog: the work-sheet PDF and the drawing DXF/SVG pass the outside checks,
// a cancelled dialog leaves the work-order number free, and long Chinese names
// pass the save command. Run by e2e/shell/run.sh.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { ROOT, profile, runHost, reportOf, driverScript } = require('./shell-host.js');
const { checkPdf } = require('../../app/tests/helpers/documents-pdf-checks.js');

const DRIVER = driverScript('documents-driver.js', 90000);
const LAYERS = path.join(ROOT, 'app', 'tests', 'tools', 'dxf_layers.py');
const SECONDS = 150;

async function drive(phase, env, saveArgs) {
  const answer = await runHost('/app.html?phase=' + phase, env, [...saveArgs, '--inject', DRIVER], SECONDS);
  const report = reportOf(answer, 'documents');
  assert.ok(report, JSON.stringify(answer));
  assert.equal(report.results.failed, undefined, report.results.failed);
  assert.equal(report.results.desktop, true, 'the page saw the desktop bridge');
  return report.results;
}

const utf8Bytes = (s) => Buffer.byteLength(s, 'utf8');
const pagesOf = (pdf) => (pdf.toString('latin1').match(/\/Type \/Page /g) || []).length;
const dxfToast = (saved, l) => '已保存：' + saved + '（切割 ' + (l.CUT || 0) + ' 条、折弯 ' + (l.BEND || 0) + ' 条、滚压 '
  + (l.ROLL || 0) + ' 条、中心线 ' + (l.CENTER || 0) + ' 条）';

test('work sheets and drawings are made in the shell and saved through the dialog', async () => {
  const { dir, env } = profile();
  const saveDir = path.join(dir, 'saved');
  fs.mkdirSync(saveDir);
  const r = await drive('save', env, ['--save-into', saveDir]);

  // Work sheets: the number is used once the file exists; the canvases are released.
  const pdfs = [r.pdf, r.longPdf].map((made) => {
    const match = /^已保存：(.+\.pdf)$/.exec(made.toast);
    assert.ok(match, made.toast);
    assert.equal(path.dirname(match[1]), saveDir);
    assert.ok(made.wo.used.includes(made.no));
    return { made, file: match[1] };
  });
  assert.match(r.pdf.no, /^OV-\d{6}-001$/);
  assert.equal(r.pdf.wo.n, 1);
  assert.equal(r.canvases, 0, 'every page canvas was released');
  assert.equal(path.basename(pdfs[0].file), r.s1Name + '-作业单-' + r.pdf.no + '.pdf');
  assert.ok(utf8Bytes(path.basename(pdfs[1].file)) <= 180, pdfs[1].file);
  assert.ok(path.basename(pdfs[1].file).startsWith(r.s1Name + '-作业单-二号机组'));
  for (const { made, file } of pdfs) {
    const bytes = fs.readFileSync(file);
    const pages = pagesOf(bytes);
    // Grey deflate pages: the canvas was readable after drawing the SVG drawing.
    checkPdf(bytes, { pages, title: r.s1Name + ' 下料作业单 ' + made.no,
      images: Array(pages).fill({ w: 1654, h: 2339, kind: 'gray' }) });
  }

  // Drawings: every saved DXF read back by ezdxf agrees with the toast.
  const d = r.drawing;
  const saved = ['full', 'cut'].map((kind) => {
    const match = /^已保存：(.+\.dxf)（/.exec(d[kind]);
    assert.ok(match, d[kind]);
    return match[1];
  });
  const [full, cut] = JSON.parse(execFileSync('/usr/bin/python3', [LAYERS, ...saved], { encoding: 'utf8' }));
  assert.equal(path.basename(saved[0]), d.name + '.dxf');
  assert.equal(d.full, dxfToast(saved[0], full.layers));
  assert.equal(d.cut, dxfToast(saved[1], cut.layers));
  assert.equal(full.auditErrors + cut.auditErrors, 0);
  assert.ok(full.layers.BEND > 0);
  assert.deepEqual(Object.keys(cut.layers), ['CUT']);
  // A new user works in centimetres: whole millimetres.
  assert.equal(d.unit, 'cm');
  const [w, h] = full.cutSize.map((v) => v.toFixed(0));
  assert.ok(d.facts.startsWith(w + ' × ' + h + ' mm 外包 · 1 件 · 0 孔'), d.facts);
  assert.ok(utf8Bytes(path.basename(saved[1])) <= 180);
  assert.ok(d.longName.startsWith(path.basename(saved[1], '.dxf')), saved[1]);

  const svg = /^已保存：(.+\.svg)$/.exec(d.svg);
  assert.ok(svg, d.svg);
  assert.equal(spawnSync('rsvg-convert', ['-w', '300', '-f', 'png', svg[1]]).status, 0);
  assert.ok(!fs.readFileSync(svg[1], 'utf8').includes('data-layer="BEND"'));
  assert.equal(d.open, true, 'the drawing panel stays open');
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a cancelled dialog saves nothing and leaves the number free', async () => {
  const { dir, env } = profile();
  const r = await drive('cancel', env, ['--save-cancel']);
  assert.equal(r.pdf.toast, '已取消保存，可在当前页面重试');
  assert.equal(r.pdf.wo, null);
  assert.equal(r.pdf.panelOpen, true);
  assert.equal(r.pdf.next, r.pdf.no, 'the number shown is still the next one');
  assert.deepEqual(r.drawing, { toast: '已取消保存，可在当前页面重试', open: true });
  fs.rmSync(dir, { recursive: true, force: true });
});
