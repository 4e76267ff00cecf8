// The fullscreen figure viewer in Chromium: opening and closing, zoom by
// buttons, wheel and pinch, pan, taps and double taps, card sides, resize,
// the phone host's rotation and immersive mode.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');
const {
  CHOSEN, H2_R, clientOf, drawingOf, press, tapTwice, drag, frames, openViewer, viewState, zoomOf, ownViewBox, tool, card,
} = require('./figure-helpers.js');

// View boxes are kept in single precision.
const near = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= Math.max(eps, 1e-6 * Math.abs(b)), `${what}: ${a} vs ${b}`);

test('fullscreen figure viewer', async (t) => {
  const site = await startSite(t);

  await t.test('opens as a dialog with its tools, and every way of closing puts the page back', async () => {
    for (const how of ['button', 'Escape', 'back key']) {
      const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=h2', csp: true });
      await page.click('#zoomb');
      await page.waitForSelector('#zbox svg');
      const open = await page.evaluate(() => {
        const z = document.querySelector('.zoom');
        return {
          count: document.querySelectorAll('.zoom').length,
          dialog: [z.getAttribute('role'), z.getAttribute('aria-modal'), z.getAttribute('aria-label')],
          focus: document.activeElement.getAttribute('data-z'),
          tools: Array.from(z.querySelectorAll('.zh [data-z]'), (b) => [b.getAttribute('data-z'), b.textContent,
            b.getAttribute('aria-label')]),
          name: z.querySelector('.zh b').textContent,
          handle: z.querySelector('.zhandle').getAttribute('aria-label'),
          hint: z.querySelector('.zhint').textContent,
          head: z.style.getPropertyValue('--zoom-head-h'),
          overflow: document.body.style.overflow,
          hook: typeof window.__zoomClose,
        };
      });
      assert.equal(open.count, 1);
      assert.deepEqual(open.dialog, ['dialog', 'true', '全屏查看图纸']);
      assert.equal(open.focus, 'close');
      assert.deepEqual(open.tools, [['close', '×', '关闭全屏'], ['out', '−', '缩小'], ['in', '＋', '放大'], ['fit', '复位', null]]);
      assert.ok(open.name.length > 0);
      assert.equal(open.handle, '显示工具');
      assert.equal(open.hint, '双指缩放 · 单指拖动 · 点线条看尺寸 · 双击复位');
      assert.match(open.head, /^\d+px$/);
      assert.equal(open.overflow, 'hidden');
      assert.equal(open.hook, 'function');

      if (how === 'button') await tool(page, 'close');
      else if (how === 'Escape') await page.keyboard.press('Escape');
      else assert.equal(await page.evaluate(() => window.__back()), true);
      const after = await page.evaluate(() => [!!document.querySelector('.zoom'), document.activeElement.id,
        document.body.style.overflow, typeof window.__zoomClose, __modules.S.view]);
      assert.deepEqual(after, [false, 'zoomb', '', 'undefined', 'calc'], how);
      await page.dblclick('#zoomb');
      await page.waitForSelector('#zbox svg');
      assert.equal(await page.evaluate(() => document.querySelectorAll('.zoom').length), 1, 'a double click opens one viewer');
      assert.deepEqual(errors, []);
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
    }
  });

  await t.test('buttons and the wheel zoom between 0.6 and 16 about their point; sideways swipes do not zoom', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=h2' });
    await openViewer(page);
    const own = await ownViewBox(page, '#figbox svg.dwg');
    near(zoomOf(own, await viewState(page)).s, 1, 1e-9, 'first paint fits');
    for (const [z, want] of [['in', 16], ['out', 0.6]]) {
      for (let i = 0; i < 20; i++) await tool(page, z);
      near(zoomOf(own, await viewState(page)).s, want, 1e-9, z);
    }
    await tool(page, 'fit');
    const v = await viewState(page);
    const at = { x: v.bw * 0.3, y: v.bh * 0.7 };
    const under = await drawingOf(page, '#zbox svg', at.x, at.y);
    await page.mouse.move(at.x, at.y);
    for (let i = 0; i < 20; i++) {
      await page.mouse.wheel(0, 100);
      const p = await clientOf(page, '#zbox svg', under.x, under.y);
      assert.ok(Math.hypot(p.x - at.x, p.y - at.y) <= 0.5, `wheel ${i}: ${p.x},${p.y}`);
    }
    near(zoomOf(own, await viewState(page)).s, 0.6, 1e-9, 'wheel out');
    await page.mouse.wheel(0, -100);
    near(zoomOf(own, await viewState(page)).s, 0.6 * 1.15, 1e-9, 'wheel in');
    const before = await viewState(page);
    await page.mouse.wheel(120, 0);
    assert.deepEqual(await viewState(page), before, 'a sideways swipe leaves the zoom');
  });

  await t.test('a drag pans, taps inspect, a second tap within 300 ms fits', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=h2' });
    await openViewer(page);
    const own = await ownViewBox(page, '#figbox svg.dwg');
    await tool(page, 'in');
    const z0 = zoomOf(own, await viewState(page));
    const v = await viewState(page);
    await drag(page, { x: v.bw / 2, y: v.bh / 2 }, 60, -40);
    const z1 = zoomOf(own, await viewState(page));
    const perPx = v.w / v.bw;
    near(z1.ox, z0.ox - 60 * perPx, 1e-6, 'pan x');
    near(z1.oy, z0.oy + 40 * perPx, 1e-6, 'pan y');
    assert.equal(await card(page, '.zoom'), null, 'a drag is no tap');

    const edge = await clientOf(page, '#zbox svg', H2_R, 0);
    await press(page, edge, { move: 10 });
    assert.equal(await card(page, '.zoom'), null, 'in the viewer 10 px is no tap');
    await page.waitForTimeout(400);

    await tapTwice(page, edge, 400);
    assert.equal((await card(page, '.zoom')).title, '正圆', 'taps 400 ms apart inspect');
    near(zoomOf(own, await viewState(page)).s, z1.s, 1e-9, 'no fit');
    await page.evaluate(() => document.querySelector('.zoom > .pop .px').click());
    await page.waitForTimeout(400);
    await tapTwice(page, edge, 200);
    const fitted = zoomOf(own, await viewState(page));
    near(fitted.s, 1, 1e-9, '200 ms apart fits');
    near(fitted.ox, 0, 1e-4, 'fit centres x');
    near(fitted.oy, 0, 1e-4, 'fit centres y');
    assert.equal((await card(page, '.zoom')).title, '正圆', 'the first of the two inspects');
    await tool(page, 'in');
    const hl = await page.evaluate(() => {
      const svg = document.querySelector('#zbox svg');
      const line = svg.querySelector('g.hlx line');
      return Number(line.getAttribute('stroke-width')) * Math.hypot(svg.getScreenCTM().a, svg.getScreenCTM().b);
    });
    near(hl, 7, 0.01, 'the highlight keeps 7 px after zooming');
  });

  await t.test('card sides follow the tap and the box shape', async () => {
    const cases = [
      { size: [1200, 700], at: [0.25, 0.5], cls: 'pop at-right' },
      { size: [1200, 700], at: [0.75, 0.5], cls: 'pop at-left' },
      { size: [420, 800], at: [0.5, 0.75], cls: 'pop at-top' },
      { size: [420, 800], at: [0.5, 0.25], cls: 'pop' },
    ];
    for (const c of cases) {
      const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=h2' });
      await page.setViewportSize({ width: c.size[0], height: c.size[1] });
      await openViewer(page);
      const v = await viewState(page);
      // A zone of our own where the tap lands, so only the side is tested.
      await page.evaluate(([x, y]) => {
        const svg = document.querySelector('#zbox svg');
        const p = new DOMPoint(x, y).matrixTransform(svg.getScreenCTM().inverse());
        __modules.HOTS.set(svg.getAttribute('data-hid'), [{ t: '测试', rows: [], segs: [], pts: [[p.x, p.y]] }]);
      }, [v.bw * c.at[0], v.bh * c.at[1]]);
      await press(page, { x: v.bw * c.at[0], y: v.bh * c.at[1] });
      const got = await page.evaluate(() => {
        const pop = document.querySelector('.zoom > .pop');
        const r = pop.getBoundingClientRect();
        const head = document.querySelector('.zoom .zh').getBoundingClientRect();
        return { cls: pop.className, top: r.top, bottom: r.bottom, left: r.left, right: r.right, headBottom: head.bottom };
      });
      assert.equal(got.cls, c.cls, JSON.stringify(c));
      if (c.cls === 'pop at-top' || c.cls !== 'pop') near(got.top, got.headBottom + 8, 1, 'under the toolbar');
      if (c.cls === 'pop') near(got.bottom, c.size[1] - 8, 1, 'along the bottom');
      if (c.cls === 'pop at-right') near(got.right, c.size[0] - 64, 1, 'right side');
      if (c.cls === 'pop at-left') near(got.left, 8, 1, 'left side');
    }
  });

  await t.test('a resize keeps zoom and offset and drops the card', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=h2' });
    await openViewer(page);
    const own = await ownViewBox(page, '#figbox svg.dwg');
    await tool(page, 'in');
    await tool(page, 'in');
    const v = await viewState(page);
    await drag(page, { x: v.bw / 2, y: v.bh / 2 }, 30, 20);
    const edge = await clientOf(page, '#zbox svg', H2_R, 0);
    await press(page, edge);
    assert.ok(await card(page, '.zoom'));
    const z0 = zoomOf(own, await viewState(page));
    await page.setViewportSize({ width: 900, height: 640 });
    await frames(page);
    const z1 = zoomOf(own, await viewState(page));
    near(z1.s, z0.s, 1e-9, 's');
    // The view box reads back in 32-bit floats: offsets agree to that precision.
    const f32 = 1e-6 * Math.max(Math.abs(own.x) + own.w, Math.abs(own.y) + own.h);
    near(z1.ox, z0.ox, f32, 'ox');
    near(z1.oy, z0.oy, f32, 'oy');
    assert.equal(await card(page, '.zoom'), null);
    assert.equal(await page.evaluate(() => !!document.querySelector('#zbox g.hlx')), false);
  });

  await t.test('pinch by touch zooms about the fingers', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=h2' });
    await openViewer(page);
    const own = await ownViewBox(page, '#figbox svg.dwg');
    const v = await viewState(page);
    const mid = { x: v.bw / 2 - 80, y: v.bh / 2 + 30 };
    const under = await drawingOf(page, '#zbox svg', mid.x, mid.y);
    const cdp = await page.context().newCDPSession(page);
    const fingers = (d) => [{ x: mid.x - d / 2, y: mid.y, id: 1 }, { x: mid.x + d / 2, y: mid.y, id: 2 }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(100) });
    for (const d of [120, 150, 180, 200]) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(d) });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    near(zoomOf(own, await viewState(page)).s, 2, 1e-6, 'pinch to twice the distance');
    const p = await clientOf(page, '#zbox svg', under.x, under.y);
    assert.ok(Math.hypot(p.x - mid.x, p.y - mid.y) <= 0.5, `the point between the fingers stays: ${p.x},${p.y}`);
  });

  await t.test('the viewer keeps drawing the values it was opened with', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=h2' });
    await openViewer(page);
    const shapes = () => page.evaluate(() => Array.from(document.querySelectorAll('#zbox svg ellipse, #zbox svg path'),
      (e) => e.getAttribute('d') || e.getAttribute('rx')).join('|'));
    const before = await shapes();
    const pageBefore = await page.evaluate(() => document.querySelector('#figbox').innerHTML);
    await page.evaluate(() => {
      const input = document.getElementById('h2_v');
      input.value = '250';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await frames(page, 3);
    assert.notEqual(await page.evaluate(() => document.querySelector('#figbox').innerHTML), pageBefore, 'the page redrew');
    assert.equal(await shapes(), before);
    await page.setViewportSize({ width: 1000, height: 700 });
    await frames(page);
    assert.equal(await shapes(), before, 'a repaint draws the opened values');
  });

  await t.test('the formed view turns by drag, clamps the elevation and saves', async () => {
    const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=r3&solid=1' });
    await openViewer(page);
    assert.equal(await page.evaluate(() => document.querySelector('.zhint').textContent), '单指拖动转视角 · 双指缩放');
    const v = await viewState(page);
    const yaw = await page.evaluate(() => __modules.S.rot.yaw);
    await drag(page, { x: v.bw / 2, y: v.bh / 2 }, -50, 0);
    await frames(page);
    assert.ok(Math.abs(await page.evaluate(() => __modules.S.rot.yaw) - (yaw - 0.55)) < 1e-9);
    for (const [dy, el] of [[3000, 0.10], [-3000, 0.52]]) {
      await drag(page, { x: v.bw / 2, y: v.bh / 2 }, 0, dy);
      assert.deepEqual(await page.evaluate(() => [__modules.S.rot.el, JSON.parse(localStorage.getItem('sm10')).rot.el]), [el, el]);
    }
    const edge = { x: v.bw / 2, y: v.bh / 2 };
    await press(page, edge);
    assert.equal(await card(page, '.zoom'), null, 'the formed view shows no cards');
    assert.deepEqual(errors, []);
  });

  await t.test('the phone host: rotation button, orientation and immersive mode', async () => {
    const hosts = {
      working: () => {
        window.__hostLog = [];
        window.OVApp = { immersive: (on) => window.__hostLog.push('immersive ' + on), orient: (o) => window.__hostLog.push('orient ' + o) };
      },
      failing: () => {
        window.__hostLog = [];
        window.OVApp = { immersive: () => { throw new Error('no'); }, orient: () => { throw new Error('no'); } };
      },
    };
    for (const [name, install] of Object.entries(hosts)) {
      const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=h2',
        beforeGoto: (p) => p.addInitScript(install) });
      await page.setViewportSize({ width: 420, height: 800 });
      await openViewer(page);
      const label = () => page.evaluate(() => document.querySelector('#rotbtn').textContent);
      assert.equal(await label(), '横屏');
      await tool(page, 'rot');
      await page.setViewportSize({ width: 800, height: 420 });
      await frames(page);
      assert.equal(await label(), '竖屏');
      await tool(page, 'rot');
      await page.keyboard.press('Escape');
      const log = await page.evaluate(() => window.__hostLog);
      const want = name === 'working' ? ['immersive true', 'orient land', 'orient port', 'orient auto', 'immersive false'] : [];
      assert.deepEqual(log, want, name);
      assert.equal(await page.evaluate(() => !!document.querySelector('.zoom')), false);
      assert.deepEqual(errors, []);
    }
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=h2' });
    await openViewer(page);
    assert.equal(await page.evaluate(() => !!document.querySelector('#rotbtn')), false, 'no rotation without the host');
    await page.keyboard.press('Escape');
  });

  await t.test('tools hide 3.5 s after the last press, the hint fades after 3.2 s', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=h2', clock: true });
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.click('#zoomb');
    await page.clock.runFor(200);
    const at = async () => page.evaluate(() => [document.querySelector('.zoom').classList.contains('tools-on'),
      document.querySelector('.zhint').classList.contains('off')]);
    assert.deepEqual(await at(), [true, false]);
    await page.clock.runFor(3100);
    assert.deepEqual(await at(), [true, true]);
    await tool(page, 'in');
    await page.clock.runFor(3400);
    assert.deepEqual(await at(), [true, true], 'a press keeps the tools');
    await page.clock.runFor(200);
    assert.deepEqual(await at(), [false, true]);
    await tool(page, 'tools');
    assert.deepEqual(await at(), [true, true], 'the handle brings them back');
    // The clock belongs to the browser context, which later cases share.
    await page.clock.resume();
  });
});
