// The drawing export panel on the real page in Chromium, with stand-ins for
// the desktop and phone bridges. Every saved DXF is read back by ezdxf: the
// toast's counts and the panel's size must agree with what ezdxf finds.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { startSite, openPage } = require('./page-helpers.js');
const { installDesktopSave, installToastWatcher } = require('./documents-stand-ins.js');

const PYTHON = '/usr/bin/python3';
const LAYERS = path.join(__dirname, '..', 'app', 'tests', 'tools', 'dxf_layers.py');

function readBack(files) {
  return JSON.parse(execFileSync(PYTHON, [LAYERS, ...files], { encoding: 'utf8' }));
}

function installWatchers() {
  // The DXF button sits beside the nesting action; a stand-in shows it when
  // the nesting module is not loaded.
  if (typeof __modules.openNestingSheet !== 'function') __modules.openNestingSheet = () => {};
}

// A millimetre drawing standing in for a component's machine geometry.
function fixtureSource(entities) {
  window.autoSourceGeometry = () => new __modules.SheetPathGeometry.SheetGeometry({ entities });
}

async function setUp(t) {
  const site = await startSite(t);
  const { page, errors } = await openPage(site);
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await page.evaluate(() => window.__pageModules);
  await page.evaluate(installDesktopSave);
  await page.evaluate(installWatchers);
  await page.evaluate(installToastWatcher);
  // Answer the first-use question (automatic machining) so that no panel is open.
  await page.evaluate(() => { __modules.setManufacturingMode('AUTO'); __modules.ovClose(); });
  await page.waitForFunction(() => !document.querySelector('#exov'));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dxf-panel-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  // Waits for the next toast and checks its words; answers whether it was an error toast.
  let seenToasts = 0;
  const toastIs = async (text) => {
    await page.waitForFunction((n) => window.__toasts.length > n, seenToasts, { timeout: 20000 });
    const next = await page.evaluate((n) => window.__toasts[n], seenToasts);
    seenToasts += 1;
    assert.equal(next.text, text);
    return next.err;
  };
  const click = (id) => page.evaluate((x) => document.querySelector('#' + x).click(), id);
  // The last save written to a file of the test's own.
  const lastSaved = async (file) => {
    const s = await page.evaluate(() => window.__saves[window.__saves.length - 1]);
    const out = path.join(dir, file);
    fs.writeFileSync(out, Buffer.from(s.bytes));
    return { name: s.name, mime: s.mime, file: out };
  };
  const open = (k, unit) => page.evaluate(([key, u]) => {
    __modules.S.unit = u;
    __modules.setManufacturingMode('AUTO');
    __modules.go('calc', key);
    const button = document.querySelector('#dxfbtn');
    if (button) button.click();
    else __modules.openDxfSheet();
  }, [k, unit]);
  return { page, errors, toastIs, click, lastSaved, open, dir };
}

const panelText = (page) => page.$eval('#exov', (el) => el.textContent);
const factsText = (page) => page.$eval('#exov .dxf-facts', (el) => el.textContent);

test('refusals come in order and nothing opens', async (t) => {
  const { page, errors, toastIs } = await setUp(t);
  const cases = [
    { name: 'no component', before: () => { __modules.S.cur = null; }, toast: '请先选择构件' },
    { name: 'output with an error', before: () => { __modules.S.vals.t1_Cb = '9000'; __modules.S.cur = 't1'; }, toast: '这张图导不出，先按提示改好参数' },
    { name: 'no machine geometry', before: () => { window.autoSourceGeometry = () => null; __modules.S.cur = 't1'; },
      toast: '这张图导不出，先按提示改好参数' },
    { name: 'bend lines only', toast: '没有可导出的切割轮廓',
      before: () => {
        window.autoSourceGeometry = () => new __modules.SheetPathGeometry.SheetGeometry({ entities: [
          { type: 'LINE', layer: 'BEND', points: [{ x: 0, y: 0 }, { x: 10, y: 0 }] }] });
        __modules.S.cur = 't1';
      } },
    { name: 'the written drawing has no CUT entity', toast: '没有可导出的切割轮廓',
      before: () => {
        window.autoSourceGeometry = () => new __modules.SheetPathGeometry.SheetGeometry({ entities: [
          { type: 'LINE', layer: 'CUT', points: [{ x: 0, y: 0 }, { x: 10, y: 0 }] }] });
        __modules.useDrawingExporter({ dxf: () => ['0', 'SECTION', '2', 'ENTITIES', '0', 'LINE', '8', 'BEND',
          '10', '0', '20', '0', '11', '10', '21', '0', '0', 'ENDSEC', '0', 'EOF', ''].join('\r\n') });
        __modules.S.cur = 't1';
      } },
    { name: 'the written drawing does not read back', toast: 'DXF 没有可排版的几何实体',
      before: () => {
        __modules.useDrawingExporter({ dxf: () => '0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n' });
        __modules.S.cur = 't1';
      } },
  ];
  for (const c of cases) {
    await page.evaluate(() => { delete window.autoSourceGeometry; __modules.useDrawingExporter(null); __modules.S.vals = {}; });
    await page.evaluate(`(${c.before})()`);
    await page.evaluate(() => __modules.openDxfSheet());
    assert.equal(await toastIs(c.toast), true, c.name);
    assert.equal(await page.$('#exov'), null, c.name);
  }
  assert.deepEqual(errors, []);
});

test('full and cut-only drawings are saved as read back, and the panel stays open', async (t) => {
  const { page, errors, toastIs, click, lastSaved, open } = await setUp(t);
  await open('e1', 1);
  await page.waitForSelector('#exov[data-export-kind="drawing"] #dxfnm');
  assert.equal(await page.$eval('#ex-title', (el) => el.textContent), '导出图纸');
  const info = await page.evaluate(() => ({
    name: __modules.pageOf('e1').name, md: __modules.stamp().slice(0, 5), desktop: __modules.isDesktopShell(),
    value: document.querySelector('#dxfnm').value, only: document.querySelector('#dxfonly').checked,
    share: !!document.querySelector('#dxfshare'),
    swatches: Array.from(document.querySelectorAll('#exov [data-layer-swatch]'), (el) => el.style.background),
    rows: Array.from(document.querySelectorAll('#exov .dxf-layers tr'), (tr) => tr.textContent),
  }));
  assert.equal(info.value, info.name + '-图纸-' + info.md);
  assert.equal(info.only, false);
  assert.equal(info.share, false, 'no share bridge, no share button');
  assert.deepEqual(info.swatches, ['rgb(11, 46, 102)', 'rgb(198, 40, 40)', 'rgb(18, 128, 92)', 'rgb(140, 160, 179)',
    'var(--ink-3)']);
  const text = await panelText(page);
  for (const part of ['1:1 毫米', 'DXF R12 / SVG', '文件名', '只导出切割轮廓', '给只认 CUT 层的设备软件', '保存 DXF', '保存 SVG',
    (info.desktop ? '系统「另存为」选择位置' : '保存到手机「下载 / 沃岚钣金」') + ' · 当前 mm，文件按毫米 1:1 导出。',
    '查看图层与格式说明', '单构件图纸可导入 CAD；上机切割仅使用 CUT，BEND 须设为参考/不加工层。排版后请导出整板 DXF。']) {
    assert.ok(text.includes(part), part);
  }
  assert.ok(!text.includes('（数值 ×'));

  // Full drawing.
  await page.evaluate(() => window.__answers.push('/home/u/full.dxf'));
  await click('dxfgo');
  const full = await lastSaved('full.dxf');
  const [fullBack] = readBack([full.file]);
  assert.equal(fullBack.auditErrors, 0);
  assert.equal(full.mime, 'application/dxf');
  assert.equal(full.name, info.value + '.dxf');
  assert.ok(fullBack.layers.BEND > 0, 'the elbow has bend lines');
  await toastIs('已保存：/home/u/full.dxf（切割 ' + fullBack.layers.CUT + ' 条、折弯 ' + fullBack.layers.BEND
    + ' 条、滚压 0 条、中心线 0 条）');
  const [w, h] = fullBack.cutSize.map((v) => v.toFixed(1));
  assert.equal(await factsText(page), w + ' × ' + h + ' mm 外包 · 1 件 · 0 孔');
  assert.deepEqual(info.rows, [
    'CUT切割轮廓' + fullBack.layers.CUT + ' 条', 'BEND折弯 / 成形线' + fullBack.layers.BEND + ' 条',
    'ROLL滚压母线 / 站线0 条', 'CENTER中心线0 条', 'MARK尺寸标记 / 引线0 条']);

  // Cut only, under a typed name with path characters: the switch and the
  // name are read at the press.
  await page.evaluate(() => {
    document.querySelector('#dxfonly').checked = true;
    document.querySelector('#dxfnm').value = '  弯头/: 一号 ';
    window.__answers.push('/home/u/cut.dxf');
  });
  await click('dxfgo');
  const cut = await lastSaved('cut.dxf');
  const [cutBack] = readBack([cut.file]);
  assert.equal(cut.name, '弯头__一号.dxf');
  assert.deepEqual(Object.keys(cutBack.layers), ['CUT']);
  assert.equal(cutBack.layers.CUT, fullBack.layers.CUT);
  await toastIs('已保存：/home/u/cut.dxf（切割 ' + cutBack.layers.CUT + ' 条、折弯 0 条、滚压 0 条、中心线 0 条）');

  // The cut-only SVG: no bend layer, and librsvg draws it.
  await page.evaluate(() => window.__answers.push('/home/u/cut.svg'));
  await click('svggo');
  await toastIs('已保存：/home/u/cut.svg');
  const svg = await lastSaved('cut.svg');
  assert.equal(svg.name, '弯头__一号.svg');
  assert.equal(svg.mime, 'image/svg+xml');
  const svgText = fs.readFileSync(svg.file, 'utf8');
  assert.ok(svgText.includes('data-layer="CUT"'));
  assert.ok(!svgText.includes('data-layer="BEND"'));
  const png = spawnSync('rsvg-convert', ['-w', '400', '-f', 'png', svg.file]);
  assert.equal(png.status, 0, String(png.stderr));

  // Back to the whole drawing under the default name (an empty field).
  await page.evaluate(() => {
    document.querySelector('#dxfonly').checked = false;
    document.querySelector('#dxfnm').value = '   ';
    window.__answers.push('/home/u/full.svg');
  });
  await click('svggo');
  await toastIs('已保存：/home/u/full.svg');
  const fullSvg = await lastSaved('full.svg');
  assert.equal(fullSvg.name, info.value + '.svg');
  assert.ok(fs.readFileSync(fullSvg.file, 'utf8').includes('data-layer="BEND"'));

  // A cancel is a neutral note for either format, a failure an error; the panel stays open throughout.
  const failures = [
    { answer: '', button: 'dxfgo', toast: '已取消保存，可在当前页面重试', err: false },
    { answer: '', button: 'svggo', toast: '已取消保存，可在当前页面重试', err: false },
    { reject: '写入失败：磁盘已满', button: 'dxfgo', toast: '导出失败：写入失败：磁盘已满', err: true },
    { reject: '', button: 'svggo', toast: 'SVG导出失败：文件未保存', err: true },
  ];
  for (const f of failures) {
    await page.evaluate((x) => {
      window.__answers.push(x.reject !== undefined ? () => Promise.reject(x.reject) : x.answer);
    }, f);
    await click(f.button);
    assert.equal(await toastIs(f.toast), f.err, f.toast);
    assert.ok(await page.$('#exov[data-export-kind="drawing"]'), f.toast);
  }
  assert.deepEqual(errors, []);
});

test('size, parts and holes as the cutter reads them', async (t) => {
  const { page, errors, click, lastSaved, open } = await setUp(t);
  const square = (x0, y0, s) => ({ type: 'POLYLINE', layer: 'CUT', closed: true, points: [
    { x: x0, y: y0 }, { x: x0 + s, y: y0 }, { x: x0 + s, y: y0 + s }, { x: x0, y: y0 + s }] });
  const wide = [{ type: 'POLYLINE', layer: 'CUT', closed: true, points: [
    { x: 0, y: 0 }, { x: 1234.56, y: 0 }, { x: 1234.56, y: 40.04 }, { x: 0, y: 40.04 }] }];
  const cases = [
    // 1234.56 mm wide: one decimal in millimetres, none in centimetres.
    { k: 't1', unit: 1, entities: wide, facts: '1234.6 × 40.0 mm 外包 · 1 件 · 0 孔' },
    { k: 't1', unit: 0, entities: wide, facts: '1235 × 40 mm 外包 · 1 件 · 0 孔', note: '（数值 ×10）。' },
    // A polygon hole counts as well as a round one.
    { k: 't1', unit: 1, facts: '100.0 × 100.0 mm 外包 · 1 件 · 2 孔',
      entities: [square(0, 0, 100), square(10, 10, 20), { type: 'CIRCLE', layer: 'CUT', x: 70, y: 70, r: 8 }] },
    // The disc's circle is its outline, not a hole.
    { k: 'h2', unit: 1, facts: null, parts: ' · 1 件 · 0 孔' },
    // Open cut lines without a closed outline still make one part.
    { k: 'v5', unit: 1, facts: null, parts: ' · 1 件 · 0 孔' },
  ];
  for (const c of cases) {
    await page.evaluate(() => { delete window.autoSourceGeometry; __modules.ovClose(); });
    if (c.entities) await page.evaluate(fixtureSource, c.entities);
    await open(c.k, c.unit);
    await page.waitForSelector('#exov[data-export-kind="drawing"]');
    const facts = await factsText(page);
    if (c.facts) assert.equal(facts, c.facts);
    else assert.ok(facts.endsWith(c.parts), c.k + ': ' + facts);
    if (c.note) assert.ok((await panelText(page)).includes('，文件按毫米 1:1 导出' + c.note), c.note);
    // The size shown is the saved file's CUT extent.
    const before = await page.evaluate(() => window.__saves.length);
    await page.evaluate(() => window.__answers.push('/tmp/x.dxf'));
    await click('dxfgo');
    await page.waitForFunction((n) => window.__saves.length > n, before);
    const saved = await lastSaved(c.k + '-' + c.unit + '.dxf');
    const [back] = readBack([saved.file]);
    const decimals = c.unit === 1 ? 1 : 0;
    const [w, h] = back.cutSize.map((v) => v.toFixed(decimals));
    assert.ok(facts.startsWith(w + ' × ' + h + ' mm'), facts + ' vs ' + back.cutSize);
  }
  assert.deepEqual(errors, []);
});

test('sharing only where the phone offers it', async (t) => {
  const { page, errors, toastIs, click, open } = await setUp(t);
  await page.evaluate(() => {
    window.__shares = [];
    window.__shareAnswers = [];
    window.OVApp = { shareFile: (name, b64, mime) => {
      window.__shares.push({ name, mime, text: new TextDecoder().decode(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))) });
      return window.__shareAnswers.shift();
    } };
  });
  await open('t1', 1);
  await page.waitForSelector('#exov #dxfshare');
  const cases = [
    { answer: 'OK:/sdcard/x.dxf', toast: '已打开系统分享，选微信发给班组长就行' },
    { answer: 'ERR:没有存储权限', toast: '分享失败：没有存储权限' },
    { answer: '', toast: '分享失败：系统分享失败' },
    { gone: true, toast: '当前环境不支持系统分享，请在手机 App 里用' },
  ];
  for (const c of cases) {
    if (c.gone) await page.evaluate(() => { delete window.OVApp.shareFile; });
    else await page.evaluate((a) => window.__shareAnswers.push(a), c.answer);
    await click('dxfshare');
    await toastIs(c.toast);
    assert.ok(await page.$('#exov #dxfshare'));
  }
  const shared = await page.evaluate(() => window.__shares[0]);
  assert.equal(shared.mime, 'application/octet-stream');
  assert.match(shared.name, /-图纸-\d\d-\d\d\.dxf$/);
  assert.match(shared.text, /^0\r?\nSECTION/);
  assert.deepEqual(errors, []);
});
