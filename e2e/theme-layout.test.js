// Theme tokens, text size, stacking, the two shell layouts, the compatibility
// helpers and the style nonce, in Chromium against the real page.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const crypto = require('node:crypto');
const { serve } = require('../config/static-server.js');
const { launchBrowser } = require('./browser.js');

// token: light | dark
const TOKENS = `
ground #e8f1fa #070b0e|panel #fff #151c24|panel-2 #f3f8fd #1b2530|sunk #dce8f5 #0e141b|ink #0b2e66 #f1f5fa
ink-2 #4a5f7a #b0bcc9|ink-3 #546a80 #8e9baa|rule #d3e0ee #33404d|rule-2 #e6eef7 #26323e|grid #dde8f4 #1b2834
control-border #73879d #647991|accent #06f #1f6fe5|accent-ink #005dea #6ba6ff|accent-2 #008ccc #4a91f7
accent-soft #e2eeff #0e274a|accent-d #0052cc #1558bd|on-accent #fff #fff|fig #06f #5a9bff|fig-2 #008ccc #74b5ff
warn #d97706 #ffb547|warn-ink #a55a05 #ffc46b|warn-soft #fdf1df #33260f|good #117655 #4cc99a|good-ink #117655 #4cc99a
good-soft #e4f4ee #0f2a22|on-good #fff #06231b|bad #c62828 #ff8a80|bad-ink #c62828 #ff8a80|bad-soft #fdecec #3a1c22
mark #0b2e66 #1f6fe5|mark-soft #ddebff #132b4d|fill #0066ff1a #1f6fe529|bar-a #0b2e66 #0a1730|on-bar #fff #fff
on-bar-2 #b7c6db #b7c6db|focus #005dea #8cc4ff|hi inset 0 1px 0 #ffffff8c;inset 0 1px 0 #ffffff12
sh-e1 0 1px 2px #0b2e661a;0 1px 2px #00000073
sh-e2 0 1px 2px #0b2e660d, 0 8px 22px -14px #0b2e664d;0 1px 2px #0006, 0 10px 24px -16px #000000bf
sh-e3 0 2px 6px #0b2e6614, 0 22px 48px -24px #0b2e6670;0 2px 6px #00000080, 0 24px 50px -26px #000000d9
shadow-2 0 1px 2px #0b2e660d, 0 10px 26px -14px #0b2e6647;0 1px 2px #0006, 0 12px 30px -16px #000000bf`
  .trim().split(/\n|\|/).map((line) => {
    const name = line.slice(0, line.indexOf(' '));
    const rest = line.slice(name.length + 1);
    const [light, dark] = rest.includes(';') ? rest.split(';') : rest.split(' ');
    return { name: '--' + name, light, dark };
  });
const norm = (v) => v.trim().replace(/\s*,\s*/g, ', ');

let server;
let browser;
let base;
test.before(async () => {
  server = await serve(path.join(__dirname, '..'), 0);
  browser = await launchBrowser();
  base = `http://127.0.0.1:${server.address().port}`;
});
test.after(async () => { await browser.close(); server.close(); });

// The real page draws its first view once the engine is up; checks that put
// their own markup into #app start after that.
async function open(url, { width = 1300, height = 900, scheme = 'light' } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ colorScheme: scheme, reducedMotion: 'no-preference' });
  await page.goto(base + url);
  // The page's first draw replaces #app once the engine is ready.
  if (url.startsWith('/app/')) await page.waitForFunction(() => document.documentElement.dataset.engine);
  return page;
}

test('all 41 tokens in light and dark, by data-theme and the system scheme', async () => {
  assert.equal(TOKENS.length, 41);
  const page = await open('/app/index.html');
  for (const [theme, scheme, want] of [['', 'light', 'light'], ['', 'dark', 'dark'], ['light', 'dark', 'light'],
    ['dark', 'light', 'dark'], ['light', 'light', 'light'], ['dark', 'dark', 'dark']]) {
    await page.emulateMedia({ colorScheme: scheme });
    const seen = await page.evaluate(([t, names]) => {
      document.documentElement.dataset.theme = t;
      const cs = getComputedStyle(document.documentElement);
      return names.map((n) => cs.getPropertyValue(n));
    }, [theme, TOKENS.map((t) => t.name)]);
    TOKENS.forEach((t, i) => assert.equal(norm(seen[i]), t[want], `${t.name} with data-theme "${theme}", ${scheme} scheme`));
  }
  await page.close();
});

test('a drawing stroke follows the theme and the system scheme without a redraw', async () => {
  const page = await open('/app/index.html');
  await page.evaluate(() => {
    document.getElementById('app').insertAdjacentHTML('beforeend',
      '<svg class="dwg" viewBox="0 0 10 10"><path id="probe" d="M0 0H10"/></svg>');
    document.getElementById('probe').style.stroke = 'var(--fig)';
  });
  const stroke = () => page.evaluate(() => getComputedStyle(document.getElementById('probe')).stroke);
  assert.equal(await stroke(), 'rgb(0, 102, 255)');
  await page.evaluate(() => { document.documentElement.dataset.theme = 'dark'; });
  assert.equal(await stroke(), 'rgb(90, 155, 255)');
  await page.evaluate(() => { document.documentElement.dataset.theme = ''; });
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.equal(await stroke(), 'rgb(90, 155, 255)', 'a switch of the system scheme while open');
  await page.close();
});

test('the machine-contour preview draws CUT and BEND 1.5 px wide at any zoom', async () => {
  const page = await open('/app/index.html');
  const seen = await page.evaluate(() => {
    // an SVG shaped as the sheet writer's 'auto' output, shown ten times enlarged
    document.getElementById('app').innerHTML = '<div id="auto-cut-preview" class="sheet"><svg class="dwg" '
      + 'viewBox="0 0 20 10"><g fill="none" stroke="black" stroke-width="0.2"><g data-layer="CUT"><path d="M1 1H19V9H1Z"/></g>'
      + '<g data-layer="BEND" stroke-dasharray="2 1"><path d="M10 1V9"/></g></g></svg></div>';
    const box = document.querySelector('#auto-cut-preview svg').getBoundingClientRect();
    const style = (sel) => getComputedStyle(document.querySelector(sel));
    const cut = style('[data-layer="CUT"] path');
    const bend = style('[data-layer="BEND"] path');
    return { scale: box.width / 20, cut: [cut.stroke, cut.strokeWidth, cut.vectorEffect],
      bend: [bend.stroke, bend.strokeWidth, bend.strokeDasharray, bend.vectorEffect] };
  });
  assert.ok(seen.scale > 10, 'drawn enlarged');
  assert.deepEqual(seen.cut, ['rgb(0, 102, 255)', '1.5px', 'non-scaling-stroke']);
  assert.deepEqual(seen.bend, ['rgb(11, 46, 102)', '1.5px', '6px, 4px', 'non-scaling-stroke']);
  await page.close();
});

test('text-size mode raises every title-bar button to 54 px', async () => {
  const page = await open('/app/index.html', { width: 400 });
  const heights = (big) => page.evaluate((b) => {
    document.documentElement.dataset.big = b;
    return [...document.querySelectorAll('.bar .icb')].map((el) => {
      el.hidden = false;
      return el.getBoundingClientRect().height;
    });
  }, big);
  assert.ok((await heights('')).every((h) => h >= 48));
  const big = await heights('1');
  assert.equal(big.length, 5);
  assert.ok(big.every((h) => h >= 54), String(big));
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).fontSize), '18px');
  const clamp = await page.evaluate(() => {
    document.getElementById('app').insertAdjacentHTML('beforeend', '<div class="menu"><button class="item"><span class="nm">名</span></button></div>');
    return getComputedStyle(document.querySelector('.menu .item .nm')).webkitLineClamp;
  });
  assert.equal(clamp, '3', 'tile names may take three lines');
  await page.close();
});

test('layers stack in the fixed order, and `hidden` wins over any display rule', async () => {
  const page = await open('/app/index.html');
  const z = await page.evaluate(() => {
    const add = (html) => { document.body.insertAdjacentHTML('beforeend', html); return document.body.lastElementChild; };
    const app = document.getElementById('app');
    app.dataset.flowKind = 'input';
    app.innerHTML = '<div id="pfig"></div><div id="flow-nav"></div>';
    const zoom = add('<div class="zoom"><div class="zbar"></div><div class="zhandle"></div><div class="zhint"></div><div class="zcard"></div></div>');
    const els = {
      nestask: add('<div class="nestask"></div>'), toast: add('<div class="toast">t</div>'), nestfs: add('<div class="nestfs"></div>'),
      dlgov: add('<div class="dlgov" id="exov"></div>'), navov: add('<div class="navov"></div>'), zoom,
      bar: document.querySelector('.bar'), flowNav: document.getElementById('flow-nav'), pfig: document.getElementById('pfig'),
      zbar: zoom.children[0], zhandle: zoom.children[1], zhint: zoom.children[2], zcard: zoom.children[3],
    };
    const out = {};
    for (const [k, el] of Object.entries(els)) out[k] = getComputedStyle(el).zIndex;
    const hiddenTile = add('<div class="dlgov" hidden></div>');
    out.hiddenDisplay = getComputedStyle(hiddenTile).display;
    document.documentElement.dataset.shell = 'desktop';
    out.rail = getComputedStyle(els.navov).zIndex;
    return out;
  });
  assert.deepEqual(z, {
    nestask: '125', toast: '120', nestfs: '110', dlgov: '100', navov: '90', zoom: '60', bar: '30', flowNav: '21', pfig: '20',
    zbar: '8', zhandle: '7', zhint: '6', zcard: '5', hiddenDisplay: 'none', rail: '2',
  });
  await page.close();
});

test('breakpoints change what the table says at each width', async () => {
  const probe = () => {
    document.getElementById('app').innerHTML = ''
      + '<div class="menu"><button class="item"><svg viewBox="0 0 100 70"></svg></button></div>'
      + '<div class="acts-sub"><button>a</button><button>b</button></div>'
      + '<div class="scroll"><table><tr><th>x</th></tr><tr><td data-label="x">1</td></tr></table></div>';
    document.querySelector('#title').insertAdjacentHTML('beforeend', '<span class="k">选择构件开始计算</span>');
    document.body.insertAdjacentHTML('beforeend', '<div class="dlgov" id="exov"><div class="dlg">t</div></div>'
      + '<div class="dlgov"><div class="dlg">a</div></div>');
    const [task, account] = [...document.querySelectorAll('.dlg')].map((d) => d.getBoundingClientRect().height);
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    return {
      titleNote: cs('#title .k').display !== 'none',
      icon: document.querySelector('.menu .item svg').getBoundingClientRect().width,
      actsColumns: cs('.acts-sub').gridTemplateColumns.split(' ').length,
      headRow: cs('.scroll tr').display !== 'none',
      account: Math.round(account / innerHeight * 100), task: Math.round(task / innerHeight * 100),
    };
  };
  const cases = [
    { width: 340, want: { titleNote: false, icon: 40, actsColumns: 1, headRow: false, account: 94 } },
    { width: 400, want: { titleNote: false, icon: 64, actsColumns: 2, headRow: false, account: 94 } },
    { width: 500, want: { titleNote: true, icon: 64, actsColumns: 2, headRow: false, account: 94 } },
    { width: 800, want: { titleNote: true, icon: 64, actsColumns: 2, headRow: true } },
  ];
  for (const c of cases) {
    const page = await open('/e2e/pages/nav-fake.html', { width: c.width, height: 800 });
    await page.waitForFunction(() => document.documentElement.dataset.navReady === '1');
    const seen = await page.evaluate(probe);
    const { account, task, ...rest } = seen;
    const { account: wantAccount, ...wantRest } = c.want;
    assert.deepEqual(rest, wantRest, 'width ' + c.width);
    if (wantAccount) assert.equal(account, wantAccount, 'account panel at ' + c.width);
    assert.ok(task < 50, 'the task panel keeps its content height at ' + c.width);
    await page.close();
  }
});

test('reduced motion turns transitions off; a low landscape window gets a 52 px title bar', async () => {
  const page = await open('/e2e/pages/nav-fake.html', { width: 800, height: 400 });
  await page.waitForFunction(() => document.documentElement.dataset.navReady === '1');
  const motion = () => page.evaluate(() => {
    document.getElementById('navbtn').click();
    const d = getComputedStyle(document.querySelector('.navdrawer')).transitionDuration;
    window.NAV.close();
    return d;
  });
  assert.equal(await motion(), '0.21s');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  assert.equal(await motion(), '0s');
  assert.equal(await page.evaluate(() => document.querySelector('.bar-in').getBoundingClientRect().height), 52);
  await page.close();
});

test('desktop shell: at 1100 px the whole body scrolls with the rail in place; at 1300 px only the page', async () => {
  for (const [width, bodyScrolls] of [[1100, true], [1300, false]]) {
    const page = await open('/e2e/pages/nav-fake.html?desktop=1&fill=30', { width, height: 700 });
    await page.waitForFunction(() => document.documentElement.dataset.navReady === '1');
    const seen = await page.evaluate(() => {
      const root = document.scrollingElement;
      const app = document.getElementById('app');
      root.scrollTop = 400;
      app.scrollTop = 400;
      const rail = document.querySelector('.navdrawer').getBoundingClientRect();
      const bar = document.querySelector('.bar').getBoundingClientRect();
      return { root: root.scrollTop, app: app.scrollTop, railX: rail.x, railTop: rail.top, railH: rail.height, barX: bar.x };
    });
    assert.equal(seen.railX, 0, `rail on the left at ${width}`);
    assert.equal(seen.barX, 240, `title bar beside the rail at ${width}`);
    assert.equal(seen.railTop, 0, `rail stays in view at ${width}`);
    assert.equal(seen.railH, 700);
    if (bodyScrolls) assert.deepEqual([seen.root > 0, seen.app], [true, 0]);
    else assert.deepEqual([seen.root, seen.app > 0], [0, true]);
    await page.close();
  }
});

test('the compatibility helpers stand in for missing built-ins', async () => {
  const page = await browser.context.newPage();
  await page.addInitScript(() => {
    delete Object.hasOwn;
    delete Crypto.prototype.randomUUID;
  });
  await page.goto(base + '/app/index.html');
  const seen = await page.evaluate(() => ({
    uuids: Array.from({ length: 200 }, () => crypto.randomUUID()),
    own: [Object.hasOwn({ a: 1 }, 'a'), Object.hasOwn({ a: 1 }, 'toString'), Object.hasOwn('abc', 'length')],
  }));
  assert.ok(seen.uuids.every((u) => /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(u)));
  assert.equal(new Set(seen.uuids).size, 200);
  assert.deepEqual(seen.own, [true, false, true]);
  await page.close();
});

test('under the shell\'s policy with a fresh style nonce the page, pictograms and menu raise no violation', async () => {
  const page = await browser.context.newPage();
  const nonce = String(crypto.randomInt(1, 2 ** 47));
  await page.route('**/app/index.html', async (route) => {
    const res = await route.fetch();
    const body = (await res.text()).replaceAll('__OVSM_STYLE_NONCE__', nonce);
    await route.fulfill({
      status: 200, body, contentType: 'text/html; charset=utf-8',
      headers: { 'Content-Security-Policy': "default-src 'self'; connect-src 'self' https://api.orvane.com; "
        + "img-src 'self' blob: data:; script-src 'self' 'wasm-unsafe-eval'; "
        + `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'` },
    });
  });
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));
  });
  await page.goto(base + '/app/index.html');
  await page.evaluate(() => window.__pageModules);
  const seen = await page.evaluate(async () => {
    const { BRAND, ICON, METAL_DEFS } = __modules;
    const esc = (s) => String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
    // A stage of its own: the page's first draw may still replace #app.
    const stage = document.body.appendChild(document.createElement('div'));
    stage.innerHTML = METAL_DEFS + '<div class="menu">'
      + Object.keys(ICON).map((k) => `<button class="item" type="button"><svg viewBox="0 0 100 70">${ICON[k]}</svg><span class="nm">${k}</span></button>`).join('')
      + `</div><img src="${BRAND.mark}" alt=""><img src="${BRAND.wordLight}" alt="">`;
    const model = () => ({ mark: BRAND.mark, view: 'home', mode: 'MANUAL', unit: 'MM', modeName: '手动', modeHint: 'h',
      version: '1', status: 's', statusLabel: 's' });
    const nav = __modules.OVNavShell.create({ model, beforeOpen() {}, isDesktop: () => false, onView() {}, onMode() {},
      onNotices() {}, onAccount() {}, escape: esc });
    nav.open();
    await new Promise((r) => setTimeout(r, 300));
    const defs = document.querySelector('svg.metal-defs').getBoundingClientRect();
    return {
      violations: window.__violations,
      barColour: getComputedStyle(document.querySelector('.bar')).backgroundColor,
      defsSize: [defs.width, defs.height],
      imagesLoaded: [...document.images].every((img) => img.complete && img.naturalWidth > 0),
      gradient: getComputedStyle(stage.querySelector('.menu svg rect, .menu svg path')).fill,
    };
  });
  assert.deepEqual(seen.violations, []);
  assert.equal(seen.barColour, 'rgb(11, 46, 102)', 'the nonced style element applies');
  assert.deepEqual(seen.defsSize, [0, 0]);
  assert.ok(seen.imagesLoaded);
  assert.match(seen.gradient, /url\("?#mtV"?\)/);
  await page.close();
});
