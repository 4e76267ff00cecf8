// Outside checks of a PDF the program wrote: qpdf and poppler read it, each
// deflated image decodes to exactly one grey byte per pixel, and it renders
// without a complaint.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

function run(cmd, args) {
  const r = spawnSync(cmd, args, { maxBuffer: 256 * 1024 * 1024 });
  return { rc: r.status, out: r.stdout, err: r.stderr.toString('utf8') };
}

// expected: {pages, title, images: [{w, h, kind: 'gray' | 'rgb', grey?: bytes}], dpi?}, one image per page;
// answers the pages rendered as grey PGM files.
function checkPdf(bytes, expected) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sm-pdf-'));
  const file = path.join(dir, 'sheet.pdf');
  fs.writeFileSync(file, bytes);
  try {
    const check = run('qpdf', ['--check', file]);
    assert.ok(check.rc === 0 || check.rc === 3, 'qpdf --check: ' + check.out + check.err);
    assert.match(check.out.toString(), /No syntax or stream encoding errors found/);

    expected.images.forEach((img, i) => {
      if (img.kind !== 'gray') return;
      const decoded = run('qpdf', ['--show-object=' + (6 + 3 * i), '--filtered-stream-data', file]);
      assert.equal(decoded.rc, 0, decoded.err);
      assert.equal(decoded.out.length, img.w * img.h, 'image ' + i + ' decodes to w·h grey bytes');
      if (img.grey) assert.ok(Buffer.from(img.grey).equals(decoded.out), 'image ' + i + ' decodes to the grey bytes');
    });

    const info = run('pdfinfo', [file]);
    assert.equal(info.rc, 0, info.err);
    const text = info.out.toString();
    assert.match(text, new RegExp('^Pages:\\s+' + expected.pages + '$', 'm'));
    assert.match(text, /^Page size:\s+595\.28 x 841\.89 pts \(A4\)$/m);
    if (expected.title !== undefined) assert.equal(/^Title:\s+(.*)$/m.exec(text)[1], expected.title);

    const list = run('pdfimages', ['-list', file]);
    assert.equal(list.rc, 0, list.err);
    const rows = list.out.toString().split('\n').slice(2).filter((l) => l.trim());
    assert.equal(rows.length, expected.images.length);
    rows.forEach((row, i) => {
      const f = row.trim().split(/\s+/);
      const img = expected.images[i];
      // page num type width height color comp bpc enc
      assert.deepEqual([f[0], f[2], f[3], f[4], f[5], f[7], f[8]],
        [String(i + 1), 'image', String(img.w), String(img.h), img.kind, '8', img.kind === 'gray' ? 'image' : 'jpeg'], row);
    });

    const render = run('pdftoppm', ['-r', String(expected.dpi || 30), '-gray', file, path.join(dir, 'page')]);
    assert.equal(render.rc, 0);
    assert.equal(render.err, '');
    return fs.readdirSync(dir).filter((n) => n.startsWith('page')).sort().map((n) => fs.readFileSync(path.join(dir, n)));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A colour JPEG made by poppler from a one-page PDF, for the JPEG fallback.
function jpegFromPdf(pdfBytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sm-jpeg-'));
  try {
    fs.writeFileSync(path.join(dir, 'in.pdf'), pdfBytes);
    const r = run('pdftoppm', ['-r', '24', '-jpeg', '-singlefile', path.join(dir, 'in.pdf'), path.join(dir, 'out')]);
    assert.equal(r.rc, 0, r.err);
    return fs.readFileSync(path.join(dir, 'out.jpg'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { checkPdf, jpegFromPdf };
