// The navigation shell in jsdom with a hand-driven clock: drawer and rail,
// click rules, timing of removal and delayed panels, escaping, markActive.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');
const { loadPageModules } = require('./helpers/page-modules.js');
const BAR = '<header class="bar"><button id="navbtn">menu</button><button id="big" hidden></button>'
  + '<button id="theme" hidden></button><button id="unitb" hidden><b id="unitl">MM</b></button></header>';

// Timers and animation frames run only when the test moves the clock.
function manualClock(window) {
  let now = 0;
  let queue = [];
  const add = (fn, ms) => { queue.push({ at: now + (ms || 0), fn }); return queue.length; };
  window.setTimeout = add;
  window.requestAnimationFrame = (fn) => add(fn, 16);
  return {
    tick(ms) {
      const until = now + ms;
      for (;;) {
        const due = queue.filter((q) => q.at <= until).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        queue = queue.filter((q) => q !== due);
        now = due.at;
        due.fn();
      }
      now = until;
    },
  };
}

async function setup({ desktop = false, model = {}, bar = BAR } = {}) {
  const dom = new JSDOM('<!doctype html><body>' + bar + '<main id="app"></main></body>', { runScripts: 'outside-only' });
  const { window } = dom;
  const clock = manualClock(window);
  const { OVNavShell } = await loadPageModules(dom.getInternalVMContext(), ['calculator/nav-shell.js']);
  const calls = [];
  const state = {
    mark: 'data:image/svg+xml,x', view: 'home', mode: 'MANUAL', unit: 'MM', modeName: '手动加工',
    modeHint: '现场放样', version: '3.21.7', status: '登录 / 注册', statusLabel: '登录 / 注册', ...model,
  };
  const esc = (s) => String(s == null ? '' : s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
  const nav = OVNavShell.create({
    model: () => { calls.push(['model']); return { ...state }; },
    beforeOpen: () => calls.push(['beforeOpen']),
    isDesktop: () => desktop,
    onView: (v) => calls.push(['onView', v]),
    onMode: (m) => calls.push(['onMode', m]),
    onNotices: () => calls.push(['onNotices']),
    onAccount: () => calls.push(['onAccount']),
    escape: esc,
  });
  const doc = window.document;
  const $ = (sel) => doc.querySelector(sel);
  const click = (sel) => $(sel).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  const named = (name) => calls.filter((c) => c[0] === name);
  return { window, doc, $, click, nav, clock, calls, named, state, OVNavShell };
}

test('drawer and rail differ only where the desktop marker says so', async () => {
  for (const desktop of [false, true]) {
    const t = await setup({ desktop });
    t.$('#navbtn').focus();
    t.nav.open();
    const ov = t.nav.element();
    assert.ok(ov && ov.classList.contains('navov') && ov.parentNode === t.doc.body);
    assert.equal(t.doc.body.classList.contains('nav-open'), !desktop, 'nav-open only for the drawer');
    assert.equal(ov.classList.contains('open'), false, 'class open waits for the next frame');
    t.clock.tick(16);
    assert.ok(ov.classList.contains('open'));
    assert.equal(t.doc.activeElement, t.$('.navclose'), 'close button focused');
    const aside = t.$('.navdrawer');
    assert.deepEqual([aside.getAttribute('role'), aside.getAttribute('aria-modal'), aside.getAttribute('aria-label')],
      ['dialog', 'true', '主菜单']);

    t.state.statusLabel = '查看账号状态';
    t.nav.close();
    if (desktop) {
      assert.equal(t.nav.element(), ov, 'the rail stays on a plain close');
      assert.equal(t.$('[data-navstatus]').textContent, '查看账号状态');
      t.nav.close(true);
    }
    assert.equal(t.nav.element(), null);
    assert.equal(ov.classList.contains('open'), false);
    assert.equal(t.doc.body.classList.contains('nav-open'), false);
    t.clock.tick(209);
    assert.ok(ov.isConnected, 'still sliding out at 209 ms');
    t.clock.tick(1);
    assert.equal(ov.isConnected, false, 'removed at 210 ms');
    assert.equal(t.doc.activeElement, t.$('#navbtn'), 'focus back to the opener');
  }
});

test('open() builds once, calls beforeOpen first and reads the model afresh each time', async () => {
  const t = await setup();
  t.nav.open();
  t.nav.open();
  assert.equal(t.doc.querySelectorAll('.navov').length, 1);
  assert.deepEqual(t.calls.slice(0, 2), [['beforeOpen'], ['model']]);
  t.nav.close();
  t.clock.tick(210);
  t.state.version = '9.9.9';
  t.state.view = 'tpl';
  t.nav.open();
  assert.match(t.$('.navfoot').textContent, /版本 9\.9\.9$/);
  assert.deepEqual([...t.doc.querySelectorAll('.navitem.active')].map((e) => e.dataset.navview), ['tpl']);
});

test('model texts are escaped in the markup', async () => {
  const hostile = '"><img src=x onerror=alert(1)>';
  const t = await setup({ model: { status: hostile, modeName: hostile, modeHint: hostile, unit: hostile, version: hostile, mark: hostile } });
  t.nav.open();
  assert.equal(t.doc.querySelectorAll('img').length, 1, 'only the brand mark is an image');
  assert.equal(t.$('[data-navstatus]').textContent, hostile);
  assert.equal(t.$('[data-workmode-label]').textContent, hostile);
  assert.equal(t.$('.navbrand img').getAttribute('src'), hostile);
});

test('clicks follow the menu rules; settings and mode keep the menu open', async () => {
  const cases = [
    { sel: '[data-navview="log"] small', calls: [['onView', 'log']], stays: false },
    { sel: '.navov', calls: [], stays: false },
    { sel: '.navclose', calls: [], stays: false },
    { sel: '[data-workmode="auto"] b', calls: [['onMode', 'auto']], stays: true },
    { sel: '[data-navsettings]', calls: [], stays: true },
  ];
  for (const c of cases) {
    const t = await setup();
    t.nav.open();
    t.click(c.sel);
    assert.deepEqual(t.calls.filter((x) => x[0].startsWith('on')), c.calls, c.sel);
    assert.equal(Boolean(t.nav.element()), c.stays, c.sel);
  }
});

test('the settings row toggles with aria-expanded', async () => {
  const t = await setup();
  t.nav.open();
  const btn = t.$('[data-navsettings]');
  assert.ok(t.$('.navsettings').hidden);
  t.click('[data-navsettings]');
  assert.equal(t.$('.navsettings').hidden, false);
  assert.equal(btn.getAttribute('aria-expanded'), 'true');
  t.click('[data-navsettings] b');
  assert.ok(t.$('.navsettings').hidden);
  assert.equal(btn.getAttribute('aria-expanded'), 'false');
});

test('a setting clicks its title-bar button; the unit label follows the model', async () => {
  const t = await setup();
  const pressed = [];
  for (const id of ['big', 'theme', 'unitb']) t.$('#' + id).addEventListener('click', () => pressed.push(id));
  t.$('#unitb').addEventListener('click', () => { t.state.unit = 'CM'; });
  t.nav.open();
  t.click('[data-setting="big"]');
  t.click('[data-setting="theme"] small');
  t.click('[data-setting="unitb"]');
  assert.deepEqual(pressed, ['big', 'theme', 'unitb']);
  assert.equal(t.$('[data-setting="unitb"] b').textContent, 'CM');
  assert.ok(t.nav.element(), 'menu stays open');
});

test('missing title-bar targets and status line never throw', async () => {
  const t = await setup({ bar: '' });
  t.nav.open();
  for (const id of ['big', 'theme', 'unitb']) t.click(`[data-setting="${id}"]`);
  t.$('[data-navstatus]').remove();
  t.nav.refreshStatus();
  t.nav.markActive();
  t.nav.close();
  t.nav.close();
});

test('notices and account open 210 ms after the menu closes, drawer and rail alike', async () => {
  for (const desktop of [false, true]) {
    for (const [sel, name] of [['[data-navnotices]', 'onNotices'], ['[data-navaccount] small', 'onAccount']]) {
      const t = await setup({ desktop });
      t.nav.open();
      t.click(sel);
      assert.equal(Boolean(t.nav.element()), desktop, 'rail stays, drawer goes');
      t.clock.tick(209);
      assert.equal(t.named(name).length, 0);
      t.clock.tick(1);
      assert.equal(t.named(name).length, 1);
    }
  }
});

test('markActive marks the view (component page as home) and the mode, with or without a menu', async () => {
  const t = await setup({ model: { view: 'calc', mode: 'AUTO', modeName: '自动化加工', modeHint: '设备' } });
  t.nav.markActive();
  t.nav.open();
  t.nav.markActive();
  const home = t.$('[data-navview="home"]');
  assert.ok(home.classList.contains('active'));
  assert.equal(home.getAttribute('aria-current'), 'page');
  assert.equal(t.$('[data-workmode="auto"]').getAttribute('aria-pressed'), 'true');
  assert.equal(t.$('[data-workmode="manual"]').getAttribute('aria-pressed'), 'false');
  t.state.view = 'log';
  t.state.mode = 'MANUAL';
  t.state.modeName = '手动加工';
  t.nav.markActive();
  assert.equal(home.getAttribute('aria-current'), null);
  assert.equal(home.classList.contains('active'), false);
  assert.equal(t.$('[data-navview="log"]').getAttribute('aria-current'), 'page');
  assert.equal(t.$('.navmodetrack').dataset.manufacturingMode, 'MANUAL');
  assert.equal(t.$('[data-workmode-label]').textContent, '手动加工');
});

test('asSidebar turns the dialog into a navigation landmark without key handling', async () => {
  const t = await setup({ desktop: true });
  t.nav.asSidebar();
  t.nav.open();
  t.nav.asSidebar();
  const aside = t.$('.navdrawer');
  assert.equal(aside.getAttribute('role'), 'navigation');
  assert.equal(aside.hasAttribute('aria-modal'), false);
  assert.equal(t.doc.body.classList.contains('nav-open'), false);
});

test('the module global and its instances are frozen', async () => {
  const t = await setup();
  assert.ok(Object.isFrozen(t.OVNavShell));
  assert.ok(Object.isFrozen(t.nav));
});
