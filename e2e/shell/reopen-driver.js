// Acts as a user who opens a kept record the moment the shell shows it after
// a restart (injected by shell_test_host --inject at document start). The
// record's open button is clicked as soon as it exists, with no wait for
// anything else; every toast shown until the record's page holds its value
// is kept. A refused first click is followed by a second, as a user would.
// Runs after driver-prelude.js (post, pause, $, until), as driverScript() joins them.
(function () {
  'use strict';
  if (!location.pathname.endsWith('/app.html')) return;
  const toasts = [];
  new MutationObserver(() => {
    const t = $('.toast');
    if (t && toasts[toasts.length - 1] !== t.textContent) toasts.push(t.textContent);
  }).observe(document, { childList: true, subtree: true, characterData: true });

  const opened = () => __modules.S.view === 'calc' && $('#t1_Cm') && $('#t1_Cm').value === '520';

  async function main() {
    const r = {};
    try {
      const open = await until(() => $('#app [data-open]'), 'a record to open', WAIT_MS);
      r.engineAtClick = document.documentElement.dataset.engine || '';
      open.click();
      r.clicks = 1;
      await until(() => opened() || toasts.length, 'the record or a toast');
      if (!opened()) {
        await pause(300);
        (await until(() => $('#app [data-open]') || $('.navdrawer [data-navview="log"]'), 'the list again')).click();
        const again = await until(() => $('#app [data-open]'), 'the record again');
        again.click();
        r.clicks = 2;
        await until(opened, 'the record on the second click');
      }
      r.opened = true;
    } catch (e) {
      r.failed = String(e && e.stack ? e.stack : e);
    }
    r.toasts = toasts.slice();
    post({ page: 'reopen', results: r, done: true });
  }

  main();
})();
