// Toasts, the task panel, the layer order of Escape and the back key, saving
// against a full storage, and the first-use choice of the machining mode.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startSite, openPage, untilReady } = require('./page-helpers.js');

const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };

test('page core in Chromium', async (t) => {
  const site = await startSite(t);

  await t.test('task panel: chain focus, backdrop, Tab wrap, a throwing dispose', async () => {
    const { page, errors } = await openPage(site, { storage: CHOSEN });
    await page.evaluate(() => {
      const b = document.createElement('button');
      b.id = 'opener';
      b.textContent = 'open';
      document.body.appendChild(b);
      b.focus();
      window.disposed = [];
      __modules.ovOpen('<b>第一</b>', '<button id="p1">next</button>');
      __modules.EX_OV.addEventListener('panel-dispose', () => window.disposed.push('first:' + (__modules.EX_OV === null)));
      __modules.ovOpen('第二', '<button id="p2a">a</button><input id="p2b">');
    });
    assert.deepEqual(await page.evaluate(() => window.disposed), ['first:true']);
    assert.equal(await page.textContent('#ex-title'), '第二');
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'exx');
    await page.focus('#p2b');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'exx');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'p2b');
    await page.click('#p2a');
    assert.equal(await page.evaluate(() => !!__modules.EX_OV), true, 'a click inside keeps the panel');
    // The backdrop is the overlay itself, outside the dialog.
    await page.evaluate(() => __modules.EX_OV.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    assert.equal(await page.evaluate(() => !!__modules.EX_OV), false, 'the backdrop closes it');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');

    // The title is escaped; a throwing dispose listener still lets the panel go.
    await page.evaluate(() => {
      __modules.ovOpen('<img src=x onerror="window.__pwned=1">', '');
      __modules.EX_OV.addEventListener('panel-dispose', () => { throw new Error('boom'); });
    });
    assert.equal(await page.textContent('#ex-title'), '<img src=x onerror="window.__pwned=1">');
    await page.click('#exx');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#exov').length + ':' + (__modules.EX_OV === null)), '0:true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(errors, ['boom']);
  });

  await t.test('Escape and the back key act on one layer at a time', async () => {
    const { page } = await openPage(site, { storage: CHOSEN });
    await page.evaluate(() => {
      window.shut = [];
      __modules.registerLayer('nest-confirm', () => !!window.confirmOpen, () => { window.confirmOpen = false; window.shut.push('confirm'); });
      window.confirmOpen = true;
      __modules.ovOpen('面板', '');
    });
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => [window.shut, !!__modules.EX_OV]), [['confirm'], true]);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => !!__modules.EX_OV), false);

    await page.evaluate(() => { window.confirmOpen = true; __modules.ovOpen('面板', ''); });
    assert.deepEqual(await page.evaluate(() => [window.__back(), !!__modules.EX_OV, window.confirmOpen]), [true, true, false]);
    assert.deepEqual(await page.evaluate(() => [window.__back(), !!__modules.EX_OV]), [true, false]);
    assert.equal(await page.evaluate(() => window.__back()), false, 'home with nothing open leaves the app');
    await page.evaluate(() => __modules.go('calc', 't1'));
    assert.deepEqual(await page.evaluate(() => [window.__back(), __modules.S.view]), [true, 'home']);
  });

  await t.test("another page's write reaches this page's records", async () => {
    const a = await openPage(site, { storage: CHOSEN });
    const b = await site.context.newPage();
    await b.goto(site.base + '/index.html');
    await b.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    await b.evaluate(() => window.__pageModules);
    await b.evaluate(() => { __modules.S.log = [{ id: 'r1700000000001', k: 't1', t: '', pv: '', vals: {}, unit: 0 }]; __modules.save(); });
    await a.page.waitForFunction(() => __modules.S.log.length === 1 && __modules.S.log[0].id === 'r1700000000001');
    await b.close();
  });

  await t.test('first-use choice: offered until chosen, Tab stays inside, Escape leaves it unchosen', async () => {
    const { page } = await openPage(site, { storage: null });
    await page.waitForSelector('#exov[data-kind="first-mode"]');
    assert.equal(await page.textContent('#ex-title'), '请选择加工方式');
    await page.waitForFunction(() => document.activeElement && document.activeElement.dataset.firstMode === 'manual');
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      assert.ok(await page.evaluate(() => __modules.EX_OV.contains(document.activeElement)), 'focus stays in the panel');
    }
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => !!__modules.EX_OV + ':' + __modules.S.modeChosen), 'false:false');

    await page.reload();
    await page.waitForSelector('#exov[data-kind="first-mode"]');
    await page.click('[data-first-mode="auto"]');
    assert.equal(await page.evaluate(() => !!__modules.EX_OV + ':' + __modules.S.manufacturingMode + ':' + __modules.S.modeChosen), 'false:AUTO:true');
    assert.equal(await page.textContent('.workmode-badge'), '自动化');
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
    await page.evaluate(() => window.__pageModules);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal(await page.evaluate(() => document.querySelectorAll('#exov').length), 0);
  });
});

// The fake clock belongs to the whole browser context, so these get their own.
test('timed page behaviour under a fake clock', async (t) => {
  const site = await startSite(t);

  await t.test('toasts keep their times, replace each other and undo once', async () => {
    const { page, errors } = await openPage(site, { storage: CHOSEN, clock: true, noWait: true });
    await untilReady(page);
    const count = () => page.evaluate(() => document.querySelectorAll('.toast').length);
    const cases = [['__modules.toast("a")', 2800], ['__modules.toast("b", 1)', 4600], ['__modules.toastAction("c", "撤销", async () => {})', 7000]];
    for (const [expr, ms] of cases) {
      await page.evaluate(expr);
      await page.clock.runFor(ms - 1);
      assert.equal(await count(), 1, expr);
      await page.clock.runFor(2);
      assert.equal(await count(), 0, expr);
    }
    // A second toast replaces the first at once with its own full time.
    await page.evaluate(() => __modules.toast('one'));
    await page.clock.runFor(2000);
    await page.evaluate(() => __modules.toast('two'));
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.toast'), (e) => e.textContent)), ['two']);
    await page.clock.runFor(2700);
    assert.equal(await count(), 1);
    const roles = await page.evaluate(() => {
      __modules.toast('i');
      const a = [__modules.TOAST.getAttribute('role'), __modules.TOAST.getAttribute('aria-live')];
      __modules.toast('e', 1);
      return a.concat([__modules.TOAST.getAttribute('role'), __modules.TOAST.getAttribute('aria-live'), __modules.TOAST.className]);
    });
    assert.deepEqual(roles, ['status', 'polite', 'alert', 'assertive', 'toast err']);

    await page.evaluate(() => { window.runs = 0; __modules.toastAction('已删除', '撤销', async () => { window.runs++; }); });
    await page.locator('.toast button').dblclick();
    await page.clock.runFor(10);
    assert.equal(await page.evaluate(() => window.runs), 1);
    assert.equal(await page.textContent('.toast'), '已恢复');

    await page.evaluate(() => __modules.toastAction('已删除', '撤销', async () => { throw new Error('存不下'); }));
    await page.click('.toast button');
    await page.clock.runFor(10);
    assert.equal(await page.textContent('.toast'), '恢复失败：存不下');
    assert.equal(await page.evaluate(() => __modules.TOAST.classList.contains('err')), true);

    // Throttled: the same text twice within 6 s shows once, again after another toast.
    await page.evaluate(() => { __modules.toastThrottled('x', 1); __modules.TOAST.dataset.first = '1'; __modules.toastThrottled('x', 1); });
    assert.equal(await page.evaluate(() => __modules.TOAST.dataset.first), '1');
    await page.evaluate(() => { __modules.toast('y'); __modules.toastThrottled('x', 1); });
    assert.equal(await page.textContent('.toast'), 'x');
    assert.deepEqual(errors, []);
  });

  await t.test('a full storage: save answers false, keeps the state, reports once', async () => {
    const { page } = await openPage(site, { storage: CHOSEN, clock: true, noWait: true });
    await untilReady(page);
    const r = await page.evaluate(() => {
      __modules.S.log = [{ id: 'r1700000000000', k: 't1', t: '', pv: '', vals: {}, unit: 0 }];
      const before = __modules.save();
      const chunk = 'x'.repeat(1 << 20);
      let i = 0;
      try { for (;;) localStorage.setItem('fill' + i++, chunk); } catch (e) { /* full at 1 MiB steps */ }
      try { for (let j = 0; ; j++) localStorage.setItem('small' + j, 'x'.repeat(1024)); } catch (e) { /* full */ }
      const log = __modules.S.log;
      __modules.S.vals.t1_Cm = '4'.repeat(4096);
      return [before, __modules.save(), __modules.S.log === log, __modules.S.log.length];
    });
    assert.deepEqual(r, [true, false, true, 1]);
    await page.evaluate(() => __modules.saveSoon());
    await page.clock.runFor(401);
    assert.equal(await page.textContent('.toast.err'), '本机存储写不进去（空间满或隐私模式），记录可能丢，请先导出或截图留存');
    await page.evaluate(() => { __modules.TOAST.remove(); __modules.saveSoon(); });
    await page.clock.runFor(401);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.toast').length), 0);
  });
});
