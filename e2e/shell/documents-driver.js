// Acts as a new user on the real page inside the shell (injected by
// shell_test_host --inject at document start): answers the first-use question,
// opens a component from its tile, saves a work sheet and drawings through the
// panels and the Save As dialog, and reports what the page showed.
// ?phase=save or ?phase=cancel.
// Runs after driver-prelude.js (post, pause, $, until, openComponent), as driverScript() joins them.
(function () {
  'use strict';
  if (!location.pathname.endsWith('/app.html')) return;
  const phase = new URLSearchParams(location.search).get('phase');

  // Toasts fade; every one shown is kept in order (watched once the body exists).
  const toasts = [];
  let read = 0;
  const watchToasts = () => new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.classList && n.classList.contains('toast')) toasts.push(n.textContent);
      }
    }
  }).observe(document.body, { childList: true });
  const nextToast = async () => {
    await until(() => toasts.length > read, 'a toast');
    return toasts[read++];
  };

  async function press(sel) {
    const el = await until(() => $(sel), sel);
    el.click();
  }

  function type(sel, text) {
    const el = $(sel);
    el.value = text;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }

  // The drawing button sits beside the nesting action; without the nesting
  // module the panel is opened as the button would.
  async function openDrawingPanel() {
    const button = $('#dxfbtn');
    if (button) button.click();
    else __modules.openDxfSheet();
    await until(() => $('#exov[data-export-kind="drawing"] #dxfnm'), 'the drawing panel');
  }

  async function savePdf(no) {
    await press('#pdfbtn');
    await until(() => $('#wono'), 'the PDF panel');
    if (no !== undefined) type('#wono', no);
    type('#wonote', '3 号炉 A 段保温');
    const shown = $('#wono').value;
    await press('#wogo');
    return { no: shown, toast: await nextToast(), wo: __modules.S.wo };
  }

  async function saveDrawing(button, cutOnly, name) {
    $('#dxfonly').checked = cutOnly;
    if (name !== undefined) type('#dxfnm', name);
    await press(button);
    return nextToast();
  }

  async function savePhase(r) {
    r.s1Name = __modules.pageOf('s1').name;
    r.pdf = await savePdf();
    r.canvases = Array.from(document.querySelectorAll('canvas'), (c) => c.width * c.height).filter((n) => n > 0).length;
    r.longPdf = await savePdf('二号机组锅炉房东侧主蒸汽管道保温外护板第三段检修更换'.repeat(3));
    await press('[data-workmode="auto"]');
    await until(() => __modules.S.manufacturingMode === 'AUTO', 'automatic mode');
    await openComponent('e1');
    await openDrawingPanel();
    r.drawing = { name: $('#dxfnm').value, facts: $('#exov .dxf-facts').textContent, unit: __modules.U() };
    r.drawing.full = await saveDrawing('#dxfgo', false);
    r.drawing.longName = '东侧主蒸汽管道弯头保温外护板下料图纸'.repeat(4);
    r.drawing.cut = await saveDrawing('#dxfgo', true, r.drawing.longName);
    r.drawing.svg = await saveDrawing('#svggo', true);
    r.drawing.open = !!$('#exov[data-export-kind="drawing"]');
  }

  async function cancelPhase(r) {
    const first = await savePdf();
    r.pdf = Object.assign(first, { panelOpen: !!$('#wono'), shownAfter: $('#wono') && $('#wono').value, next: __modules.woNext() });
    __modules.ovClose();
    await press('[data-workmode="auto"]');
    await openComponent('t1');
    await openDrawingPanel();
    r.drawing = { toast: await saveDrawing('#dxfgo', false), open: !!$('#exov[data-export-kind="drawing"]') };
  }

  async function main() {
    const r = { desktop: false };
    watchToasts();
    try {
      await until(() => ['ready', 'failed'].includes(document.documentElement.dataset.engine), 'the engine');
      if (document.documentElement.dataset.engine !== 'ready') throw new Error('the engine did not start');
      r.desktop = __modules.isDesktopShell() && !!window.OVDesktop;
      await press('[data-first-mode="manual"]');
      await until(() => !$('#exov'), 'the first-use question to close');
      await openComponent('s1');
      if (phase === 'save') await savePhase(r);
      else await cancelPhase(r);
    } catch (e) {
      r.failed = String(e && e.stack ? e.stack : e);
    }
    r.toasts = toasts;
    post({ page: 'documents', phase, results: r, done: true });
  }

  if (document.readyState === 'complete') main();
  else window.addEventListener('load', () => { main(); });
})();
