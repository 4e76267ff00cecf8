// What the nesting workspace tells after its actions, in Chromium under the
// shell's policy: the automatic nesting's report against the editor's own
// stat line, a refused outside drawing that leaves everything as it was, and
// a layout whose part the engine cannot measure still rendering whole.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startSite, openPage, pressNestAction } = require('./page-helpers.js');
const { installToastWatcher } = require('./documents-stand-ins.js');
const { standInJob } = require('./nesting-jobs.js');
const { freshNestingPanel: nestingPanel, nestingIdle: idle, AUTO } = require('./nesting-panel.js');
const { chooseProject } = require('./nesting-three-parts.js');

const PYTHON = '/usr/bin/python3';

const toasts = (page) => page.evaluate(() => window.__toasts);
const trayCount = (page) => page.evaluate(async () => {
  const { NEST_SESSION } = await import('./workspace/nesting-ui.js');
  return NEST_SESSION.layout.tray.length;
});

// A project of parts [id, entities], made by the page's engine.
function projectOfParts(page, parts) {
  return page.evaluate(async (list) => {
    const { SheetManufacturing } = await import('./manufacturing/sheet-manufacturing.js');
    const layout = new SheetManufacturing.NestingLayout({ width: 1500, height: 3000 });
    list.forEach(([id, entities]) => layout.edit('nesting.addEntities', { entities, id }));
    const text = layout.serialize();
    layout.free();
    return text;
  }, parts);
}

// A rectangle's outline; drawn open, its last point stops `gap` mm short of the first.
const outline = (x, y, w, h, gap) => ({ type: 'POLYLINE', layer: 'CUT', closed: gap === undefined,
  points: [{ x, y }, { x: x + w, y }, { x: x + w, y: y + h }, { x, y: y + h }].concat(gap === undefined ? [] : [{ x, y: y + gap }]) });

// A project of rectangles [w, h] at the sheet's corner.
const projectOf = (page, sizes) => projectOfParts(page, sizes.map(([w, h], i) => ['r' + i, [outline(0, 0, w, h)]]));

// Opens a project text through the import stage's chooser.
async function openProject(page, text) {
  await page.evaluate(() => document.querySelector('[data-nest="layer-tools"]').click());
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  await chooseProject(page, text, 'job.json');
  await idle(page);
}

const noBadNumbers = (text) => assert.doesNotMatch(text, /undefined|NaN/, text);

test('"重新自动排版" reports what the editor counts, and the panel keeps the report', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await nestingPanel(site);
  const jobs = [
    ['one part', await projectOf(page, [[300, 200]]), { placed: 1, waiting: 0 }],
    ['two parts and four larger than the sheet', await projectOf(page, [[300, 200], [250, 120],
      [1600, 1600], [500, 3200], [2000, 4000], [1700, 3100]]), { placed: 2, waiting: 4 }],
    ['200 parts', await standInJob(page, 200), null],
  ];
  for (const [name, text, want] of jobs) {
    await openProject(page, text);
    await pressNestAction(page, 'fullscreen');
    await page.waitForSelector('.nestfs');
    const before = (await toasts(page)).length;
    await page.click('.nestfs [data-fs="auto"]');
    await page.waitForFunction((n) => window.__toasts.slice(n).some((x) => x.text.startsWith('已排 ')), before, { timeout: 120000 });
    await idle(page);
    const toast = (await toasts(page)).slice(before).find((x) => x.text.startsWith('已排 '));
    const stat = await page.textContent('.nestfs [data-fs-stat]');
    const [, count, pct] = /已排 (\d+) 件 · 利用率 ([\d.]+)%/.exec(stat);
    const waiting = await trayCount(page);
    noBadNumbers(toast.text);
    assert.ok(toast.text.startsWith('已排 ' + count + ' 件，利用率 ' + pct + '%'), name + ': ' + toast.text + ' / ' + stat);
    assert.equal(toast.err, false, name);
    assert.equal(toast.text.includes('；放不下 ' + waiting + ' 件'), waiting > 0, name);
    if (want) assert.deepEqual({ placed: Number(count), waiting }, want, name);
    const report = '自动排版完成：板内 ' + count + ' 件（利用率 ' + pct + '%），待放 ' + waiting + ' 件';
    assert.ok((await page.textContent('[data-nest-status]')).startsWith(report), name);
    // leaving the editor and the checks that come in after keep the report
    await page.click('.nestfs [data-fs="back"]');
    await page.waitForFunction(() => !document.querySelector('.nestfs'));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 1500)));
    const status = await page.textContent('[data-nest-status]');
    assert.ok(status.startsWith(report), name + ': ' + status);
  }
  assert.deepEqual(errors, []);
});

// A closed contour on layer "0" crossing itself at (50, 50): a figure eight.
function figureEight(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'figure-eight-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'eight.dxf');
  execFileSync(PYTHON, ['-c', `import ezdxf, sys
doc = ezdxf.new("R2013", units=4)
doc.modelspace().add_lwpolyline([(0, 0), (100, 100), (100, 0), (0, 100)], close=True, dxfattribs={"layer": "0"})
doc.saveas(sys.argv[1])`, file]);
  return file;
}

test('an outside drawing whose contour crosses itself is refused and changes nothing, however often it is confirmed', async (t) => {
  const file = figureEight(t);
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: AUTO, csp: true });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await page.evaluate(installToastWatcher);
  await page.setInputFiles('#extdxf', file);
  // one layer in millimetres goes straight in; refused, the review opens on an empty sheet
  await page.waitForSelector('[data-nestlayer="import"] [data-import-review]:not([hidden])');
  await idle(page);
  const refusal = '切割要求无自交的闭合轮廓：图层 0 的轮廓在 (50, 50) mm 处自交';
  assert.equal(await page.textContent('[data-nest-alert]'), refusal);
  assert.equal(await page.textContent('[data-source-note]'), '已读取「eight.dxf」。请确认每个图层的用途：只有 CUT 进切割路径，其余只作参考或忽略。');
  const state = async () => {
    return page.evaluate(async () => {
      const { NEST_SESSION: n } = await import('./workspace/nesting-ui.js');
      const { manufacturingStore } = await import('./workspace/nesting-workgroups.js');
      return { layout: n.layout.serialize(), parts: n.layout.parts.length, tray: n.layout.tray.length, steps: n.history.length,
        draft: JSON.stringify(manufacturingStore.readDraft('external-import')) };
    });
  };
  const before = await state();
  assert.deepEqual([before.parts, before.tray, before.steps], [0, 0, 0]);
  for (let i = 1; i <= 2; i++) {
    const shown = (await toasts(page)).length;
    await page.click('[data-nest="import-confirm"]');
    await page.waitForFunction((n) => window.__toasts.length > n, shown);
    await idle(page);
    assert.deepEqual((await toasts(page)).slice(shown).map((x) => [x.text, x.err]), [[refusal, true]], 'try ' + i);
    assert.deepEqual(await state(), before, 'try ' + i);
    assert.equal(await page.isVisible('[data-import-review]'), true);
  }
  assert.deepEqual(errors, []);
});

test('a project holding a part the engine cannot measure still renders whole and says why once', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await nestingPanel(site);
  const text = await page.evaluate(async () => {
    const { SheetManufacturing } = await import('./manufacturing/sheet-manufacturing.js');
    const layout = new SheetManufacturing.NestingLayout({ width: 1500, height: 3000 });
    const poly = (points) => ({ type: 'POLYLINE', layer: 'CUT', closed: true, points });
    layout.edit('nesting.addEntities', { entities: [poly([{ x: 0, y: 0 }, { x: 200, y: 0 }, { x: 200, y: 100 }, { x: 0, y: 100 }])], id: 'plate' });
    layout.edit('nesting.addEntities', { entities: [poly([{ x: 300, y: 0 }, { x: 400, y: 100 }, { x: 400, y: 0 }, { x: 300, y: 100 }])], id: 'bow' });
    const made = layout.serialize();
    layout.free();
    return made;
  });
  await openProject(page, text);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 1000)));
  const alert = await page.textContent('[data-nest-alert]');
  assert.equal(alert, '切割要求无自交的闭合轮廓：图层 CUT 的轮廓在 (350, 50) mm 处自交');
  const summary = await page.textContent('[data-nest-summary]');
  const status = await page.textContent('[data-nest-status]');
  noBadNumbers(summary);
  noBadNumbers(status);
  assert.match(summary, /^已排 2 件/);
  assert.match(status, /^板上 2 件 · 待放 0 件。/);
  // the cut-order list is the new layout's
  assert.deepEqual(await page.$$eval('[data-cut-order] li', (li) => [...new Set(li.map((x) => x.textContent.split(' · ')[1]))].sort()),
    ['bow', 'plate']);
  assert.deepEqual(errors, []);
});

test('the optimisation counts the open contours it could not close, and names none when none are left', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await nestingPanel(site);
  const jobs = [
    ['all closed', [['A', [outline(10, 10, 100, 50)]], ['B', [outline(300, 10, 100, 50)]]], null],
    ['one closed within 1 mm', [['A', [outline(10, 10, 100, 50, 0.5)]]], null],
    ['two open by 5 mm, one closed', [['A', [outline(10, 10, 100, 50, 5)]], ['B', [outline(300, 10, 100, 50, 5)]],
      ['C', [outline(600, 10, 100, 50)]]], '仍有 2 条开轮廓端点间距超过 1 mm'],
  ];
  for (const [name, parts, open] of jobs) {
    await openProject(page, await projectOfParts(page, parts));
    await pressNestAction(page, 'optimize');
    await page.waitForFunction(() => document.querySelector('[data-nest-status]').textContent.startsWith('排版优化：'), null, { timeout: 60000 });
    await idle(page);
    const status = await page.textContent('[data-nest-status]');
    noBadNumbers(status);
    if (open) assert.ok(status.includes('；' + open) || status.startsWith('排版优化：' + open), name + ': ' + status);
    else assert.doesNotMatch(status, /仍有/, name + ': ' + status);
  }
  assert.deepEqual(errors, []);
});

test('a report the page just wrote stays through the renders that follow it', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await nestingPanel(site);
  await openProject(page, await projectOf(page, [[300, 200], [250, 120]]));
  // checks coming in and a round through the fullscreen editor both render the panel again
  const rendersAgain = async () => {
    await page.evaluate(() => new Promise((r) => setTimeout(r, 1500)));
    await pressNestAction(page, 'fullscreen');
    await page.waitForSelector('.nestfs');
    await page.click('.nestfs [data-fs="back"]');
    await page.waitForFunction(() => !document.querySelector('.nestfs'));
    await idle(page);
    return page.textContent('[data-nest-status]');
  };
  const reports = [
    ['the start corner', '已记住 TXT 切割起点：上右；切割从该角开始，下次启动仍用这个起点。', () => page.evaluate(() => {
      const f = document.querySelector('#nest-startCorner');
      f.value = 'top-right';
      f.dispatchEvent(new Event('change', { bubbles: true }));
    })],
    // without the desktop's save the project goes to the browser's downloads
    ['a download', /^已交给浏览器下载：排版工程-.+\.json。设备文件仍须校核并空运行。$/, async () => {
      await page.evaluate(() => { delete window.OVDesktop; });
      await pressNestAction(page, 'project');
    }],
  ];
  for (const [name, want, act] of reports) {
    await act();
    const written = typeof want === 'string' ? (text) => text.startsWith(want) : (text) => want.test(text);
    await page.waitForFunction((w) => document.querySelector('[data-nest-status]').textContent.startsWith(w),
      typeof want === 'string' ? want : '已交给浏览器下载');
    await idle(page);
    const after = await rendersAgain();
    noBadNumbers(after);
    assert.ok(written(after), name + ': ' + after);
  }
  assert.deepEqual(errors, []);
});
