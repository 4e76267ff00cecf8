// Acts as a user who scrolls a long page down in the real shell and then
// opens another view, by a tile and by the rail (injected by shell_test_host
// --inject at document start). Each new view is read at its first frame:
// where the page column and the window stand, and whether the view's first
// element is on screen. Runs after driver-prelude.js (post, pause, $, until),
// as driverScript() joins them.
(function () {
  'use strict';
  if (!location.pathname.endsWith('/app.html')) return;
  const column = () => $('#app');
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

  // Scrolls the page column (or the window, where it scrolls instead) to its end.
  async function scrollDown() {
    column().scrollTop = column().scrollHeight;
    window.scrollTo(0, document.documentElement.scrollHeight);
    await frame();
    return { column: Math.round(column().scrollTop), window: Math.round(window.scrollY) };
  }

  async function where() {
    await frame();
    const first = column().firstElementChild;
    const top = first ? first.getBoundingClientRect().top : NaN;
    return {
      column: Math.round(column().scrollTop), window: Math.round(window.scrollY),
      firstShown: top >= 0 && top < window.innerHeight,
    };
  }

  async function main() {
    const r = {};
    try {
      (await until(() => $('[data-first-mode="manual"]'), 'the first-use question')).click();
      await until(() => !$('#exov'), 'the first-use question to close');
      r.width = window.innerWidth;
      r.homeScrolled = await scrollDown();
      $('[data-go="t1"]').click();
      await until(() => $('#t1_Cm'), 'the tee page');
      r.byTile = await where();
      r.pageScrolled = await scrollDown();
      $('.navdrawer [data-navview="home"]').click();
      await until(() => $('[data-go="t1"]'), 'the home page');
      r.byRail = await where();
    } catch (e) {
      r.failed = String(e && e.stack ? e.stack : e);
    }
    post({ page: 'views', results: r, done: true });
  }

  if (document.readyState === 'complete') main();
  else window.addEventListener('load', () => { main(); });
})();
