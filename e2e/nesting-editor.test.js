// The fullscreen layout editor and its trial run as a new user meets them on
// a touch screen, in Chromium under the shell's policy: fingers by CDP touch
// events, the layout read back by ezdxf, the program by LinuxCNC's rs274.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startSite, openPage } = require('./page-helpers.js');
const { rs274 } = require('../app/tests/helpers/machine-rs274.js');
const { THREE, panelWithRectangles, waitToast } = require('./nesting-three-parts.js');

const PYTHON = '/usr/bin/python3';
const DXF_CHECK = path.join(__dirname, 'tools', 'layout_dxf_check.py');

const layoutText = (page) => page.evaluate(() => __modules.NEST_SESSION.layout.serialize());
const historyLength = (page) => page.evaluate(() => __modules.NEST_SESSION.history.length);
const transformOf = (page, id) => page.evaluate((i) => __modules.NEST_SESSION.layout.part(i).transform, id);

// The nesting panel of the t1 component, its layout replaced by three 100 × 50
// rectangles A, B, C side by side, 100 mm apart, 200 mm up the sheet.
const panelWithThreeParts = (site, options) => panelWithRectangles(site, THREE, options);

// Screen point of a sheet point in the editor.
const screenOf = (page, x, y) => page.evaluate(([sx, sy]) => {
  const m = document.querySelector('.nestfs [data-fs-mm]').getScreenCTM();
  const p = new DOMPoint(sx, sy).matrixTransform(m);
  return { x: p.x, y: p.y };
}, [x, y]);
const sheetOf = (page, p) => page.evaluate((q) => {
  const m = document.querySelector('.nestfs [data-fs-mm]').getScreenCTM().inverse();
  const s = new DOMPoint(q.x, q.y).matrixTransform(m);
  return { x: s.x, y: s.y };
}, p);
const scale = (page) => page.evaluate(() => document.querySelector('.nestfs [data-fs-mm]').getScreenCTM().a);

// Fingers on the touch screen: each step lists the active points by id.
async function fingers(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  const send = (type, points) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map((p) => ({ x: Math.round(p.x), y: Math.round(p.y), id: p.id, radiusX: 1, radiusY: 1, force: 1 })),
  });
  return {
    async tap(p) {
      await send('touchStart', [{ ...p, id: 1 }]);
      await send('touchEnd', []);
    },
    // One finger from a to b in steps.
    async drag(a, b, steps, during) {
      await send('touchStart', [{ ...a, id: 1 }]);
      for (let i = 1; i <= steps; i++) {
        await send('touchMove', [{ x: a.x + (b.x - a.x) * i / steps, y: a.y + (b.y - a.y) * i / steps, id: 1 }]);
      }
      // The editor follows moves once a frame: let the last one land before reading.
      if (during) {
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        await during();
      }
      await send('touchEnd', []);
    },
    // Two fingers: paths are functions of t in 0..1 giving each finger's point.
    async two(f1, f2, steps, during) {
      await send('touchStart', [{ ...f1(0), id: 1 }]);
      await send('touchStart', [{ ...f1(0), id: 1 }, { ...f2(0), id: 2 }]);
      for (let i = 1; i <= steps; i++) await send('touchMove', [{ ...f1(i / steps), id: 1 }, { ...f2(i / steps), id: 2 }]);
      if (during) await during();
      await send('touchEnd', [{ ...f1(1), id: 1 }]);
      await send('touchEnd', []);
    },
  };
}

// A double tap on the preview opens the editor.
async function openEditor(page, hand) {
  await page.locator('[data-nest-preview]').scrollIntoViewIfNeeded();
  const box = await page.locator('[data-nest-preview]').boundingBox();
  const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await hand.tap(centre);
  await hand.tap(centre);
  await page.waitForSelector('.nestfs');
}

// A's outline edge that faces left most, and A's box centre, in sheet millimetres.
const leftEdgeOf = (page, id) => page.evaluate((i) => {
  const part = __modules.NEST_SESSION.layout.placed().find((p) => p.id === i);
  const pts = part.entities[0].points;
  const b = part.bounds;
  const centre = { x: (b.minX + b.maxX) / 2, y: (b.minY + b.maxY) / 2 };
  let best = null;
  pts.forEach((a, j) => {
    const q = pts[(j + 1) % pts.length];
    const mid = { x: (a.x + q.x) / 2, y: (a.y + q.y) / 2 };
    if (!best || mid.x < best.mid.x) best = { a, b: q, mid };
  });
  return Object.assign(best, { centre });
}, id);

const hint = (page) => page.evaluate(() => {
  const h = document.querySelector('.nestfs [data-fs-hint]');
  return { text: h.textContent, bad: h.classList.contains('fs-bad') };
});
const selectedId = (page) => page.evaluate(() => {
  const g = document.querySelector('.nestfs .fs-sel');
  return g ? __modules.NEST_SESSION.layout.placed()[Number(g.getAttribute('data-fs-part'))].id : null;
});

test('the fullscreen editor by touch: tap, snap drag, refused drop, turn, pinch, mirror, split and reopen, undo, reload', async (t) => {
  const site = await startSite(t);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nest-editor-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  let { page, errors } = await panelWithThreeParts(site);
  const hand = await fingers(page);
  const steps = await historyLength(page);

  // a double tap on the preview opens the editor with the focus on "返回"
  await openEditor(page, hand);
  await page.waitForSelector('.nestfs[role="dialog"][aria-label="全屏调整排版"]');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '返回');

  // a tap on B's outline selects it and takes no undo step
  await hand.tap(await screenOf(page, 260, 250));
  assert.equal(await selectedId(page), 'B');
  assert.equal(await historyLength(page), steps);

  // B dragged to within a few pixels of the right edge snaps onto it
  const k = await scale(page);
  const from = await screenOf(page, 260, 225);
  const to = await screenOf(page, 1500 - 4 / k, 225);
  let during = null;
  await hand.drag(from, to, 8, async () => { during = await hint(page); });
  assert.ok(during.text.split(' · ').includes('贴板材右边'), during.text);
  assert.equal(during.bad, false);
  await waitToast(page, /^已移动 B$/);
  assert.equal(await historyLength(page), steps + 1);
  const moved = await layoutText(page);
  const dxf = await page.evaluate(() => __modules.OVExportFormats.generate('nesting-dxf',
    { api: __modules.SheetManufacturing, layout: __modules.NEST_SESSION.layout, config: { commonEdge: false } }).data);
  fs.writeFileSync(path.join(dir, 'layout.dxf'), dxf);
  const read = JSON.parse(execFileSync(PYTHON, [DXF_CHECK, path.join(dir, 'layout.dxf')], { encoding: 'utf8' }));
  assert.ok(Math.abs(read.box[2] - 1500) <= 1e-6, 'CUT reaches the sheet edge ' + read.box[2]);

  // A dragged onto C shows the reason in red and stays where it was
  const aBefore = await transformOf(page, 'A');
  let refused = null;
  await hand.drag(await screenOf(page, 10, 225), await screenOf(page, 430, 225), 8, async () => { refused = await hint(page); });
  assert.deepEqual(refused, { text: '与 C 重叠', bad: true });
  assert.deepEqual(await transformOf(page, 'A'), aBefore);
  assert.equal(await historyLength(page), steps + 1);

  // two fingers, one on A, turned 30° clockwise on the screen: A's angle goes to −30
  const pivotAt = await screenOf(page, 10, 225);
  const pivot = { x: Math.round(pivotAt.x), y: Math.round(pivotAt.y) };
  const around = (deg) => (u) => {
    const a = deg * u * Math.PI / 180;  // clockwise on a y-down screen
    return { x: pivot.x + 150 * Math.cos(a), y: pivot.y + 150 * Math.sin(a) };
  };
  await hand.two(() => pivot, around(30), 10);
  await waitToast(page, /^已转动 A：-30°$/);
  // whole-pixel fingers: the angle is within a fraction of a degree
  assert.ok(Math.abs((await transformOf(page, 'A')).angle + 30) < 0.5);
  assert.equal(await historyLength(page), steps + 2);
  // a turn of 0.3° changes nothing
  const turned = await layoutText(page);
  const pivot2 = await screenOf(page, 60, 225);
  await hand.two(() => pivot2, (u) => ({ x: pivot2.x + 150 * Math.cos(0.3 * u * Math.PI / 180), y: pivot2.y + 150 * Math.sin(0.3 * u * Math.PI / 180) }), 3);
  assert.equal(await layoutText(page), turned);
  assert.equal(await selectedId(page), 'A');

  // a pinch on empty sheet keeps the point under the fingers and stops at 30 and 0.05 px/mm
  const midAt = await screenOf(page, 700, 1500);
  const mid = { x: Math.round(midAt.x), y: Math.round(midAt.y) };
  const under = await sheetOf(page, mid);
  const k0 = await scale(page);
  const spread = (f) => [(u) => ({ x: mid.x - 40 * (1 + (f - 1) * u), y: mid.y }), (u) => ({ x: mid.x + 40 * (1 + (f - 1) * u), y: mid.y })];
  await hand.two(...spread(2), 6);
  assert.ok(Math.abs(await scale(page) - 2 * k0) < 1e-6 * k0);
  const still = await sheetOf(page, mid);
  assert.ok(Math.hypot(still.x - under.x, still.y - under.y) < 0.01, JSON.stringify([under, still]));
  assert.equal(await layoutText(page), turned, 'a pinch only moves the view');

  // at both zoom limits a tap 12 px off A's left edge still selects A: the wide hit stroke, not the box
  for (const limit of [30, 0.05]) {
    await page.evaluate(() => document.querySelector('.nestfs [data-fs="fit"]').click());
    const top = await page.evaluate(() => __modules.NEST_SESSION.layout.placed().find((p) => p.id === 'B').bounds);
    await hand.tap(await screenOf(page, (top.minX + top.maxX) / 2, top.maxY));
    assert.equal(await selectedId(page), 'B');
    const edge = await leftEdgeOf(page, 'A');
    const atLimit = async () => Math.abs((await scale(page)) - limit) <= 1e-6 * limit;
    for (let i = 0; i < 12 && !(await atLimit()); i++) {
      const at = await screenOf(page, edge.mid.x, edge.mid.y);
      const [near, far] = limit > 1 ? [20, 80] : [80, 20];
      await hand.two((u) => ({ x: at.x - near - (far - near) * u, y: at.y }), (u) => ({ x: at.x + near + (far - near) * u, y: at.y }), 3);
    }
    assert.ok(await atLimit(), 'zoom stops at ' + limit);
    const a = await screenOf(page, edge.a.x, edge.a.y);
    const b = await screenOf(page, edge.b.x, edge.b.y);
    const len = Math.hypot(b.x - a.x, b.y - a.y);
    // the outward normal on the screen: A's centre lies to the other side
    let n = { x: (b.y - a.y) / len, y: -(b.x - a.x) / len };
    const c = await screenOf(page, edge.centre.x, edge.centre.y);
    const m = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
    if ((c.x - m.x) * n.x + (c.y - m.y) * n.y > 0) n = { x: -n.x, y: -n.y };
    await hand.tap({ x: m.x + 12 * n.x, y: m.y + 12 * n.y });
    assert.equal(await selectedId(page), 'A', 'at ' + limit + ' px/mm');
  }
  await page.evaluate(() => document.querySelector('.nestfs [data-fs="fit"]').click());

  // mirror, then A is split in two in the tools stage along a vertical line through its middle
  await page.click('.nestfs [data-fs="mx"]');
  assert.equal((await transformOf(page, 'A')).mirrorX, true);
  await page.click('.nestfs [data-fs="back"]');
  await page.waitForFunction(() => !document.querySelector('.nestfs'));
  // the panel still shows the import stage the parts came from; its way back is the tools stage
  await page.click('.nest-back');
  await page.waitForSelector('[data-nestlayer="tools"]');
  await page.click('[data-split-block] summary');
  const a = await page.evaluate(() => __modules.NEST_SESSION.layout.placed().find((p) => p.id === 'A').bounds);
  await page.fill('#nest-splitX', String((a.minX + a.maxX) / 2));
  await page.fill('#nest-splitY', String((a.minY + a.maxY) / 2));
  await page.fill('#nest-splitAngle', '90');
  await page.click('[data-nest="split"]');
  const halves = await page.evaluate(() => __modules.NEST_SESSION.layout.placed().map((p) => p.id).sort());
  assert.deepEqual(halves, ['A-A', 'A-B', 'B', 'C']);
  assert.equal(await historyLength(page), steps + 4);

  // reopened, the editor shows and picks the two halves; three undos take back split, mirror and turn
  await page.click('.nest-back');
  await page.waitForSelector('[data-nestlayer="main"]');
  await page.click('[data-nest="fullscreen"]');
  await page.waitForSelector('.nestfs');
  const shown = await page.evaluate(() => [...document.querySelectorAll('.nestfs [data-fs-part]')]
    .map((g) => __modules.NEST_SESSION.layout.placed()[Number(g.getAttribute('data-fs-part'))].id).sort());
  assert.deepEqual(shown, halves);
  for (const id of ['A-A', 'A-B']) {
    const b = await page.evaluate((i) => __modules.NEST_SESSION.layout.placed().find((p) => p.id === i).bounds, id);
    await hand.tap(await screenOf(page, (b.minX + b.maxX) / 2, b.maxY));
    assert.equal(await selectedId(page), id);
  }
  for (let i = 0; i < 3; i++) await page.click('.nestfs [data-fs="undo"]');
  assert.equal(await layoutText(page), moved);

  // a flick lifted before the editor's next frame still lands where the pointer was last seen: C snaps onto the top edge
  // (B holds the right edge at C's height since the undos stop after the move)
  const cFrom = await screenOf(page, 460, 225);
  const cTo = await screenOf(page, 460, 3000 - 25 - 3 / (await scale(page)));
  await page.evaluate(([a, b]) => {
    const hit = document.elementFromPoint(a.x, a.y);
    const send = (el, type, p) => el.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: p.x, clientY: p.y, pointerId: 7, isPrimary: true }));
    send(hit, 'pointerdown', a);
    for (let i = 1; i <= 4; i++) send(hit, 'pointermove', { x: a.x + (b.x - a.x) * i / 4, y: a.y + (b.y - a.y) * i / 4 });
    send(hit, 'pointerup', b);
  }, [cFrom, cTo]);
  await waitToast(page, /^已移动 C$/);
  const c = await page.evaluate(() => __modules.NEST_SESSION.layout.placed().find((p) => p.id === 'C').bounds);
  assert.ok(Math.abs(c.maxY - 3000) <= 1e-6, 'C reaches the sheet edge ' + c.maxY);

  // back to the panel; the reload continues the same layout
  await page.click('.nestfs [data-fs="r90"]');
  const kept = await layoutText(page);
  await page.click('.nestfs [data-fs="back"]');
  await page.waitForFunction(() => !document.querySelector('.nestfs') && __modules.NEST_SESSION.saveState === 'saved');
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  ({ page, errors } = await openPage(site, { query: '?screen=t1', csp: true }));
  await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
  for (let i = 0; i < 8 && !(await page.isVisible('#nestbtn')); i++) await page.click('[data-flow="next"]');
  await page.click('#nestbtn');
  await page.click('[data-start="continue"]');
  await page.waitForSelector('[data-nestlayer]');
  assert.equal(await layoutText(page), kept);
  assert.deepEqual(errors, []);
});

// The editor's drawing and the panel's preview as they stand, and as drawn afresh.
const editorDrawing = (page) => page.evaluate(() => document.querySelector('.nestfs .fs-canvas svg').outerHTML);
// (a class list emptied by a select reads as no class)
const previewDrawing = (page) => page.evaluate(() => document.querySelector('[data-nest-preview]').innerHTML.replaceAll(' class=""', ''));
// The preview's cut-order numbers come with its checks: drawn once they are in.
const previewSettled = (page, n) => page.waitForFunction((count) => document.querySelectorAll('[data-nest-preview] .nest-order text').length === count
  && __modules.NEST_SESSION.saveState === 'saved', n);

// Parts of the editor whose drawn box in sheet millimetres (the browser's own
// box of the path under its placement) is off the box of the engine's placed
// entities by more than 0.01 mm.
const drawnBoxesOffPlaced = (page) => page.evaluate(() => {
  const mm = document.querySelector('.nestfs [data-fs-mm]');
  const placed = __modules.NEST_SESSION.layout.placed();
  const off = [];
  for (const g of document.querySelectorAll('.nestfs [data-fs-part]')) {
    const line = g.querySelector('.fs-line');
    const toMm = mm.getCTM().inverse().multiply(line.getCTM());
    const b = line.getBBox();
    const corners = [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height], [b.x + b.width, b.y + b.height]]
      .map(([x, y]) => new DOMPoint(x, y).matrixTransform(toMm));
    const xs = corners.map((c) => c.x);
    const ys = corners.map((c) => c.y);
    const box = [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
    const p = placed[Number(g.getAttribute('data-fs-part'))];
    const want = [p.bounds.minX, p.bounds.minY, p.bounds.maxX, p.bounds.maxY];
    if (box.some((v, i) => Math.abs(v - want[i]) > 0.01)) off.push({ id: p.id, box, want });
  }
  return off;
});

test('after a move, a turn or a mirror the editor and the preview equal a fresh drawing, and unchanged parts stay drawn', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await panelWithThreeParts(site);
  const hand = await fingers(page);
  await openEditor(page, hand);
  const changes = [
    ['B dragged into free space', async () => {
      await hand.drag(await screenOf(page, 260, 225), await screenOf(page, 260, 725), 8);
      await waitToast(page, /^已移动 B$/);
    }],
    ['B turned by "旋转 90°"', () => page.click('.nestfs [data-fs="r90"]')],
    ['B mirrored', () => page.click('.nestfs [data-fs="mx"]')],
  ];
  for (const [what, change] of changes) {
    const before = await layoutText(page);
    // A and C carry a mark that a redraw would lose
    await page.evaluate(() => { for (const i of [0, 2]) document.querySelector('.nestfs [data-fs-part="' + i + '"]').__kept = i; });
    await change();
    assert.notEqual(await layoutText(page), before, what + ' changed the layout');
    assert.deepEqual(await page.evaluate(() => [0, 2].map((i) => document.querySelector('.nestfs [data-fs-part="' + i + '"]').__kept)),
      [0, 2], what + ': A and C were not drawn again');
    assert.deepEqual(await drawnBoxesOffPlaced(page), [], what + ': drawn parts stand where the engine places them');
    const patched = await editorDrawing(page);
    // "适应屏幕" draws the whole drawing at the same fitted view
    await page.click('.nestfs [data-fs="fit"]');
    assert.equal(patched, await editorDrawing(page), what);
  }
  // back in the panel the preview shows the same, and equals one drawn from nothing
  await page.click('.nestfs [data-fs="back"]');
  await page.waitForFunction(() => !document.querySelector('.nestfs'));
  await previewSettled(page, 3);
  const patched = await previewDrawing(page);
  await openEditor(page, hand);
  await page.evaluate(() => document.querySelector('[data-nest-preview] svg').remove());
  await page.click('.nestfs [data-fs="back"]');
  await page.waitForFunction(() => !document.querySelector('.nestfs'));
  await previewSettled(page, 3);
  assert.equal(await previewDrawing(page), patched);
  assert.deepEqual(errors, []);
});

// Lengths of the XY moves LinuxCNC's interpreter makes: traverse and feed (lines and arcs).
function machineLengths(out) {
  let at = { x: 0, y: 0 };
  let travel = 0;
  let cut = 0;
  for (const m of out.matchAll(/(STRAIGHT_TRAVERSE|STRAIGHT_FEED|ARC_FEED)\(([^)]*)\)/g)) {
    const n = m[2].split(',').map(Number);
    const end = { x: n[0], y: n[1] };
    if (m[1] === 'ARC_FEED') {
      const c = { x: n[2], y: n[3] };
      const r = Math.hypot(at.x - c.x, at.y - c.y);
      let sweep = Math.atan2(end.y - c.y, end.x - c.x) - Math.atan2(at.y - c.y, at.x - c.x);
      if (n[4] > 0 && sweep <= 0) sweep += 2 * Math.PI;
      if (n[4] < 0 && sweep >= 0) sweep -= 2 * Math.PI;
      cut += Math.abs(sweep) * r;
    } else if (m[1] === 'STRAIGHT_FEED') cut += Math.hypot(end.x - at.x, end.y - at.y);
    else travel += Math.hypot(end.x - at.x, end.y - at.y);
    at = end;
  }
  return { travel, cut };
}

test('the trial run plays the program: rows, lengths against rs274, clock to the end, refusals, Escape', async (t) => {
  const site = await startSite(t);
  const { page, errors } = await panelWithThreeParts(site, { clock: true });
  await page.evaluate(() => document.querySelector('[data-nest="fullscreen"]').click());
  await page.waitForSelector('.nestfs');
  await page.click('.nestfs [data-fs="trial"]');
  await page.waitForSelector('.nestfs [data-fs-trial]:not([hidden]) [data-trial="play"]');
  assert.equal(await page.isHidden('.nestfs .fs-tools'), true);
  // seeked to 0: the first path starts at the corner of the paths' box, so the run opens with its pierce
  assert.equal(await page.textContent('.nestfs [data-trial-phase]'), '穿孔停留 0.5 秒 · 即将切割 PATH 1');

  // the same program the device gets: its paths are the trial's rows
  const program = await page.evaluate(() => __modules.OVExportFormats.generate('nesting-program', {
    api: __modules.SheetManufacturing, layout: __modules.NEST_SESSION.layout,
    config: Object.assign(JSON.parse(JSON.stringify(new __modules.SheetMachineConfig({ postprocessor: 'plasma-generic' }))), { commonEdge: false }),
  }).data);
  const rows = await page.locator('.nestfs .trial-order li').allTextContents();
  assert.equal(rows.length, (program.match(/\(PATH \d+\)/g) || []).length);
  assert.equal(rows.length, 3);
  assert.match(rows[0], /^PATH 1 · [ABC] · 300\.0 mm · 起点 \(\d+\.\d, \d+\.\d\) mm$/);
  const run = rs274(program);
  assert.equal(run.status, 0, run.stderr);
  const machine = machineLengths(run.out);
  const drawn = await page.evaluate(() => ({
    travel: [...document.querySelectorAll('.nestfs .trial-rapid')].reduce((s, l) => s + Math.hypot(
      l.x2.baseVal.value - l.x1.baseVal.value, l.y2.baseVal.value - l.y1.baseVal.value), 0),
    cut: [...document.querySelectorAll('.nestfs .trial-cut')].reduce((s, p) => s + Number(p.getAttribute('pathLength')), 0),
  }));
  assert.ok(Math.abs(drawn.cut - machine.cut) <= 0.1, JSON.stringify([drawn, machine]));
  assert.ok(Math.abs(drawn.travel - machine.travel) <= 0.1, JSON.stringify([drawn, machine]));

  // played on the page's clock at 50× to the end
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await page.selectOption('.nestfs [data-trial-set="factor"]', '50');
  await page.click('.nestfs [data-trial="play"]');
  assert.equal(await page.textContent('.nestfs [data-trial="play"]'), '暂停');
  await page.clock.runFor(500);
  assert.match(await page.textContent('.nestfs [data-trial-phase]'), /^(空程定位到第 \d 刀起点|穿孔停留|正在切割 PATH)/);
  assert.match(await page.textContent('.nestfs [data-trial-clock]'), /^已用 .+ \/ 总 .+ · 剩余 .+ · 50×$/);
  for (let i = 0; i < 60 && (await page.textContent('.nestfs [data-trial-phase]')) !== '模拟完成：3 刀全部走完。'; i++) {
    await page.clock.runFor(500);
  }
  assert.equal(await page.textContent('.nestfs [data-trial-phase]'), '模拟完成：3 刀全部走完。');
  assert.equal(await page.textContent('.nestfs [data-trial="play"]'), '重新模拟');
  // the head rests where the last path closes, its start: the live layer shows it there
  const lastStart = rows[rows.length - 1].match(/起点 \((-?[\d.]+), (-?[\d.]+)\) mm$/).slice(1).map(Number);
  const headAt = await screenOf(page, lastStart[0], lastStart[1]);
  const pixel = (p) => page.evaluate((q) => {
    const c = document.querySelector('.nestfs canvas.trial-live');
    const r = c.getBoundingClientRect();
    const k = c.width / r.width;
    return [...c.getContext('2d').getImageData(Math.round((q.x - r.left) * k), Math.round((q.y - r.top) * k), 1, 1).data];
  }, p);
  const ink = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent-ink').trim());
  const rgb = [1, 3, 5].map((i) => parseInt(ink.slice(i, i + 2), 16));
  assert.deepEqual((await pixel(headAt)).slice(0, 3), rgb, 'the head dot at the last start');
  assert.equal((await pixel({ x: headAt.x + 40, y: headAt.y + 40 }))[3], 0, 'nothing else on the live layer');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.nestfs .trial-cut')]
    .map((p) => p.getAttribute('stroke-dashoffset'))), ['0', '0', '0']);

  // a rapid feed of 0 is refused and the run stays
  const report = await page.textContent('.nestfs [data-fs-trial] p');
  await page.fill('.nestfs [data-trial-set="rapid"]', '0');
  await page.dispatchEvent('.nestfs [data-trial-set="rapid"]', 'change');
  await waitToast(page, /^空程速度必须大于 0$/);
  assert.equal(await page.textContent('.nestfs [data-trial-phase]'), '模拟完成：3 刀全部走完。');
  assert.equal(await page.textContent('.nestfs [data-fs-trial] p'), report);
  // an empty pierce field means no dwell: the run is built again from 0
  await page.fill('.nestfs [data-trial-set="rapid"]', '6000');
  await page.fill('.nestfs [data-trial-set="pierce"]', '');
  await page.dispatchEvent('.nestfs [data-trial-set="pierce"]', 'change');
  await page.waitForFunction(() => document.querySelector('.nestfs [data-trial-phase]').textContent !== '模拟完成：3 刀全部走完。');
  assert.match(await page.textContent('.nestfs [data-fs-trial]'), /穿孔 0 秒/);

  // Escape leaves the trial, then closes the editor
  await page.keyboard.press('Escape');
  await page.waitForSelector('.nestfs [data-fs-trial][hidden]', { state: 'attached' });
  assert.equal(await page.evaluate(() => document.querySelectorAll('[data-trial-overlay]').length), 0);
  assert.equal(await page.isVisible('.nestfs .fs-tools'), true);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('.nestfs'));
  await page.clock.resume();
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
});

test('editor, trial panel and layer review fit 1300 × 900 and 390 × 844 without horizontal scroll', async (t) => {
  const site = await startSite(t);
  const shots = process.env.NEST_SHOTS || null;
  for (const [width, height] of [[1300, 900], [390, 844]]) {
    const { page, errors } = await panelWithThreeParts(site, { beforeGoto: (p) => p.setViewportSize({ width, height }) });
    const noScroll = async (what) => {
      const s = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth,
        ...[...document.querySelectorAll('.nestfs, .nestfs .fs-trial, .vpb')].flatMap((el) => [el.scrollWidth, el.clientWidth])]);
      for (let i = 0; i < s.length; i += 2) assert.ok(s[i] <= s[i + 1], what + ' ' + width + ': ' + s);
    };
    await page.evaluate(() => document.querySelector('[data-nest="fullscreen"]').click());
    await page.waitForSelector('.nestfs');
    await noScroll('editor');
    if (shots) await page.screenshot({ path: path.join(shots, `editor-${width}.png`) });
    await page.click('.nestfs [data-fs="trial"]');
    await page.waitForSelector('.nestfs [data-trial="play"]');
    await page.click('.nestfs .trial-order summary');
    await noScroll('trial');
    if (shots) await page.screenshot({ path: path.join(shots, `trial-${width}.png`) });
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.nestfs'));
    await page.evaluate(() => document.querySelector('[data-nest="layer-import"]').click());
    const dxf = '0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nCUT\n10\n0\n20\n0\n11\n100\n21\n0\n0\nLINE\n8\n一个很长很长的图层名称用来看看会不会撑开面板\n10\n0\n20\n10\n11\n100\n21\n10\n0\nENDSEC\n0\nEOF\n';
    await page.evaluate((body) => {
      const input = document.querySelector('[data-dxf-file]');
      Object.defineProperty(input, 'files', { value: [new File([body], 'review.dxf')], configurable: true });
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }, dxf);
    await page.waitForSelector('[data-import-review]:not([hidden])');
    await page.locator('[data-import-review]').scrollIntoViewIfNeeded();
    await noScroll('review');
    if (shots) await page.screenshot({ path: path.join(shots, `review-${width}.png`) });
    assert.deepEqual(errors, []);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  }
});
