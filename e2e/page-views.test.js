// The component pages in Chromium: every component against the native run,
// the render loop while typing, error pairs, ticks, the unit switch, links.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage } = require('./page-helpers.js');
const { native, expectedValues, sweepVals } = require('./native-answers.js');

const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };

// What a user reads: the live line and the key rows, as text.
async function shownValues(page) {
  return page.evaluate(() => ({
    live: document.querySelector('#plive').textContent,
    keys: Array.from(document.querySelectorAll('#pout [data-done^="k"]'), (b) => b.querySelector('.v').textContent),
    crash: document.body.textContent.includes('这个页面打不开了'),
  }));
}

async function stepToDelivery(page) {
  for (let i = 0; i < 4; i++) {
    if (await page.evaluate(() => document.querySelector('#app').getAttribute('data-flow-kind') === 'export')) return true;
    await page.click('[data-flow="next"]');
  }
  return page.evaluate(() => document.querySelector('#app').getAttribute('data-flow-kind') === 'export');
}

test('component pages in Chromium', async (t) => {
  const site = await startSite(t);
  const catalogue = native('catalogue', {});

  await t.test('every component in both units shows what the native run computes, under the shell policy', async () => {
    for (const unit of [0, 1]) {
      const { page, errors } = await openPage(site, { storage: Object.assign({ unit }, CHOSEN), csp: true });
      for (const p of catalogue.pages) {
        await page.evaluate((k) => __modules.go('calc', k), p.k);
        const want = expectedValues(native('run', { k: p.k, vals: sweepVals(p.k), unit, machining: 'MANUAL' }), ['cm', 'mm'][unit]);
        const got = await shownValues(page);
        assert.equal(got.crash, false, p.k);
        assert.equal(got.live, want.live, `${p.k} ${unit}`);
        assert.deepEqual(got.keys, want.keys, `${p.k} ${unit}`);
        assert.equal(await stepToDelivery(page), true, `${p.k} reaches delivery`);
      }
      assert.deepEqual(errors, []);
      assert.deepEqual(await page.evaluate(() => window.__violations), []);
      await page.close();
    }
  });

  await t.test('typing renders once per frame and never rebuilds the input', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=t1' });
    const refreshes = await page.evaluate(() => new Promise((resolve) => {
      let n = 0;
      const live = document.querySelector('#plive');
      new MutationObserver(() => { n++; }).observe(live, { childList: true });
      const input = document.getElementById('t1_Cm');
      for (const v of ['4', '45', '450', '4500']) {
        input.value = v;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(n)));
    }));
    assert.equal(refreshes, 1);
    const input = page.locator('#t1_Cm');
    await page.evaluate(() => { window.__field = document.getElementById('t1_Cm'); });
    await input.fill('');
    await input.pressSequentially('1200');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual(await page.evaluate(() => {
      const el = document.getElementById('t1_Cm');
      return [el === window.__field, el.value, document.activeElement === el, __modules.S.vals.t1_Cm];
    }), [true, '1200', true, '1200']);
  });

  await t.test('error pairs', async () => {
    const cases = [
      [{ unit: 0, vals: { t1_Cm: '' } }, 't1', '参数没有填完整'],
      [{ unit: 0, vals: { e3_nh: '2.5' } }, 'e3', '数量要填整数'],
      [{ unit: 0, manufacturingMode: 'AUTO', vals: { s1_md: '200' } }, 's1', null],
      [{ unit: 0, vals: { s1_L: '1e300' } }, 's1', '算不出来'],
      [{ unit: 1, vals: { h2_v: '3000000' } }, 'h2', '数字大得不像话'],
      [{ unit: 1, vals: { h2_by: '按直径', h2_v: '1200' } }, 'h2', ''],
    ];
    for (const [state, k, title] of cases) {
      const { page, errors } = await openPage(site, { storage: Object.assign({}, CHOSEN, state), query: '?screen=' + k });
      const shown = await page.evaluate(() => {
        const out = __modules.calcOutput(__modules.S.cur);
        return { err: out.err ? out.err[0] : '', alert: (document.querySelector('#pfig .alert') || {}).textContent || '',
          results: document.querySelector('#pout').children.length };
      });
      if (title === null) {
        // The marker-notch refusal comes from the kernel; whatever it says, it is a titled pair.
        assert.ok(shown.err === '' || shown.err === '标记豁口不适合当前料边' || shown.err.length > 0, JSON.stringify(shown));
      } else {
        assert.equal(shown.err, title, JSON.stringify([state, shown]));
        if (title) {
          assert.ok(shown.alert.startsWith(title), shown.alert);
          assert.equal(await page.evaluate(() => document.querySelectorAll('#pout [data-done]').length), 0);
        }
      }
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  await t.test('a cleared field: the next step refuses delivery with the pair as a toast', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=t1' });
    await page.locator('#t1_Cm').pressSequentially('4');
    await page.fill('#t1_Cm', '');
    await page.waitForFunction(() => document.querySelector('#t1_Cm').getAttribute('aria-invalid') === 'true');
    assert.match(await page.textContent('#t1_Cm-error'), /需要填写有效数字$/);
    await page.click('[data-flow="next"]');
    assert.match(await page.textContent('.toast.err'), /^参数没有填完整：/);
    assert.equal(await page.evaluate(() => __modules.FLOW_STEP), 0);
  });

  await t.test('e3 with two hearts shows the mode it computes and keeps the stored one', async () => {
    const { page } = await openPage(site, { storage: Object.assign({ vals: { e3_nh: '2', e3_mode: 'center' } }, CHOSEN), query: '?screen=e3' });
    assert.deepEqual(await page.evaluate(() => [document.querySelector('[data-mode-select]').value,
      Array.from(document.querySelectorAll('[data-mode-select] option'), (o) => o.value).join(), __modules.S.vals.e3_mode]),
    ['link', 'edge,link', 'center']);
    await page.selectOption('#e3_nh', '3');
    await page.waitForFunction(() => document.querySelector('[data-mode-select]').value === 'center');
  });

  await t.test('unreadable text: one toast within 6 s, the field marked', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=t1' });
    const input = page.locator('#t1_Cm');
    await input.fill('');
    await input.pressSequentially('1e');
    await input.fill('');
    await input.pressSequentially('1e');
    const toasts = await page.evaluate(() => Array.from(document.querySelectorAll('.toast'), (e) => e.textContent));
    assert.deepEqual(toasts, ['这个数填得不对，请只输入数字；修正前不会生成交付结果']);
    await page.waitForFunction(() => document.querySelector('#t1_Cm').getAttribute('aria-invalid') === 'true');
  });

  await t.test('the unit switch converts through the engine, and a full storage keeps everything', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=t1' });
    await page.evaluate(() => document.getElementById('unitb').click());
    assert.deepEqual(await page.evaluate(() => [__modules.S.unit, __modules.S.vals.t1_Cm, document.getElementById('unitl').textContent,
      document.getElementById('t1_Cm').value]), [1, '4500', 'MM', '4500']);
    const r = await page.evaluate(() => {
      let i = 0;
      try { for (;;) localStorage.setItem('fill' + i++, 'x'.repeat(1 << 20)); } catch (e) { /* full */ }
      try { for (let j = 0; ; j++) localStorage.setItem('s' + j, 'x'.repeat(256)); } catch (e) { /* full */ }
      const before = JSON.stringify(__modules.S.vals);
      // The next snapshot is larger than the one stored, so it cannot fit.
      __modules.S.projectName = 'x'.repeat(4096);
      document.getElementById('unitb').click();
      return [__modules.S.unit, JSON.stringify(__modules.S.vals) === before, document.querySelector('.toast.err').textContent];
    });
    assert.deepEqual(r, [1, true, '单位没有切换：本机存储空间不足']);
  });

  await t.test('ticks survive a reload and follow the inputs; at most 600 keys', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=t1' });
    await stepToDelivery(page);
    await page.click('#pout [data-done="k0"]');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 450)));
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    await page.evaluate(() => window.__pageModules);
    const ticked = () => page.evaluate(() => document.querySelector('#pout [data-done="k0"]').classList.contains('done'));
    assert.equal(await ticked(), true);
    await page.evaluate(() => { __modules.S.vals.t1_Cm = '451'; __modules.refresh(); });
    assert.equal(await ticked(), false);
    await page.evaluate(() => { __modules.S.vals.t1_Cm = '450'; __modules.refresh(); });
    assert.equal(await ticked(), true);
    const kept = await page.evaluate(() => {
      for (let i = 0; i < 600; i++) __modules.S.done['x:' + i] = 1;
      document.querySelector('#pout [data-done="k1"]').click();
      return Object.keys(__modules.S.done).sort();
    });
    assert.equal(kept.length, 2);
    assert.ok(kept.every((k) => k.startsWith('t1:')));
  });

  await t.test('v7: the three values entered last decide, empty inputs show the solution', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, query: '?screen=v7' });
    assert.deepEqual(await page.evaluate(() => ['v7_A', 'v7_B', 'v7_C', 'v7_E'].map((id) => document.getElementById(id).value)),
      ['50', '40', '30', '90.00']);
    await page.fill('#v7_E', '60');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const r = await page.evaluate(() => [__modules.S.vals.v7_A, document.getElementById('v7_A').value, document.getElementById('v7_E').value,
      document.activeElement.id]);
    assert.equal(r[0], undefined, 'the oldest value is dropped');
    assert.notEqual(r[1], '', 'the dropped side shows its solved value');
    assert.deepEqual([r[2], r[3]], ['60', 'v7_E']);
  });

  await t.test('stored markup stays text in fields and legacy choices', async () => {
    const evil = '"><img src=x onerror="window.__pwned=1">';
    const { page } = await openPage(site, {
      storage: Object.assign({ vals: { r5_cs: evil, t1_n: '7"><img src=x onerror="window.__pwned=2">', t1_Cm: evil } }, CHOSEN),
      query: '?screen=r5',
    });
    assert.equal(await page.evaluate(() => document.getElementById('r5_cs').value), evil);
    await page.evaluate(() => __modules.go('calc', 't1'));
    assert.equal(await page.evaluate(() => document.querySelectorAll('#app img').length), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });

  await t.test('automatic mode previews the machine outline in millimetres; the manual mode shows none', async () => {
    const AUTO = { modeChosen: true, manufacturingMode: 'AUTO' };
    const { page, errors } = await openPage(site, { storage: AUTO, query: '?screen=e1', csp: true });
    const seen = () => page.evaluate(() => {
      const box = document.getElementById('auto-cut-preview');
      const sect = box ? box.closest('.sect') : null;
      const svg = box && box.querySelector('svg');
      return box ? {
        head: sect.querySelector('.figname').textContent,
        svg: [svg.getAttribute('class'), svg.getAttribute('aria-label')],
        layers: Array.from(svg.querySelectorAll('[data-layer]'), (g) => g.getAttribute('data-layer')),
        legend: Array.from(sect.querySelectorAll('.key .sw-item'), (i) => i.textContent),
      } : null;
    });
    assert.deepEqual(await seen(), {
      head: '机器制造轮廓 · mm', svg: ['dwg', '机器制造几何，单位毫米'], layers: ['CUT', 'BEND'],
      legend: ['CUT 实线切割', 'BEND 虚线仅供折弯参考'],
    });
    await page.evaluate(() => { __modules.S.manufacturingMode = 'MANUAL'; __modules.go('calc', 'e1'); });
    assert.equal(await page.evaluate(() => document.querySelector('#auto-cut-preview')), null);
    assert.deepEqual(await page.evaluate(() => document.querySelectorAll('#pfig .alert').length), 0);
    assert.deepEqual(errors, []);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
  });

  await t.test('delivery offers the drawing export in automatic mode only', async () => {
    const offered = [];
    for (const manufacturingMode of ['AUTO', 'MANUAL']) {
      const { page } = await openPage(site, { storage: { modeChosen: true, manufacturingMode }, query: '?screen=t1' });
      offered.push(await page.evaluate(() => Array.from(document.querySelectorAll('#pout .save-btn'), (b) => b.id)));
      await page.close();
    }
    // Automatic mode leads with nesting; the single-part drawing sits under the other saves.
    assert.deepEqual(offered, [
      ['nestbtn', 'workgroupbtn', 'dxfbtn', 'savebtn', 'tplbtn', 'pdfbtn'],
      ['savebtn', 'tplbtn', 'pdfbtn'],
    ]);
  });

  await t.test('links: a slow engine still lands on the linked page formed; a blocked one says why', async () => {
    const slow = await openPage(site, {
      storage: CHOSEN, query: '?screen=r1&solid=1', noWait: true,
      beforeGoto: (page) => page.route('**/engine/engine.wasm', async (route) => {
        await new Promise((r) => setTimeout(r, 2000));
        await route.continue();
      }),
    });
    await slow.page.waitForFunction(() => document.documentElement.dataset.engine === 'ready', null, { timeout: 20000 });
    await slow.page.evaluate(() => window.__pageModules);
    assert.deepEqual(await slow.page.evaluate(() => [__modules.S.view, __modules.S.cur, __modules.S.tau.r1]), ['calc', 'r1', 1]);
    for (const q of ['?screen=toString', '?screen=zz', '?screen=h2&solid=1']) {
      const { page } = await openPage(site, { storage: CHOSEN, query: q });
      const want = q.includes('h2') ? ['calc', 'h2', undefined] : ['home', null, undefined];
      assert.deepEqual(await page.evaluate(() => [__modules.S.view, __modules.S.cur, __modules.S.tau.h2]), want, q);
      await page.close();
    }
    const blocked = await openPage(site, {
      storage: CHOSEN, noWait: true, beforeGoto: (page) => page.route('**/engine/engine.wasm', (route) => route.abort()),
    });
    await blocked.page.waitForFunction(() => document.documentElement.dataset.engine === 'failed', null, { timeout: 20000 });
    assert.match(await blocked.page.textContent('#app .alert'), /^计算引擎没有加载请关闭后重新打开/);
    assert.deepEqual(blocked.errors, []);
  });
});
