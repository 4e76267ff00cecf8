// Acts as a new user on the real page inside the shell (injected by
// shell_test_host --inject at document start) to keep a project record across
// a restart. ?phase=save: answers the first-use question, computes a tee and
// saves the record. ?phase=reopen: finds the record in the rail's records
// list, opens it, deletes it and takes the deletion back.
// Runs after driver-prelude.js (post, pause, $, until), as driverScript() joins them.
(function () {
  'use strict';
  if (!location.pathname.endsWith('/app.html')) return;
  const phase = new URLSearchParams(location.search).get('phase');
  const rows = () => Array.from(document.querySelectorAll('#app .rec[data-id]'));

  function type(el, text) {
    el.value = text;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }

  // What the user sees when the rail first shows: the engine may still load.
  // (The page's module scripts hold DOMContentLoaded back, so it is no measure.)
  const firstPaint = new Promise((resolve) => {
    const seen = () => ({
      rail: !!$('.navdrawer[role="navigation"]'),
      engine: document.documentElement.dataset.engine || '',
    });
    const watch = new MutationObserver(() => {
      if (!$('.navdrawer[role="navigation"]')) return;
      watch.disconnect();
      resolve(seen());
    });
    watch.observe(document, { childList: true, subtree: true });
  });

  async function savePhase(r) {
    (await until(() => $('[data-first-mode="manual"]'), 'the first-use question')).click();
    await until(() => !$('#exov'), 'the first-use question to close');
    $('[data-go="t1"]').click();
    type(await until(() => $('#t1_Cm'), 'the tee page'), '520');
    const button = await until(() => $('#savebtn'), 'the save button');
    button.click();
    r.button = button.textContent;
    r.stored = JSON.parse(localStorage.getItem('sm10')).log.map((x) => ({ k: x.k, pv: x.pv }));
  }

  async function reopenPhase(r) {
    $('.navdrawer [data-navview="log"]').click();
    await until(() => rows().length, 'the records list');
    r.rows = rows().map((row) => row.querySelector('.nm').textContent + ' | ' + row.querySelector('.pv').textContent);
    const search = $('[data-list-search]');
    type(search, '主管周长 520');
    r.found = rows().filter((row) => !row.hidden).length;
    type(search, '不存在的词');
    r.hiddenByOther = rows().filter((row) => row.hidden).length;
    $('#app [data-open]').click();
    r.opened = await until(() => __modules.S.view === 'calc' && $('#t1_Cm') && [__modules.S.cur, $('#t1_Cm').value], 'the record to open');
    $('.navdrawer [data-navview="log"]').click();
    (await until(() => $('#app [data-del]'), 'the delete button')).click();
    await until(() => rows().length === 0 && $('.toast.action button'), 'the deletion');
    r.undoToast = $('.toast').firstChild.textContent;
    $('.toast.action button').click();
    await until(() => rows().length === 1, 'the undo');
    r.afterUndo = JSON.parse(localStorage.getItem('sm10')).log.length;
    r.current = $('.navitem[aria-current="page"]').getAttribute('data-navview');
  }

  async function main() {
    const r = {};
    try {
      r.firstPaint = await firstPaint;
      await until(() => ['ready', 'failed'].includes(document.documentElement.dataset.engine), 'the engine');
      if (phase === 'save') await savePhase(r);
      else await reopenPhase(r);
    } catch (e) {
      r.failed = String(e && e.stack ? e.stack : e);
    }
    post({ page: 'lists', phase, results: r, done: true });
  }

  if (document.readyState === 'complete') main();
  else window.addEventListener('load', () => { main(); });
})();
