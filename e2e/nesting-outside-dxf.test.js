// Outside DXF files, made by ezdxf, entering the nesting workspace through
// the catalogue's entry and the import stage, in Chromium under the shell's
// policy: straight in, the layer review, refusals naming the file, and the
// newest choice winning over a slow read.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startSite, openPage, pressNestAction } = require('./page-helpers.js');
const { installDesktopSave, installToastWatcher } = require('./documents-stand-ins.js');
const { previewGrip } = require('./preview-grip.js');

const PYTHON = '/usr/bin/python3';
const MAKE_FILES = path.join(__dirname, 'tools', 'outside_dxf_files.py');
const LOOPS = path.join(__dirname, 'tools', 'dxf_loops.py');
const AUTO = { modeChosen: true, manufacturingMode: 'AUTO' };

const idle = (page) => page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'), null, { timeout: 60000 });
const toasts = (page) => page.evaluate(() => window.__toasts.map((t) => t.text));
const waitToast = (page, text) => page.waitForFunction((want) => window.__toasts.some((t) => t.text === want), text, { timeout: 30000 });

function makeFiles(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'outside-dxf-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync(PYTHON, [MAKE_FILES, dir]);
  return (name) => path.join(dir, name);
}

// The home page with the catalogue's entry; every file read is counted, on
// the page or sent to a worker to read, and a read of a file named in
// window.__slow takes that many ms longer.
// `keep`: the storage as an earlier page left it.
async function home(site, keep) {
  const opened = await openPage(site, keep ? { csp: true } : { storage: AUTO, csp: true });
  const { page } = opened;
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await page.evaluate(installToastWatcher);
  await page.evaluate(installDesktopSave);
  await page.evaluate(() => {
    window.__reads = [];
    window.__slow = {};
    const read = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = function () { window.__reads.push(this.name); return read.call(this); };
    const post = Worker.prototype.postMessage;
    // how each large text of a draft reached the record writer
    window.__writerTexts = [];
    Worker.prototype.postMessage = function (m, moved) {
      if (m && m.runs && m.texts) {
        window.__writerTexts.push(...Object.values(m.texts).map((x) => (ArrayBuffer.isView(x) ? 'bytes' : typeof x === 'string' ? 'text' : 'offered')));
      }
      if (!(m && m.read instanceof File)) return post.call(this, m, moved);
      window.__reads.push(m.read.name);
      setTimeout(() => post.call(this, m, moved), window.__slow[m.read.name] || 0);
    };
  });
  return opened;
}

async function viaCatalogue(page, file) {
  await page.setInputFiles('#extdxf', file);
}

const rows = (page) => page.evaluate(() => [...document.querySelectorAll('[data-import-review] .fld')].map((l) => ({
  label: l.querySelector('.lb').textContent,
  chosen: l.querySelector('select').selectedOptions[0].textContent,
})));

async function choose(page, layer, purpose) {
  const index = await page.evaluate((name) => [...document.querySelectorAll('[data-import-review] .fld .lb')]
    .findIndex((l) => l.textContent.startsWith(name + ' · ')), layer);
  await page.selectOption('[data-import-layer="' + index + '"]', purpose);
}

test('clear millimetre files go straight onto an empty sheet; the component draft stays', async (t) => {
  const file = makeFiles(t);
  const site = await startSite(t);
  // a component's layout first, autosaved as "current-project"
  const first = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  await first.page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  for (let i = 0; i < 8 && !(await first.page.isVisible('#nestbtn')); i++) await first.page.click('[data-flow="next"]');
  await first.page.click('#nestbtn');
  await first.page.waitForSelector('[data-nestlayer="material"]');
  await idle(first.page);
  await first.page.waitForFunction(() => __modules.NEST_SESSION.saveState === 'saved');
  const draft = (p) => p.evaluate(() => JSON.stringify(__modules.OVManufacturingStore.create(localStorage).readDraft('current-project')));
  const draftBefore = await draft(first.page);
  assert.notEqual(draftBefore, 'null');
  const { page, errors } = await home(site, true);
  for (const [name, layers] of [['zero.dxf', 1], ['cut-bend.dxf', 2]]) {
    await viaCatalogue(page, file(name));
    await waitToast(page, '已转入 1 个图形（' + name + '）：先确认板材宽高，再点「下一步」自动排版');
    assert.ok((await toasts(page)).includes('正在读取「' + name + '」…'));
    await page.waitForSelector('[data-nestlayer="material"]');
    const state = await page.evaluate(() => ({
      external: __modules.NEST_SESSION.external, parts: __modules.NEST_SESSION.layout.parts.length, tray: __modules.NEST_SESSION.layout.tray.length,
      stock: __modules.NEST_SESSION.layout.stock, layers: [...new Set(__modules.NEST_SESSION.layout.placed()[0].entities.map((e) => e.layer))].sort(),
    }));
    assert.deepEqual(state, { external: true, parts: 1, tray: 0, stock: { width: 1500, height: 3000 },
      layers: layers === 1 ? ['CUT'] : ['BEND', 'CUT'] });
    await page.click('#exx');
  }
  assert.equal(await draft(page), draftBefore);
  assert.ok(await page.evaluate(() => __modules.OVManufacturingStore.create(localStorage).readDraft('external-import')));
  // the drawings' texts went from the nesting worker to the record writer, never through the page
  const sent = await page.evaluate(() => window.__writerTexts);
  assert.ok(sent.includes('offered') && !sent.includes('bytes'), sent.join(' '));
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

test('the layer review: preselection, the unit switch, confirmation, and the loops in the layout DXF', async (t) => {
  const file = makeFiles(t);
  const site = await startSite(t);
  const { page, errors } = await home(site);

  // CUT and TEXT: reviewed, CUT preselected, TEXT must be chosen
  await viaCatalogue(page, file('cut-text.dxf'));
  await page.waitForSelector('[data-nestlayer="import"] [data-import-review]:not([hidden])');
  assert.equal(await page.textContent('[data-source-note]'), '已读取「cut-text.dxf」。请确认每个图层的用途：只有 CUT 进切割路径，其余只作参考或忽略。');
  assert.deepEqual(await rows(page), [{ label: 'CUT · 2 个实体', chosen: '切割' }, { label: 'TEXT · 1 个实体', chosen: '请选择用途' }]);
  assert.equal(await page.isVisible('[data-import-units]'), false);
  await page.click('[data-nest="import-confirm"]');
  await waitToast(page, '请指定图层用途：TEXT');
  await choose(page, 'TEXT', 'IGNORE');
  await page.click('[data-nest="import-confirm"]');
  await waitToast(page, '已转入 1 个图形：先确认板材宽高，再点「下一步」自动排版');
  await page.waitForSelector('[data-nestlayer="material"]');
  await page.click('#exx');

  // R12 (no unit declaration): not before the size is confirmed
  await viaCatalogue(page, file('road-r12.dxf'));
  await page.waitForSelector('[data-import-review]:not([hidden]) [data-import-units]');
  assert.deepEqual(await rows(page), [
    { label: 'CUT · 6 个实体', chosen: '切割' }, { label: 'BEND · 1 个实体', chosen: '折弯参考' },
    { label: 'TEXT · 2 个实体', chosen: '请选择用途' }, { label: '0 · 1 个实体', chosen: '请选择用途' },
  ]);
  assert.match(await page.textContent('[data-import-review]'), /DXF 未声明毫米单位；按 1 单位 = 1 mm 导入，请用已知尺寸核对原图/);
  await choose(page, 'TEXT', 'IGNORE');
  await choose(page, '0', 'MARK');
  await page.click('[data-nest="import-confirm"]');
  await waitToast(page, '请先用已知尺寸核对原图，并确认按毫米 1:1 导入');
  assert.equal(await page.evaluate(() => __modules.NEST_SESSION.layout.parts.length), 0);
  await page.check('[data-import-units]');
  await page.click('[data-nest="import-confirm"]');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  await page.click('[data-next]');
  await page.waitForSelector('[data-nestlayer="main"]');
  await idle(page);

  // the imported loops come back in the layout DXF with the same lengths and
  // areas, made on the page and made in the nesting worker (the export stage)
  const dir = path.dirname(file('x'));
  const dxf = await page.evaluate(() => __modules.OVExportFormats.generate('nesting-dxf',
    { api: __modules.SheetManufacturing, layout: __modules.NEST_SESSION.layout, config: { commonEdge: false } }).data);
  fs.writeFileSync(path.join(dir, 'layout.dxf'), dxf);
  await page.click('[data-next]');
  await page.waitForSelector('[data-nestlayer="export"]');
  await page.evaluate(() => { window.__answers.push('/tmp/outside-layout.dxf'); });
  await page.click('[data-nest="dxf"]');
  await page.waitForFunction(() => window.__saves.length === 1 || !!document.querySelector('.nestask'), null, { timeout: 60000 });
  if (await page.isVisible('.nestask')) await page.click('.nestask [data-ask="ok"]');
  await page.waitForFunction(() => window.__saves.length === 1, null, { timeout: 60000 });
  fs.writeFileSync(path.join(dir, 'worker-layout.dxf'), Buffer.from(await page.evaluate(() => window.__saves[0].bytes)));
  const source = JSON.parse(execFileSync(PYTHON, [LOOPS, file('road-r12.dxf'), 'CUT'], { encoding: 'utf8' }));
  const sorted = (loops) => loops.map((l) => [l.length, l.area]).sort((a, b) => a[0] - b[0]);
  const s = sorted(source);
  for (const made of ['layout.dxf', 'worker-layout.dxf']) {
    const b = sorted(JSON.parse(execFileSync(PYTHON, [LOOPS, path.join(dir, made), 'CUT'], { encoding: 'utf8' })));
    assert.equal(b.length, s.length, made);
    s.forEach(([length, area], i) => {
      assert.ok(Math.abs(b[i][0] - length) <= 1e-6 * length, made + ' length ' + [b[i][0], length]);
      assert.ok(Math.abs(b[i][1] - area) <= 1e-6 * area, made + ' area ' + [b[i][1], area]);
    });
  }
  await page.click('#exx');

  // GBK layer names read through the file's code page
  await viaCatalogue(page, file('gbk.dxf'));
  await page.waitForSelector('[data-import-review]:not([hidden])');
  assert.deepEqual(await rows(page), [{ label: '切割线 · 1 个实体', chosen: '请选择用途' }, { label: '折弯 · 1 个实体', chosen: '请选择用途' }]);
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

test('refusals name the reason and the file; oversize files are never read; exactly 20 MiB is', async (t) => {
  const file = makeFiles(t);
  const site = await startSite(t);
  const { page, errors } = await home(site);
  const cases = [
    ['drawing.dwg', '请选择 DXF 文件（扩展名 .dxf）'],
    ['over-20mib.dxf', 'DXF 文件超过 20 MB，请先在 CAD 里清理或拆分'],
    ['inches.dxf', '仅接受毫米 DXF；请先按实际毫米导出'],
    ['spline.dxf', '暂不支持 DXF 实体：SPLINE'],
    ['ellipse.dxf', '暂不支持 DXF 实体：ELLIPSE'],
    ['insert.dxf', '暂不支持 DXF 实体：INSERT'],
  ];
  for (const [name, reason] of cases) {
    await viaCatalogue(page, file(name));
    await waitToast(page, '外文件转入失败：' + reason + '（' + name + '）');
  }
  await viaCatalogue(page, file('binary.dxf'));
  await page.waitForFunction(() => window.__toasts.some((t) => /^外文件转入失败：.+（binary\.dxf）$/.test(t.text)));
  assert.equal(await page.evaluate(() => !!document.querySelector('[data-kind="nesting"]')), false, 'nothing opened');
  assert.deepEqual(await page.evaluate(() => window.__reads.filter((n) => n === 'over-20mib.dxf' || n === 'drawing.dwg')), []);

  await viaCatalogue(page, file('exactly-20mib.dxf'));
  await waitToast(page, '已转入 1 个图形（exactly-20mib.dxf）：先确认板材宽高，再点「下一步」自动排版');

  // the import stage's chooser: the same size limit before reading
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  await page.setInputFiles('[data-dxf-file]', file('over-20mib.dxf'));
  await page.waitForFunction(() => !document.querySelector('[data-nest-alert]').hidden);
  assert.equal(await page.textContent('[data-nest-alert]'), 'DXF 文件超过 20 MB，请先在 CAD 里清理或拆分（over-20mib.dxf）');
  assert.deepEqual(await page.evaluate(() => window.__reads.filter((n) => n === 'over-20mib.dxf')), []);
  assert.deepEqual(errors, []);
});

test('the import stage: a newer choice wins over a slow read, a cancel mid-read leaves nothing', async (t) => {
  const file = makeFiles(t);
  const site = await startSite(t);
  const { page, errors } = await home(site);
  await viaCatalogue(page, file('zero.dxf'));
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  const texts = Object.fromEntries(['cut-text.dxf', 'gbk.dxf'].map((n) => [n, fs.readFileSync(file(n)).toString('latin1')]));
  // files whose reading takes `delay` ms
  const chooseSlow = (name, delay) => page.evaluate(({ n, body, ms }) => {
    const bytes = Uint8Array.from(body, (c) => c.charCodeAt(0));
    const f = new File([bytes], n);
    window.__slow[n] = ms;
    const input = document.querySelector('[data-dxf-file]');
    Object.defineProperty(input, 'files', { value: [f], configurable: true });
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, { n: name, body: texts[name], ms: delay });

  await chooseSlow('cut-text.dxf', 1500);
  assert.equal(await page.textContent('[data-import-progress]'), '正在读取「cut-text.dxf」… 取消导入');
  await chooseSlow('gbk.dxf', 0);
  await page.waitForSelector('[data-import-review]:not([hidden])');
  await page.waitForTimeout(2000);
  assert.deepEqual((await rows(page)).map((r) => r.label), ['切割线 · 1 个实体', '折弯 · 1 个实体']);
  assert.match(await page.textContent('[data-source-note]'), /^已读取「gbk\.dxf」。/);

  await chooseSlow('cut-text.dxf', 800);
  await page.click('[data-import-progress] [data-nest="import-cancel"]');
  await page.waitForTimeout(1500);
  assert.equal(await page.isHidden('[data-import-review]'), true);
  assert.equal(await page.isHidden('[data-import-progress]'), true);
  await pressNestAction(page, 'import-confirm');
  await waitToast(page, '请先选择DXF文件');
  assert.equal(await page.evaluate(() => __modules.NEST_SESSION.layout.parts.length), 1);
  assert.deepEqual(errors, []);
});

// A drawing of more corners than the page makes an outline of in a task:
// the checking worker makes the outline and the page takes it before any
// drag, and a drag and drop then move the part with the checks as before.
test('a huge drawing\'s outline comes from the checking worker; the part then drags and drops', async (t) => {
  const file = makeFiles(t);
  const site = await startSite(t);
  const { page, errors } = await home(site);
  await page.evaluate(() => {
    window.__outlineRequests = 0;
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (m, moved) {
      if (m && m.outlines === true) window.__outlineRequests += 1;
      return post.call(this, m, moved);
    };
  });
  await viaCatalogue(page, file('huge.dxf'));
  await waitToast(page, '已转入 1 个图形（huge.dxf）：先确认板材宽高，再点「下一步」自动排版');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  await page.click('[data-next]');
  await page.waitForSelector('[data-nestlayer="main"]');
  await idle(page);
  await page.waitForFunction(() => __modules.NEST_SESSION.layout.outlinesWanted() === 0, null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => window.__outlineRequests), 1);

  // a point on the part's drawn outline that nothing covers, dragged towards the sheet's middle
  const grip = await page.evaluate(previewGrip);
  assert.ok(grip);
  const before = await page.evaluate(() => __modules.NEST_SESSION.layout.parts[0].transform);
  await page.mouse.move(grip.x, grip.y);
  await page.mouse.down();
  for (let i = 1; i <= 5; i++) await page.mouse.move(grip.x + 4 * i * grip.way.x, grip.y + 4 * i * grip.way.y);
  assert.match(await page.textContent('[data-nest-status]'), /^拖动 /);
  await page.mouse.up();
  await page.waitForFunction(() => !document.querySelector('[data-nest-status]').textContent.includes('检查中'), null, { timeout: 60000 });
  const after = await page.evaluate(() => __modules.NEST_SESSION.layout.parts[0].transform);
  assert.ok((after.dx - before.dx) * grip.way.x > 0 && (after.dy - before.dy) * grip.way.y < 0, JSON.stringify([before, after]));
  // the utilization the checks brought is the one the page's layout measures
  const shown = await page.textContent('[data-nest-status]');
  const own = await page.evaluate(() => __modules.NEST_SESSION.layout.utilization());
  assert.ok(shown.includes('利用率 ' + (own.ratio * 100).toFixed(1) + '%'), shown);
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});
