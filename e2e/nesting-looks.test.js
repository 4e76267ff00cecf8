// The nesting workspace as a desktop user meets it with a mouse, in Chromium
// under the shell's policy: the editor and the trial run zoom with the wheel
// about the pointer; disabled buttons look disabled; the start choice and the
// workgroup sheet have the page's buttons; toasts leave the bars of buttons
// free; the panel draws no scrollbar over the editor; the tray says which
// parts the sheet cannot take. Screenshots at 1300 × 900 and 390 × 844 are
// kept in SM_SHOTS when it names a folder.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startSite, pressNestAction } = require('./page-helpers.js');
const { installToastWatcher } = require('./documents-stand-ins.js');
const { idle, session, panelWithRectangles, openNestingPanel, toStage } = require('./nesting-three-parts.js');

const SIZES = [[1300, 900], [390, 844]];

async function shot(page, name) {
  if (!process.env.SM_SHOTS) return;
  const { width, height } = page.viewportSize();
  await page.screenshot({ path: path.join(process.env.SM_SHOTS, name + '-' + width + 'x' + height + '.png') });
}

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const scale = (page) => page.evaluate(() => document.querySelector('.nestfs [data-fs-mm]').getScreenCTM().a);
const sheetUnder = (page, p) => page.evaluate((q) => {
  const s = new DOMPoint(q.x, q.y).matrixTransform(document.querySelector('.nestfs [data-fs-mm]').getScreenCTM().inverse());
  return { x: s.x, y: s.y };
}, p);
const boxOf = (page, sel) => page.locator(sel).first().boundingBox();
const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// A two-line toast, through the page's own toast.
const showToast = (page) => page.evaluate(async () => {
  const { toast } = await import('./calculator/main-feedback.js');
  toast('已排 3 件，利用率 0.3%；放不下 2 件，已留在下方待放组件中。请调整板材或板上位置后，在下方重新放入。');
});

async function openEditor(page) {
  await toStage(page, 'main');
  await pressNestAction(page, 'fullscreen', '.nest-stages');
  await page.waitForSelector('.nestfs');
}

// Wheel steps over a point of the drawing keep the sheet point under it, and the scale stops at 0.05 and 30 px/mm.
async function checkWheel(page, at, when) {
  await page.mouse.move(at.x, at.y);
  const before = await sheetUnder(page, at);
  const k0 = await scale(page);
  await page.mouse.wheel(0, -240);
  await frames(page);
  const k1 = await scale(page);
  assert.ok(k1 > k0 * 1.2, when + ': zoomed in ' + k0 + ' → ' + k1);
  const after = await sheetUnder(page, at);
  assert.ok(Math.hypot(after.x - before.x, after.y - before.y) * k1 < 0.5, when + ': the point under the pointer stays');
  for (let i = 0; i < 40; i++) await page.mouse.wheel(0, -1000);
  await frames(page);
  assert.ok(Math.abs((await scale(page)) - 30) < 1e-6, when + ': at most 30 px/mm');
  for (let i = 0; i < 60; i++) await page.mouse.wheel(0, 1000);
  await frames(page);
  assert.ok(Math.abs((await scale(page)) - 0.05) < 1e-6, when + ': at least 0.05 px/mm ' + (await scale(page)));
}

test('the editor and the trial run zoom with the wheel about the pointer, within 0.05 and 30 px/mm', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await panelWithRectangles(site, undefined, { beforeGoto: (p) => p.setViewportSize({ width: 1300, height: 900 }) });
  await openEditor(page);
  const canvas = await boxOf(page, '.nestfs .fs-canvas');
  const at = { x: canvas.x + canvas.width * 0.3, y: canvas.y + canvas.height * 0.4 };
  await checkWheel(page, at, 'editor');
  // outside the drawing the wheel does not zoom
  const k = await scale(page);
  const tools = await boxOf(page, '.nestfs .fs-tools');
  await page.mouse.move(tools.x + 5, tools.y + 5);
  await page.mouse.wheel(0, -240);
  await frames(page);
  assert.equal(await scale(page), k);

  await page.click('.nestfs [data-fs="fit"]');
  await page.click('.nestfs [data-fs="trial"]');
  await page.waitForSelector('.nestfs [data-trial-overlay="live"]');
  const drawing = await boxOf(page, '.nestfs .fs-canvas');
  const mid = { x: drawing.x + drawing.width / 2, y: drawing.y + drawing.height / 2 };
  await page.mouse.move(mid.x, mid.y);
  await page.mouse.wheel(0, -240);
  await frames(page);
  const kt = await scale(page);
  // the marks sized in screen pixels follow the zoom
  const tagSize = await page.evaluate(() => Number(document.querySelector('.nestfs .trial-origin text').getAttribute('font-size')));
  assert.ok(Math.abs(tagSize * kt - 11) < 1e-4, 'the origin tag stays 11 px: ' + tagSize * kt);
  await checkWheel(page, mid, 'trial run');
  assert.equal(await page.locator('.nestfs [data-trial-overlay="live"]').count(), 1);
  assert.deepEqual(errors, []);
});

test('looks at 1300 × 900 and 390 × 844: disabled buttons, page buttons, toasts clear of bars, no scrollbar over the editor, oversize tray parts', async (t) => {
  const site = await startSite(t);
  for (const [width, height] of SIZES) {
    // C lies off the sheet and fits; D (1600 × 3100) fits no way: both go to the tray
    const rects = [['A', 10, 200, 100, 50], ['B', 210, 200, 100, 50], ['C', 2000, 10, 100, 50], ['D', 10, 400, 1600, 3100]];
    const { page, errors } = await panelWithRectangles(site, rects, { beforeGoto: (p) => p.setViewportSize({ width, height }) });
    const when = width + '×' + height;
    assert.deepEqual(await session(page, (s) => s.layout.tray.map((p) => p.id)).then((ids) => ids.sort()), ['C', 'D'], when);
    await toStage(page, 'main');
    await page.click('[data-stage="main"] details.nest-block:has([data-cut-order]) summary');
    await page.waitForFunction(() => document.querySelectorAll('[data-cut-order] [data-order-move]').length === 4);

    // the tray says which part the sheet cannot take
    const notes = await page.evaluate(() => [...document.querySelectorAll('[data-tray-list] li')].map((li) => [li.querySelector('small').textContent,
      li.querySelector('[data-tray-oversize]') ? li.querySelector('[data-tray-oversize]').textContent : '']));
    assert.deepEqual(notes.sort(), [['C', ''], ['D', '比板材 1500×3000 大，放不下：请换大板或拆分']], when);

    // disabled buttons look disabled, enabled ones do not
    const looks = await page.evaluate(() => {
      const opacity = (el) => Number(getComputedStyle(el).opacity);
      const moves = [...document.querySelectorAll('[data-cut-order] [data-order-move]')];
      return { disabled: moves.filter((b) => b.disabled).map(opacity), enabled: moves.filter((b) => !b.disabled).map(opacity) };
    });
    assert.equal(looks.disabled.length, 2, when);
    for (const o of looks.disabled) assert.ok(o <= 0.6, when + ': disabled opacity ' + o);
    for (const o of looks.enabled) assert.equal(o, 1, when);
    await page.locator('[data-cut-order]').scrollIntoViewIfNeeded();
    await shot(page, 'cut-order');

    // a toast leaves the sticky Next bar free
    await showToast(page);
    assert.ok(await page.isVisible('[data-next-bar]'), when);
    assert.ok(!overlaps(await boxOf(page, '.toast'), await boxOf(page, '[data-next-bar]')), when + ': toast over the Next bar');
    await shot(page, 'panel-toast');

    // the editor: no panel scrollbar over it, its disabled tools look so, toasts clear of its tools and the trial panel
    const scroller = await page.evaluate(() => {
      const vpb = document.querySelector('.dlgov[data-kind="nesting"] .vpb') || document.querySelector('.dlgov .vpb');
      vpb.scrollTop = 120;
      return vpb.scrollTop;
    });
    await pressNestAction(page, 'fullscreen', '.nest-stages');
    await page.waitForSelector('.nestfs');
    await page.evaluate(() => document.querySelector('.toast') && document.querySelector('.toast').remove());
    // headless Chromium draws no scrollbar of its own to measure: the panel must not be a live scroller then
    const bar = await page.evaluate(() => {
      const vpb = document.querySelector('.dlgov .vpb');
      return { overflow: getComputedStyle(vpb).overflowY, scrollable: vpb.scrollHeight > vpb.clientHeight };
    });
    assert.ok(bar.scrollable, when + ': the panel scrolls, else the check proves nothing');
    assert.equal(bar.overflow, 'hidden', when + ': the panel keeps a scrollbar under the editor');
    await showToast(page);
    assert.ok(!overlaps(await boxOf(page, '.toast'), await boxOf(page, '.nestfs .fs-tools')), when + ': toast over the editor tools');
    await shot(page, 'editor-toast');
    await page.click('.nestfs [data-fs="trial"]');
    await page.waitForSelector('.nestfs [data-fs-trial]:not([hidden]) [data-trial-set="rapid"]');
    await page.fill('[data-trial-set="rapid"]', '0');
    await page.dispatchEvent('[data-trial-set="rapid"]', 'change');
    await page.waitForFunction(() => /空程速度/.test((document.querySelector('.toast') || {}).textContent || ''));
    assert.ok(!overlaps(await boxOf(page, '.toast'), await boxOf(page, '.nestfs [data-fs-trial]')), when + ': toast over the trial panel');
    await shot(page, 'trial-toast');
    await page.click('.nestfs [data-trial="leave"]');
    await page.click('.nestfs [data-fs="back"]');
    await page.waitForSelector('.nestfs', { state: 'detached' });
    // still scrolled down (scroll anchoring may move it with the alert line the refusal wrote)
    assert.ok(await page.evaluate(() => document.querySelector('.dlgov .vpb').scrollTop) > scroller / 2, when + ': the panel keeps its place');
    assert.deepEqual(errors, [], when);
  }
});

test('the start choice and the workgroup sheet carry the page\'s buttons', async (t) => {
  const site = await startSite(t);
  for (const [width, height] of SIZES) {
    const { page } = await panelWithRectangles(site, undefined, { beforeGoto: (p) => p.setViewportSize({ width, height }) });
    const when = width + '×' + height;
    await page.waitForFunction(() => __modules.NEST_SESSION.saveState === 'saved');
    await page.reload();
    await page.evaluate(installToastWatcher);
    await openNestingPanel(page);
    await page.waitForSelector('[data-start="continue"]');
    await shot(page, 'start-choice');
    // The page's own primary button, as the component page shows it.
    const style = (sel) => page.evaluate((s) => {
      const c = getComputedStyle(document.querySelector(s));
      return { background: c.backgroundColor, radius: c.borderTopLeftRadius, height: parseFloat(c.minHeight), weight: c.fontWeight,
        width: document.querySelector(s).getBoundingClientRect().width };
    }, sel);
    const primary = await page.evaluate(() => {
      const probe = document.createElement('button');
      probe.className = 'vbtn';
      document.body.appendChild(probe);
      const c = getComputedStyle(probe);
      const s = { background: c.backgroundColor, radius: c.borderTopLeftRadius, height: parseFloat(c.minHeight), weight: c.fontWeight };
      probe.remove();
      return s;
    });
    const panelWidth = (await boxOf(page, '.dlgov .vpb')).width;
    for (const sel of ['[data-start="continue"]', '[data-start="new"]']) {
      const s = await style(sel);
      assert.equal(s.radius, primary.radius, when + sel);
      assert.ok(s.height >= primary.height, when + sel);
      assert.equal(s.weight, primary.weight, when + sel);
      assert.ok(s.width > panelWidth * 0.6, when + sel + ': a whole-width choice');
    }
    assert.equal((await style('[data-start="continue"]')).background, primary.background, when);
    await page.click('[data-start="continue"]');
    await page.waitForSelector('[data-nestlayer]');
    await idle(page);
    await page.click('.dlgov .dlgx');
    await page.waitForFunction(() => !document.querySelector('.dlgov'));
    await page.click('#workgroupbtn');
    await page.waitForSelector('[data-wg-save]');
    await shot(page, 'workgroup-sheet');
    const save = await style('[data-wg-save]');
    assert.deepEqual([save.background, save.radius, save.weight], [primary.background, primary.radius, primary.weight], when);
  }
});
