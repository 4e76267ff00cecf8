// A stand-in page for the navigation shell: the real skeleton and style sheet
// of app/index.html, the real calculator/nav-shell.js, and a small fake model whose calls
// are recorded in window.calls. Query: desktop=1 (rail), fill=N (N filler sections).
(async function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  const html = await (await fetch('/app/index.html')).text();
  const source = new DOMParser().parseFromString(html, 'text/html');
  const style = document.createElement('style');
  style.textContent = source.querySelector('style').textContent;
  document.head.appendChild(style);
  for (const sel of ['.bar', '#app', 'footer']) document.body.appendChild(document.importNode(source.querySelector(sel), true));
  const app = document.getElementById('app');
  app.textContent = '';
  for (let i = 0; i < Number(params.get('fill') || 0); i++) {
    const sect = document.createElement('section');
    sect.className = 'sect';
    sect.textContent = '第 ' + (i + 1) + ' 段';
    app.appendChild(sect);
  }

  const { OVNavShell } = await import('/app/calculator/nav-shell.js');

  const calls = (window.calls = []);
  const fake = (window.fake = {
    view: 'home', mode: 'MANUAL', unit: 'MM', status: '登录 / 注册', statusLabel: '登录 / 注册', version: '3.21.7',
  });
  const esc = (s) => String(s == null ? '' : s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]));
  const nav = (window.NAV = OVNavShell.create({
    model: () => ({
      ...fake, mark: 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>'),
      modeName: fake.mode === 'AUTO' ? '自动化加工' : '手动加工', modeHint: fake.mode === 'AUTO' ? '激光' : '剪板',
    }),
    beforeOpen: () => calls.push(['beforeOpen']),
    isDesktop: () => document.documentElement.dataset.shell === 'desktop',
    onView: (v) => { calls.push(['onView', v]); fake.view = v; nav.markActive(); },
    onMode: (m) => { calls.push(['onMode', m]); fake.mode = m === 'auto' ? 'AUTO' : 'MANUAL'; nav.markActive(); },
    onNotices: () => calls.push(['onNotices', performance.now()]),
    onAccount: () => calls.push(['onAccount', performance.now()]),
    escape: esc,
  }));
  const on = (id, fn) => document.getElementById(id).addEventListener('click', fn);
  on('navbtn', () => nav.open());
  on('unitb', () => { fake.unit = fake.unit === 'MM' ? 'CM' : 'MM'; document.getElementById('unitl').textContent = fake.unit; });
  on('big', () => { document.documentElement.dataset.big = document.documentElement.dataset.big === '1' ? '' : '1'; });
  on('theme', () => { document.documentElement.dataset.theme = document.documentElement.dataset.theme === 'dark' ? 'light' : 'dark'; });
  // The page's Escape order, reduced to the one layer present here.
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape') nav.close(); });

  if (params.get('desktop') === '1') {
    document.documentElement.dataset.shell = 'desktop';
    nav.open();
    nav.asSidebar();
  }
  document.documentElement.dataset.navReady = '1';
})();
