// Live figures on the component page in Chromium: tap inspection, the roll
// between flat and formed, and drag rotation of the formed view.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');
const { CHOSEN, H2_R, clientOf, press, drag, frames } = require('./figure-helpers.js');

test('figures on the component page', async (t) => {
  const site = await startSite(t);

  await t.test('a tap near a line shows what it measures; too far, moved or held is no tap', async () => {
    const cases = [
      { name: '20 px', off: 20, card: true },
      { name: '30 px', off: 30, card: false },
      { name: 'moved 10 px', off: 20, move: 10, card: true },
      { name: 'moved 11 px', off: 20, move: 11, card: false },
      { name: 'held 600 ms', off: 20, hold: 600, card: false },
    ];
    for (const unit of [0, 1]) {
      const { page, errors } = await openPage(site, { storage: Object.assign({ unit }, CHOSEN), query: '?screen=h2', csp: true });
      for (const c of cases) {
        await page.evaluate(() => __modules.redraw());
        const edge = await clientOf(page, '#figbox svg.dwg', H2_R, 0);
        await press(page, { x: edge.x + c.off, y: edge.y }, c);
        const got = await page.evaluate(() => {
          const pop = document.querySelector('#popslot > .pop');
          const hl = document.querySelector('#figbox svg.dwg g.hlx');
          const svg = document.querySelector('#figbox svg.dwg');
          const m = svg.getScreenCTM();
          return {
            title: pop ? pop.querySelector('b').textContent : null,
            close: pop ? [pop.querySelector('.px').textContent, pop.querySelector('.px').getAttribute('aria-label')] : null,
            rows: pop ? Array.from(pop.querySelectorAll('dt'), (dt) => [dt.textContent, dt.nextElementSibling.textContent,
              dt.nextElementSibling.querySelector('u').textContent]) : [],
            lines: hl ? hl.querySelectorAll('line').length : 0,
            linePx: hl ? Number(hl.querySelector('line').getAttribute('stroke-width')) * Math.hypot(m.a, m.b) : 0,
            gap: pop ? pop.getBoundingClientRect().top - document.querySelector('#sheet').getBoundingClientRect().bottom : null,
          };
        });
        if (!c.card) {
          assert.deepEqual([got.title, got.lines], [null, 0], `${c.name} unit ${unit}`);
          continue;
        }
        const u = ['cm', 'mm'][unit];
        assert.equal(got.title, '正圆', c.name);
        assert.deepEqual(got.close, ['×', '关闭']);
        assert.deepEqual(got.rows.map((r) => [r[0], r[2]]), [['直径', u], ['周长', u], ['半径', u]], c.name);
        assert.ok(got.rows.every((r) => /^\d+\.\d+/.test(r[1]) && r[1].endsWith(u)), JSON.stringify(got.rows));
        assert.equal(got.lines, 72, 'every segment of the circle is marked');
        assert.ok(Math.abs(got.linePx - 7) < 0.01, `highlight ${got.linePx} px`);
        assert.ok(Math.abs(got.gap - 8) < 1, `card ${got.gap} px below the figure`);
      }
      // The card's close button removes card and highlight and is not passed on.
      await page.evaluate(() => __modules.redraw());
      const edge = await clientOf(page, '#figbox svg.dwg', H2_R, 0);
      await press(page, edge);
      await page.click('#popslot .pop .px');
      assert.deepEqual(await page.evaluate(() => [!!document.querySelector('#popslot .pop'), !!document.querySelector('g.hlx')]),
        [false, false]);
      assert.deepEqual(errors, []);
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
    }
  });

  await t.test('card texts are text, never markup; of two zones equally near the earlier wins', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=h2' });
    const shown = await page.evaluate(() => {
      const svg = document.querySelector('#figbox svg.dwg');
      __modules.HOTS.set(svg.getAttribute('data-hid'), [{ t: '<img src=x onerror=alert(1)>', rows: [['<b>角度</b>', '1<i>'], ['弧', '30°']],
        segs: [-1, 0, 1, 0], pts: [] }, { t: 'later', rows: [], segs: [], pts: [[0, 0]] }]);
      const c = svg.getScreenCTM();
      const p = new DOMPoint(0, 0).matrixTransform(c);
      for (const type of ['pointerdown', 'pointerup']) {
        svg.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: p.x, clientY: p.y, pointerId: 7 }));
      }
      const pop = document.querySelector('#popslot .pop');
      return { img: pop.querySelectorAll('img,i').length, title: pop.querySelector('b').textContent,
        units: Array.from(pop.querySelectorAll('dd u'), (u) => u.textContent) };
    });
    assert.deepEqual(shown, { img: 0, title: '<img src=x onerror=alert(1)>', units: ['°', ''] });
  });

  await t.test('roll: labels first, formed after the animation, drag bound', async () => {
    const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=r3' });
    const first = await page.evaluate(() => {
      document.querySelector('#roll').click();
      const roll = document.querySelector('#roll');
      return [document.querySelector('#pfig .figname').textContent, roll.classList.contains('on'),
        roll.getAttribute('aria-label'), roll.querySelector('.rolllbl').textContent, __modules.S.tau.r3 || 0];
    });
    assert.deepEqual(first, ['立体样', true, '摊平', '摊平', 0]);
    await page.waitForFunction(() => __modules.S.tau.r3 === 1 && document.querySelector('#figbox').dataset.rot === '1');
    await page.click('#roll');
    await page.waitForFunction(() => __modules.S.tau.r3 === 0 && document.querySelector('#figbox').dataset.tap === '1');
    assert.equal(await page.evaluate(() => document.querySelector('#roll').getAttribute('aria-label')), '卷成立体');
    assert.deepEqual(errors, []);
  });

  await t.test('leaving during a roll stores the target and draws nothing into the new page', async () => {
    for (const leave of ['h2', 'home']) {
      const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=r3' });
      const writes = await page.evaluate(async (to) => {
        document.querySelector('#roll').click();
        await new Promise((r) => setTimeout(r, 50));
        if (to === 'home') __modules.go('home');
        else __modules.go('calc', to);
        let n = 0;
        new MutationObserver((list) => { n += list.length; }).observe(document.querySelector('#app'), { childList: true, subtree: true });
        await new Promise((r) => setTimeout(r, 400));
        return n;
      }, leave);
      assert.equal(writes, 0, leave);
      assert.equal(await page.evaluate(() => __modules.S.tau.r3), 1, leave);
      assert.deepEqual(errors, []);
    }
  });

  await t.test('with reduced motion the roll switches at once', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=r3' });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const now = await page.evaluate(() => {
      document.querySelector('#roll').click();
      return [__modules.S.tau.r3, document.querySelector('#roll').classList.contains('on'), document.querySelector('#figbox').dataset.rot];
    });
    assert.deepEqual(now, [1, true, '1']);
  });

  await t.test('dragging the formed view turns it, stops at the elevation limits and saves on release', async () => {
    const { page, errors } = await openPage(site, { storage: CHOSEN, query: '?screen=r3&solid=1' });
    const box = await page.evaluate(() => {
      const r = document.querySelector('#figbox').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    const before = await page.evaluate(() => [__modules.S.rot.yaw, document.querySelector('#figbox').innerHTML]);
    await drag(page, box, 100, 0);
    await frames(page);
    const turned = await page.evaluate(() => [__modules.S.rot.yaw, document.querySelector('#figbox').innerHTML]);
    assert.ok(Math.abs(turned[0] - (before[0] + 1.1)) < 1e-9, `yaw ${turned[0]}`);
    assert.notEqual(turned[1], before[1], 'the drawing turned');
    for (const [dy, el] of [[2000, 0.10], [-3000, 0.52]]) {
      await drag(page, box, 0, dy);
      const saved = await page.evaluate(() => [__modules.S.rot.el, JSON.parse(localStorage.getItem('sm10')).rot.el]);
      assert.deepEqual(saved, [el, el], `drag ${dy}`);
    }
    assert.deepEqual(errors, []);
  });
});
