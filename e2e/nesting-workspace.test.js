// The nesting workspace as a new user meets it, in Chromium under the shell's
// policy: two components into a workgroup, nest, drag, cut order, the three
// deliveries read back by outside tools, and the draft after a reload.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startSite, openPage, pressNestAction } = require('./page-helpers.js');
const { installDesktopSave, installToastWatcher } = require('./documents-stand-ins.js');
const { rs274 } = require('../app/tests/helpers/machine-rs274.js');
const { standInJob } = require('./nesting-jobs.js');
const { redHint, freePreviewPoint } = require('./preview-grip.js');

const PYTHON = '/usr/bin/python3';
const DXF_CHECK = path.join(__dirname, 'tools', 'layout_dxf_check.py');
const AUTO = { modeChosen: true, manufacturingMode: 'AUTO' };

async function prepare(page) {
  await page.evaluate(installDesktopSave);
  await page.evaluate(installToastWatcher);
}

const idle = (page) => page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]'), null, { timeout: 60000 });
const waitToast = (page, re) => page.waitForFunction((src) => window.__toasts.some((t) => new RegExp(src).test(t.text)), re.source);
const layoutText = (page) => page.evaluate(() => __modules.NEST_SESSION.layout.serialize());
const historyLength = (page) => page.evaluate(() => __modules.NEST_SESSION.history.length);

// The component page leads through its input steps to the result with the nesting buttons.
async function toResult(page) {
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
}

// A freshly loaded page opens nesting and continues the stored draft.
async function continueDraft(page) {
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await toResult(page);
  await page.click('#nestbtn');
  await page.click('[data-start="continue"]');
  await page.waitForSelector('[data-nestlayer]');
}

async function addToGroup(page, groupChoice, plan) {
  await toResult(page);
  await page.click('#workgroupbtn');
  await page.waitForSelector('[data-wg-save]');
  if (groupChoice.name) await page.fill('[data-wg-name]', groupChoice.name);
  else await page.selectOption('[data-wg-group]', { label: groupChoice.label });
  await page.fill('[data-wg-plan]', String(plan));
  await page.click('[data-wg-save]');
  await waitToast(page, /^已加入「/);
  await page.waitForFunction(() => !document.querySelector('#exov'));
}

// A point on a part's drawn outline, on the screen, by its index in the preview.
async function partCentre(page, index) {
  return page.evaluate((i) => {
    const path = document.querySelector('.nest-preview [data-part-index="' + i + '"] path');
    const p = path.getPointAtLength(path.getTotalLength() * 0.3);
    const s = new DOMPoint(p.x, p.y).matrixTransform(path.getScreenCTM());
    return { x: s.x, y: s.y };
  }, index);
}

// Confirms every question the delivery asks until the n-th file is saved.
async function saved(page, n) {
  for (let i = 0; i < 600; i++) {
    const state = await page.evaluate((k) => ({
      done: window.__saves.length >= k, ask: !!document.querySelector('.nestask'),
      alert: document.querySelector('[data-nest-alert]').hidden ? '' : document.querySelector('[data-nest-alert]').textContent,
    }), n);
    if (state.done) break;
    if (state.alert) throw new Error(state.alert);
    if (state.ask) await page.click('.nestask [data-ask="ok"]');
    else await page.waitForTimeout(100);
  }
  const s = await page.evaluate((k) => window.__saves[k - 1], n);
  return { name: s.name, text: Buffer.from(s.bytes).toString('utf8') };
}

test('the nesting road: workgroup, nest, drag, cut order, three deliveries, reload', async (t) => {
  const site = await startSite(t);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nest-road-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  let { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await prepare(page);
  await addToGroup(page, { name: '订单A' }, 2);
  await page.goto(site.base + '/index.html?screen=s1');
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await prepare(page);
  await addToGroup(page, { label: '订单A' }, 1);

  // The nesting panel adds the current component once and starts on the material stage.
  await toResult(page);
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer="material"]');
  assert.equal(await page.textContent('[data-nest-progress]'), '步骤 1 / 3 · 材料尺寸');
  await idle(page);
  await page.click('[data-next]');
  await page.waitForSelector('[data-nestlayer="main"]');
  await idle(page);
  await page.selectOption('[data-wg-choose]', { index: 1 });
  const t1Add = page.locator('[data-wg-add]').first();
  assert.equal(await t1Add.textContent(), '添加 2 套');
  await t1Add.click();
  await waitToast(page, /^已添加 2 套/);
  assert.equal(await t1Add.textContent(), '已达计划');
  assert.equal(await t1Add.isDisabled(), true);

  // A drag onto another part is refused and takes no undo step; one into free space moves.
  const before = await layoutText(page);
  const steps = await historyLength(page);
  await page.locator('[data-nest-preview]').scrollIntoViewIfNeeded();
  const a = await partCentre(page, 0);
  const boxCentre = async (i) => {
    const r = await page.locator('.nest-preview [data-part-index="' + i + '"]').boundingBox();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  };
  const [c0, c1] = [await boxCentre(0), await boxCentre(1)];
  // part 0's box centre onto part 1's
  const b = { x: a.x + c1.x - c0.x, y: a.y + c1.y - c0.y };
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
  await page.mouse.move(b.x, b.y, { steps: 4 });
  assert.match(await page.textContent('[data-nest-status]'), /这个位置不能用/);
  assert.deepEqual(await page.evaluate(redHint), { part: true, status: true }, 'the refused place shows red');
  await page.mouse.up();
  assert.equal((await page.evaluate(redHint)).part, false, 'the part springs back unmarked');
  assert.equal(await layoutText(page), before);
  assert.equal(await historyLength(page), steps);
  // into free space: a shift the engine's own check allows, as screen pixels
  const a2 = await partCentre(page, 0);
  const shift = await page.evaluate(() => {
    const layout = __modules.NEST_SESSION.layout;
    const t = layout.part(layout.placed()[0].id).transform;
    const m = document.querySelector('.nest-preview [data-flip]').getScreenCTM();
    for (const [ox, oy] of [[0, 400], [400, 0], [0, -400], [-400, 0], [0, 800], [800, 0], [0, -800], [-800, 0]]) {
      if (layout.canPlace(layout.placed()[0].id, t.dx + ox, t.dy + oy, { gap: 0 }).ok) return { x: ox * m.a + oy * m.c, y: ox * m.b + oy * m.d };
    }
    return null;
  });
  assert.ok(shift, 'a free place nearby');
  await page.mouse.move(a2.x, a2.y);
  await page.mouse.down();
  await page.mouse.move(a2.x + shift.x, a2.y + shift.y, { steps: 6 });
  await page.mouse.up();
  await waitToast(page, /^已移动 /);
  assert.equal(await historyLength(page), steps + 1);
  // after the drags a double tap on the preview still opens the fullscreen editor
  const free = await page.evaluate(freePreviewPoint);
  assert.ok(free, 'a point of the preview no part covers');
  await page.mouse.dblclick(free.x, free.y);
  await page.waitForSelector('.nestfs');
  await page.click('.nestfs [data-fs="back"]');
  await page.waitForSelector('.nestfs', { state: 'detached' });

  // cut order: the first part moves back one place, as one undo step
  await page.click('summary:has-text("切割顺序 · 框选共边")');
  const firstRow = await page.locator('[data-cut-order] li').first().textContent();
  await page.locator('[data-cut-order] [data-order-move="down"]').first().click();
  await page.waitForFunction((row) => document.querySelector('[data-cut-order] li').textContent !== row, firstRow);
  assert.equal(await historyLength(page), steps + 2);
  const orderRows = await page.locator('[data-cut-order] li').count();

  // deliveries: DXF, device program, project
  await page.click('[data-next]');
  await page.waitForSelector('[data-nestlayer="export"]');
  await page.evaluate(() => { window.__answers.push('/tmp/a.dxf', '/tmp/a.txt', '/tmp/a.json', '/tmp/b.json'); });
  await page.click('[data-nest="dxf"]');
  const dxf = await saved(page, 1);
  assert.match(dxf.name, /^排版-\d\d-\d\d\.dxf$/);
  fs.writeFileSync(path.join(dir, 'layout.dxf'), dxf.text);
  const stock = await page.evaluate(() => __modules.NEST_SESSION.layout.stock);
  const read = JSON.parse(execFileSync(PYTHON, [DXF_CHECK, path.join(dir, 'layout.dxf')], { encoding: 'utf8' }));
  assert.equal(read.auditErrors, 0);
  assert.ok(read.cut > 0);
  assert.equal(read.openEnds, 0);
  assert.ok(read.box[0] >= -1e-6 && read.box[1] >= -1e-6 && read.box[2] <= stock.width + 1e-6 && read.box[3] <= stock.height + 1e-6);

  await page.click('[data-nest="layer-machine"]');
  await page.click('[data-next]');
  await page.waitForSelector('[data-nestlayer="process"]');
  await page.click('[data-nest="txt"]');
  const program = await saved(page, 2);
  assert.match(program.name, /^排版-\d\d-\d\d\.txt$/);
  const run = rs274(program.text);
  assert.equal(run.status, 0, run.stderr);
  assert.equal((program.text.match(/\(PATH \d+\)/g) || []).length, orderRows);

  await page.click('.nest-back');
  await page.click('.nest-back');
  await page.click('[data-nest="project"]');
  const project = await saved(page, 3);
  assert.match(project.name, /^排版工程-\d\d-\d\d\.json$/);
  const layoutBefore = await layoutText(page);

  // the project opens again (one undo step) and saves byte-identical
  const projectFile = path.join(dir, 'p.json');
  fs.writeFileSync(projectFile, project.text);
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  await page.setInputFiles('[data-project-file]', projectFile);
  await page.waitForFunction((n) => __modules.NEST_SESSION.history.length > n, steps + 2);
  // the import's busy line ends once the page has taken the layout in
  await idle(page);
  await page.evaluate(() => document.querySelector('[data-stage="export"] [data-nest="project"]').click());
  const again = await saved(page, 4);
  assert.equal(again.text, project.text);

  // reload: the start choice continues the same layout
  await page.waitForFunction(() => __modules.NEST_SESSION.saveState === 'saved');
  ({ page, errors } = await openPage(site, { query: '?screen=s1', csp: true }));
  await continueDraft(page);
  assert.equal(await layoutText(page), layoutBefore);
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

// A layout project with the given part ids, made by the page's own engine.
function projectWithIds(ids) {
  const rect = (x) => ({ type: 'POLYLINE', layer: 'CUT', closed: true,
    points: [{ x, y: 10 }, { x: x + 100, y: 10 }, { x: x + 100, y: 60 }, { x, y: 60 }] });
  const layout = new __modules.SheetManufacturing.NestingLayout({ width: 1500, height: 3000 });
  ids.forEach((id, i) => layout.edit('nesting.addEntities', { entities: [rect(10 + 150 * i)], id }));
  const text = layout.serialize();
  layout.free();
  return text;
}

async function chooseProject(page, text, name) {
  await page.evaluate(({ body, file }) => {
    const input = document.querySelector('[data-project-file]');
    const dt = new DataTransfer();
    const bytes = typeof body === 'number' || Array.isArray(body) ? new Uint8Array(body) : null;
    dt.items.add(new File([bytes || body], file));
    input.files = dt.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, { body: text, file: name });
}

// A fresh page of t1 with the nesting panel open on its first stage.
async function openNesting(site) {
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await prepare(page);
  await toResult(page);
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  return { page, errors };
}

test('file-borne ids stay text; oversized projects and invalid settings change nothing', async (t) => {
  const { page, errors } = await openNesting(await startSite(t));
  const hostile = '"><img src=x onerror="window.__xss=1">';
  const text = await page.evaluate(projectWithIds, [hostile, 'exx']);
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  await chooseProject(page, text, 'p.json');
  await page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true);
  // the import's busy line ends once the page has taken the layout in
  await idle(page);
  const steps = await historyLength(page);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.dlgov img').length), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.match(await page.textContent('[data-nest-status]'), /板上 2 件/);
  // the part named like the panel's close button is just a part
  await page.evaluate(() => document.querySelector('[data-nest="layer-tools"]').click());
  await page.evaluate(() => document.querySelector('.nest-back').click());
  const exx = await page.locator('.nest-preview [data-part-index="1"]').boundingBox();
  await page.mouse.click(exx.x + exx.width / 2, exx.y + 1);
  assert.ok(await page.$('#exov'));

  // 65 MB is refused before it is read; the layout stays
  const before = await layoutText(page);
  await page.evaluate(() => document.querySelector('[data-nest="layer-tools"]').click());
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  await chooseProject(page, 65 * 1024 * 1024, 'big.json');
  await page.waitForFunction(() => !document.querySelector('[data-nest-alert]').hidden);
  assert.equal(await page.textContent('[data-nest-alert]'), '排版工程文件超过 64 MB，无法导入');
  assert.equal(await layoutText(page), before);
  assert.equal(await historyLength(page), steps);

  // the file's bytes go to the engine as they are: a byte-order mark or a
  // byte that is no UTF-8 is refused as the command line refuses it
  for (const [bytes, sentence] of [
    [Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(text)]), '排版工程不是有效JSON'],
    [Buffer.concat([Buffer.from(text.slice(0, 20)), Buffer.from([0xff]), Buffer.from(text.slice(20))]),
      '排版工程文件不是有效的 UTF-8 文本，无法导入'],
  ]) {
    await page.evaluate(() => { document.querySelector('[data-nest-alert]').hidden = true; });
    await chooseProject(page, [...bytes], 'p.json');
    await page.waitForFunction(() => !document.querySelector('[data-nest-alert]').hidden);
    assert.equal(await page.textContent('[data-nest-alert]'), sentence);
    assert.equal(await layoutText(page), before);
    assert.equal(await historyLength(page), steps);
  }

  // an empty thickness is refused with the configuration's sentence; nothing is stored
  const stored = await page.evaluate(() => JSON.stringify([__modules.NEST_SESSION.layout.machine, __modules.S.machine]));
  await page.evaluate(() => {
    const f = document.querySelector('#nest-thickness');
    f.value = '';
    f.dispatchEvent(new Event('change', { bubbles: true }));
  });
  assert.equal(await page.textContent('[data-nest-alert]'), '板厚必须大于零');
  assert.equal(await page.evaluate(() => JSON.stringify([__modules.NEST_SESSION.layout.machine, __modules.S.machine])), stored);
  assert.equal(await historyLength(page), steps);
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

// A layout project of the given parts, each a list of entities, made by the page's own engine.
function projectOfParts(parts) {
  const layout = new __modules.SheetManufacturing.NestingLayout({ width: 1500, height: 3000 });
  parts.forEach(([id, entities]) => layout.edit('nesting.addEntities', { entities, id }));
  const text = layout.serialize();
  layout.free();
  return text;
}

const outline = (x, y, layer, open) => ({ type: 'POLYLINE', layer, closed: !open,
  points: [{ x, y }, { x: x + 100, y }, { x: x + 100, y: y + 50 }, { x, y: y + 50 }].concat(open ? [{ x, y: y + 0.5 }] : []) });

async function openWithProject(site, parts) {
  const { page, errors } = await openNesting(site);
  const text = await page.evaluate(projectOfParts, parts);
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  await chooseProject(page, text, 'p.json');
  await page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true);
  // the import's busy line ends once the page has taken the layout in
  await idle(page);
  await page.evaluate(() => {
    const f = document.querySelector('#nest-kerf');
    f.value = '0';
    f.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await idle(page);
  return { page, errors };
}

const programClicked = (page) => page.evaluate(() => document.querySelector('[data-nest="txt"]').click());

test('a device program refused for a fixable fault is optimised once as one undo step; a second refusal names both', async (t) => {
  const site = await startSite(t);
  // A and B share an edge (a duplicate cut until common-edge cutting is on); C is drawn open, its ends 0.5 mm apart
  let { page, errors } = await openWithProject(site, [
    ['A', [outline(10, 10, 'CUT')]], ['B', [outline(110, 10, 'CUT')]], ['C', [outline(300, 10, 'CUT', true)]]]);
  const before = await layoutText(page);
  const steps = await historyLength(page);
  await page.evaluate(() => { window.__answers.push('/tmp/a.txt'); });
  await programClicked(page);
  const program = await saved(page, 1);
  await waitToast(page, /^已自动优化排版/);
  assert.ok(await page.evaluate(() => window.__toasts.some((x) => x.text === '已自动优化排版（共边一刀、封闭开轮廓 1 处、清理碎线）后生成设备程序')),
    JSON.stringify(await page.evaluate(() => window.__toasts.map((x) => x.text))));
  const run = rs274(program.text);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(await historyLength(page), steps + 1);
  assert.equal(await page.evaluate(() => __modules.NEST_SESSION.layout.commonEdge), true);
  // one undo takes the whole optimisation back
  await page.evaluate(() => document.querySelector('[data-nest="undo"]').click());
  await page.waitForFunction((n) => __modules.NEST_SESSION.history.length === n, steps);
  assert.equal(await layoutText(page), before);
  assert.deepEqual(errors, []);

  // a segment shorter than the machine's resolution is no fault the optimisation mends without common edges:
  // the retry fails too, the contour it closed opens again, and both refusals are named
  const speck = { type: 'LINE', layer: 'CUT', points: [{ x: 320, y: 20 }, { x: 320.0004, y: 20 }] };
  ({ page, errors } = await openWithProject(await startSite(t), [
    ['C', [outline(10, 10, 'CUT', true)]], ['E', [outline(300, 10, 'CUT'), speck]]]));
  const untouched = await layoutText(page);
  const stepsBefore = await historyLength(page);
  await programClicked(page);
  const speckRefused = '切割线段小于设备坐标精度0.001mm，无法安全输出';
  await assert.rejects(saved(page, 1), { message: '设备程序无法生成：' + speckRefused + '；自动优化后仍失败：' + speckRefused });
  assert.equal(await layoutText(page), untouched);
  assert.equal(await historyLength(page), stepsBefore);
  assert.equal(await page.evaluate(() => window.__saves.length), 0);
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

test('the panel fits 1300 × 900 and 390 × 844: preview heights, no horizontal scroll, Next in view', async (t) => {
  const site = await startSite(t);
  const shots = process.env.NEST_SHOTS || null;
  for (const [width, height] of [[1300, 900], [390, 844]]) {
    const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true,
      beforeGoto: (p) => p.setViewportSize({ width, height }) });
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    await toResult(page);
    await page.click('#nestbtn');
    // the second size finds the first one's draft
    if (width === 390) await page.click('[data-start="new"]');
    await page.waitForSelector('[data-nestlayer="material"]');
    await idle(page);
    const small = await page.evaluate(() => document.querySelector('[data-nest-preview]').getBoundingClientRect().height);
    assert.ok(Math.abs(small - Math.min(0.14 * height, 110)) < 1.5, 'material preview ' + small);
    const next = await page.locator('[data-next]').boundingBox();
    assert.ok(next.y + next.height <= height + 0.5, 'Next bar in view');
    if (shots) await page.screenshot({ path: path.join(shots, `material-${width}.png`) });
    await page.click('[data-next]');
    await page.waitForSelector('[data-nestlayer="main"]');
    await idle(page);
    const tall = await page.evaluate(() => document.querySelector('[data-nest-preview]').getBoundingClientRect().height);
    assert.ok(Math.abs(tall - Math.min(0.25 * height, 210)) < 1.5, 'main preview ' + tall);
    const scroll = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth,
      document.querySelector('.vpb').scrollWidth, document.querySelector('.vpb').clientWidth]);
    assert.ok(scroll[0] <= scroll[1] && scroll[2] <= scroll[3], 'no horizontal scroll ' + scroll);
    if (shots) await page.screenshot({ path: path.join(shots, `main-${width}.png`) });
    await page.click('[data-nest="fullscreen"]');
    await page.waitForSelector('.nestfs');
    if (shots) await page.screenshot({ path: path.join(shots, `fullscreen-${width}.png`) });
    assert.deepEqual(errors, []);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  }
});

// Random set ids differ between runs; everything else must not.
const withoutUuids = (text) => {
  const seen = new Map();
  return text.replace(/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/g, (u) => {
    if (!seen.has(u)) seen.set(u, 'id' + seen.size);
    return seen.get(u);
  });
};

async function runAction(page, action) {
  await pressNestAction(page, action);
  await page.waitForFunction(() => !document.querySelector('.dlgov[data-busy]') && __modules.NEST_SESSION.saveState === 'saved');
}

test('the worker and the page thread give the same layouts', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  // What the worker itself answers: the page would quietly take over from a
  // worker that cannot load its modules.
  // And the lanes each worker was given of an automatic nesting.
  await page.evaluate(() => {
    const Native = window.Worker;
    window.__workerAnswers = [];
    window.__autoLanes = [];
    window.Worker = class extends Native {
      constructor(...args) {
        super(...args);
        this.addEventListener('message', (e) => {
          if (e.data && 'ok' in e.data) window.__workerAnswers.push(e.data.ok ? 'ok' : e.data.message);
        });
      }

      postMessage(m, ...rest) {
        if (m && m.type === 'auto') window.__autoLanes.push((m.args.options || {}).lanes || null);
        return super.postMessage(m, ...rest);
      }
    };
  });
  const results = [];
  for (const onPage of [false, true]) {
    await page.evaluate((flag) => { window.__nestOnPage = flag; }, onPage);
    await toResult(page);
    await page.click('#nestbtn');
    if (onPage) await page.click('[data-start="continue"]');
    await page.waitForSelector('[data-nestlayer]');
    await idle(page);
    const start = await layoutText(page);
    const steps = await historyLength(page);
    await runAction(page, 'auto');
    const auto = await layoutText(page);
    // what the preview shows of the result: checks the worker made, or the page
    await page.evaluate(() => document.querySelector('[data-split-block]').dispatchEvent(new Event('toggle')));
    const shown = await page.evaluate(() => ['[data-nest-status]', '[data-cut-order]', '.nest-kerf', '.nest-order']
      .map((s) => (document.querySelector(s) ? document.querySelector(s).innerHTML : null)));
    await runAction(page, 'add-current');
    const added = await layoutText(page);
    assert.equal(await historyLength(page), steps + 2);
    await runAction(page, 'undo');
    await runAction(page, 'undo');
    assert.equal(await layoutText(page), start);
    results.push({ auto, added, shown });
    await page.click('#exx');
  }
  const answers = await page.evaluate(() => window.__workerAnswers);
  assert.ok(answers.length >= 2 && answers.every((a) => a === 'ok'), JSON.stringify(answers));
  // The nesting went to one worker per core, each with its share of the lanes, all of them once.
  const { lanes, cores } = await page.evaluate(() => ({ lanes: window.__autoLanes, cores: navigator.hardwareConcurrency }));
  const all = lanes.flat().sort((a, b) => a - b);
  assert.deepEqual(all, all.map((_, k) => k), JSON.stringify(lanes));
  assert.equal(lanes.length, Math.min(all.length, cores, 8), JSON.stringify(lanes));
  assert.ok(lanes.length > 1 || cores === 1, 'several workers ran the lanes');
  assert.equal(results[0].auto, results[1].auto);
  assert.deepEqual(results[0].shown, results[1].shown);
  assert.match(results[0].shown[1], /<li>1 · /);
  assert.equal(withoutUuids(results[0].added), withoutUuids(results[1].added));
  assert.notEqual(results[0].auto, results[0].added);
  assert.deepEqual(errors, []);
});

test('"auto" on 200 parts shows the busy line with a rising count; stop leaves layout, undo steps and draft as they were', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await toResult(page);
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  await chooseProject(page, await standInJob(page, 200), 'p.json');
  await page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true && __modules.NEST_SESSION.saveState === 'saved');
  // the import's busy line ends once the page has taken the layout in
  await idle(page);
  const draft = () => page.evaluate(() => __modules.OVManufacturingStore.create(localStorage).readDraft('current-project').data);
  const before = { layout: await layoutText(page), steps: await historyLength(page), draft: await draft() };
  const total = await page.evaluate(() => __modules.NEST_SESSION.layout.parts.length + __modules.NEST_SESSION.layout.tray.length);
  await pressNestAction(page, 'auto', '[data-stage="import"]', { keep: true });
  await page.waitForSelector('[data-nest-busy]:not([hidden])');
  assert.match(await page.textContent('[data-busy-text]'), new RegExp('^自动排版 · 已放 \\S+ / ' + total + ' 件 · \\d+ 秒$'));
  // The count is the engine's, as it places parts: it rises while the line shows.
  const placedNow = () => page.evaluate(() => {
    const m = /已放 (\d+) \//.exec(document.querySelector('[data-busy-text]').textContent);
    return m ? Number(m[1]) : null;
  });
  await page.waitForFunction(() => /已放 [1-9]\d* \//.test(document.querySelector('[data-busy-text]').textContent), null, { timeout: 60000 });
  const first = await placedNow();
  await page.waitForFunction((n) => {
    const m = /已放 (\d+) \//.exec(document.querySelector('[data-busy-text]').textContent);
    return m && Number(m[1]) > n;
  }, first, { timeout: 60000 });
  assert.ok((await placedNow()) <= total);
  // layout changes are off meanwhile
  await page.evaluate(() => document.querySelector('[data-nest="undo"]').click());
  await page.click('[data-busy-stop]');
  await idle(page);
  assert.equal(await layoutText(page), before.layout);
  assert.equal(await historyLength(page), before.steps);
  assert.equal(await draft(), before.draft);
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);

  // run to the end, then reload the moment the busy line goes: the draft is there
  await page.evaluate(() => document.querySelector('[data-stage="import"] [data-nest="auto"]').click());
  await page.waitForSelector('[data-nest-busy]:not([hidden])');
  await idle(page);
  const nested = await layoutText(page);
  assert.notEqual(nested, before.layout);
  await page.reload();
  await continueDraft(page);
  assert.equal(await layoutText(page), nested);
  // Past the first few hundred, the preview's cut-path numbers follow the
  // drawing a frame at a time: in the end there is one for each row of the
  // cut order, in order.
  await page.waitForFunction(() => {
    const rows = document.querySelectorAll('[data-cut-order] li').length;
    return rows > 400 && document.querySelectorAll('[data-nest-preview] .nest-order text').length === rows;
  }, null, { timeout: 60000 });
  await page.waitForTimeout(500);
  const numbers = await page.evaluate(() => [...document.querySelectorAll('[data-nest-preview] .nest-order text')].map((t) => Number(t.textContent)));
  assert.deepEqual(numbers, numbers.map((_, i) => i + 1));
  // the later numbers are drawn apart from the drawing but in its very frame on screen
  const frames = await page.evaluate(() => [...document.querySelectorAll('[data-nest-preview] .nest-order')]
    .map((g) => { const m = g.getScreenCTM(); return [m.a, m.b, m.c, m.d, m.e, m.f].map((v) => v.toFixed(3)).join(' '); }));
  assert.ok(frames.length > 1);
  assert.equal(new Set(frames).size, 1);
  assert.deepEqual(errors, []);
});

test('a worker that cannot load leaves the work to the page', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true,
    beforeGoto: (p) => p.route('**/workspace/nesting-worker.js', (route) => route.fulfill({ status: 404, body: '' })) });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await toResult(page);
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  assert.equal(await page.evaluate(() => __modules.NEST_SESSION.layout.parts.length + __modules.NEST_SESSION.layout.tray.length), 1);
  await page.click('[data-next]');
  await page.waitForSelector('[data-nestlayer="main"]');
  assert.equal(await page.evaluate(() => __modules.NEST_SESSION.autoRan), true);
  assert.equal(await page.isHidden('[data-nest-alert]'), true);
  assert.deepEqual(errors, []);
});

const rectangle = (x, y, w, h) => ({ type: 'POLYLINE', layer: 'CUT', closed: true,
  points: [{ x, y }, { x: x + w, y }, { x: x + w, y: y + h }, { x, y: y + h }] });

// Sets the sheet through its fields, as a user types them.
async function setSheet(page, width, length) {
  await page.evaluate(([w, h]) => {
    document.querySelector('#nest-width').value = String(w);
    const f = document.querySelector('#nest-length');
    f.value = String(h);
    f.dispatchEvent(new Event('change', { bubbles: true }));
  }, [width, length]);
  await idle(page);
}

const partIds = (page) => page.evaluate(() => {
  const l = __modules.NEST_SESSION.layout;
  return { sheet: l.parts.map((p) => p.id), tray: l.tray.map((p) => p.id) };
});

// Adds the library row's sets; answers the toast and the ids that are new.
async function addFromLibrary(page, row) {
  const before = await partIds(page);
  const known = new Set(before.sheet.concat(before.tray));
  const shown = await page.evaluate(() => window.__toasts.length);
  await page.click('[data-wg-add="' + row + '"]');
  await page.waitForFunction((n) => window.__toasts.slice(n).some((x) => x.text.startsWith('已添加 ')), shown, { timeout: 60000 });
  await idle(page);
  const after = await partIds(page);
  const toast = (await page.evaluate(() => window.__toasts)).slice(shown).find((x) => x.text.startsWith('已添加 ')).text;
  return { before, after, toast, added: after.sheet.concat(after.tray).filter((id) => !known.has(id)) };
}

const selectedPart = (page) => page.evaluate(() => {
  const g = document.querySelector('.nest-preview g.nest-sel[data-part-index]');
  return g ? __modules.NEST_SESSION.layout.parts[Number(g.getAttribute('data-part-index'))].id : null;
});

test('the workgroup library: an add counts its own pieces left waiting and selects the last one added; a removal keeps what changed while it asked', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await prepare(page);
  await addToGroup(page, { name: '订单C' }, 1);
  await page.goto(site.base + '/index.html?screen=s1');
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await prepare(page);
  await addToGroup(page, { label: '订单C' }, 1);
  await toResult(page);
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  // "big" fits no sheet here; it waits in the tray with "mid" to begin with
  const text = await page.evaluate(projectOfParts, [['mid', [rectangle(0, 0, 900, 900)]], ['big', [rectangle(0, 0, 12000, 12000)]]]);
  await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
  await chooseProject(page, text, 'p.json');
  await page.waitForFunction(() => __modules.NEST_SESSION.projectImported === true);
  await idle(page);
  await page.evaluate(() => document.querySelector('[data-nest="layer-tools"]').click());
  await page.evaluate(() => document.querySelector('.nest-back').click());
  await setSheet(page, 100, 100);
  await pressNestAction(page, 'auto');
  await idle(page);
  await setSheet(page, 1000, 1000);
  await page.selectOption('[data-wg-choose]', { label: '订单C · 2 种' });

  // the add's nesting puts "mid" on the 1 m sheet and leaves the new piece (2050 mm long) waiting
  const first = await addFromLibrary(page, 0);
  assert.deepEqual(first.before.tray.sort(), ['big', 'mid']);
  assert.ok(first.after.sheet.includes('mid'), JSON.stringify(first.after));
  const waitingNew = first.added.filter((id) => first.after.tray.includes(id)).length;
  assert.ok(waitingNew > 0 && first.added.length > 0);
  assert.match(first.toast, new RegExp('^已添加 1 套「.+」，共 ' + first.added.length + ' 片；' + waitingNew + ' 片放不下，留在待放组件中$'));

  // on a 9 × 6 m sheet the new pieces (8.5 × 2.6 m each) go on it, "big" still waits: the last new piece is selected
  await setSheet(page, 9000, 6000);
  const second = await addFromLibrary(page, 1);
  const last = second.added[second.added.length - 1];
  assert.ok(second.after.sheet.includes(last) && second.after.tray.includes('big'), JSON.stringify(second));
  assert.equal(await selectedPart(page), last);

  // removing asks first; the list is read after the answer, so a change made meanwhile stays
  await page.click('[data-wg-remove="0"]');
  await page.waitForSelector('.nestask');
  await page.evaluate(async () => {
    const { manufacturingStore } = await import('./workspace/nesting-workgroups.js');
    const list = manufacturingStore.readWorkgroups();
    list[0].name = '订单C（改）';
    await manufacturingStore.writeWorkgroups(list);
  });
  const kept = await page.evaluate(async () => (await import('./workspace/nesting-workgroups.js')).manufacturingStore.readWorkgroups()[0].items[1].label);
  await page.click('.nestask [data-ask="ok"]');
  await page.waitForFunction(() => __modules.NEST_SESSION && document.querySelectorAll('[data-wg-remove]').length === 1);
  const stored = await page.evaluate(async () => (await import('./workspace/nesting-workgroups.js')).manufacturingStore.readWorkgroups());
  assert.deepEqual(stored.map((g) => [g.name, g.items.map((it) => it.label)]), [['订单C（改）', [kept]]]);
  assert.deepEqual(errors, []);
});

test('a damaged stored workgroup list is said when the add panel would open, and the panel stays shut', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  // planted once storage has loaded, so the reload is the first to read it
  await page.waitForFunction(() => window.OVStorage && window.OVStorage.manufacturingStatus().ready);
  await page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('orvane-sheetmetal');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('meta', 'readwrite');
      tx.objectStore('meta').put({ id: 'manufacturing_workgroups_current', schemaVersion: 1, raw: '[{"id":', updatedAt: 1 });
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onabort = () => { db.close(); reject(tx.error); };
    };
  }));
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await prepare(page);
  await toResult(page);
  await page.click('#workgroupbtn');
  await waitToast(page, /^工作组数据损坏/);
  const toasts = await page.evaluate(() => window.__toasts.map((x) => [x.text, x.err]));
  assert.deepEqual(toasts, [['工作组数据损坏，已另存备份，未覆盖：工作组数据损坏', true]]);
  assert.equal(await page.$('[data-wg-save]'), null);
  assert.deepEqual(errors, []);
});

test('a stored workgroup the engine cannot read shows the library\'s message and the panel still renders', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=t1', csp: true });
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  await prepare(page);
  // storage's own checks take it; its snapshot lacks what the engine needs to count sets
  await page.waitForFunction(() => window.OVStorage && window.OVStorage.manufacturingStatus().ready);
  await page.evaluate(async () => {
    const { manufacturingStore } = await import('./workspace/nesting-workgroups.js');
    const snapshot = { schemaVersion: 2, id: 'w1', kind: 'declared-pieces', pieces: [{ id: 'p', dxf: 'x', perComponent: 1 }] };
    await manufacturingStore.writeWorkgroups([{ id: 'g1', name: '旧组', items: [{ id: 'w1', label: '旧件', snapshot }] }]);
    manufacturingStore.writeSelectedGroup('g1');
  });
  await toResult(page);
  await page.click('#nestbtn');
  await page.waitForSelector('[data-nestlayer="material"]');
  await idle(page);
  await page.click('[data-next]');
  await page.waitForSelector('[data-nestlayer="main"]');
  await idle(page);
  await page.waitForFunction(() => !document.querySelector('[data-nest-alert]').hidden);
  assert.equal(await page.textContent('[data-nest-alert]'), '构件快照身份不完整');
  assert.match(await page.textContent('[data-nest-status]'), /^板上 \d+ 件/);
  assert.deepEqual(errors, []);
});
