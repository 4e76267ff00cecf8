// Acts as a new user on the nesting workspace inside the real shell (injected
// by shell_test_host --inject at document start) and reports what the page
// showed. Files come through WebKit's own GTK file chooser (answered by the
// test host's --choose-file) and leave through the Save As dialog (--save-into).
// ?phase=road: two components into a workgroup, nest, drag, cut order, three deliveries.
// ?phase=reload: the layout continued after a restart, the project opened and
//   saved again, then "auto" on a large project stopped.
// ?phase=outside: an outside R12 file reviewed and confirmed, the fullscreen
//   editor in short, a trial on real frames, the deliveries.
// Runs after driver-prelude.js (post, pause, $, until, openComponent) and preview-grip.js's
// redHint and freePreviewPoint, as driverScript() joins them.
/* global redHint, freePreviewPoint -- from preview-grip.js, joined by driverScript() */
(function () {
  'use strict';
  if (!location.pathname.endsWith('/app.html')) return;
  const phase = new URLSearchParams(location.search).get('phase');
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

  // Every worker the page starts, and what it answers: the long work must be
  // the worker's, not the page's quiet fallback.
  const workers = [];
  const NativeWorker = window.Worker;
  window.Worker = class extends NativeWorker {
    constructor(url, ...rest) {
      super(url, ...rest);
      const seen = { url: String(url), progress: 0, ok: 0, failed: [], errors: 0 };
      workers.push(seen);
      this.addEventListener('message', (e) => {
        const m = e.data || {};
        if (m.progress) seen.progress++;
        else if (m.ok === true) seen.ok++;
        else if (m.ok === false) seen.failed.push(m.message);
      });
      this.addEventListener('error', () => { seen.errors++; });
    }
  };
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI));
  const errors = [];
  window.addEventListener('error', (e) => errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => errors.push(String(e.reason && e.reason.message || e.reason)));

  // What the panel went through, for a failure's message.
  const trace = [];
  const note = (what) => trace.push(Math.round(performance.now()) + ' ' + what);
  let lastSeen = '';
  const watchPanel = () => new MutationObserver(() => {
    const panel = $('[data-nestlayer]');
    const busy = $('[data-nest-busy]');
    const now = panel ? panel.getAttribute('data-nestlayer') + ' | ' + (busy && !busy.hidden ? $('[data-busy-text]').textContent.replace(/ · \d+ 秒$/, '') : '-')
      + ' | ' + (__modules.NEST_SESSION ? __modules.NEST_SESSION.history.length : '') : 'no panel';
    if (now !== lastSeen) note(lastSeen = now);
  }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['data-nestlayer', 'hidden'] });

  const toasts = [];
  const watchToasts = () => new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.classList && n.classList.contains('toast')) toasts.push(n.textContent);
      }
    }
  }).observe(document.body, { childList: true });
  const toastLike = (re) => until(() => toasts.find((t) => re.test(t)), 'a toast like ' + re);

  // As the user's own click: a file input opens its chooser only then.
  const userClick = (sel) => window.webkit.messageHandlers.ovTestGesture.postMessage(
    'document.querySelector(' + JSON.stringify(sel) + ').click()');

  async function press(sel) {
    const el = await until(() => $(sel), sel);
    el.click();
  }
  const setValue = (el, value, kind = 'input') => {
    el.value = value;
    el.dispatchEvent(new Event(kind, { bubbles: true }));
  };
  // A dialog's work and the panel's busy line (the panel takes no action while it shows) both ended.
  const nestBusy = () => { const b = $('[data-nest-busy]'); return !!b && !b.hidden; };
  const idle = () => until(() => !$('.dlgov[data-busy]') && !nestBusy(), 'the long work to end', 90000);
  const layoutText = () => __modules.NEST_SESSION.layout.serialize();
  const steps = () => __modules.NEST_SESSION.history.length;
  const status = () => $('[data-nest-status]').textContent;
  const saved = () => until(() => __modules.NEST_SESSION.saveState === 'saved', 'the autosave');

  // The component page leads through its input steps to the nesting buttons.
  async function toResult() {
    for (let i = 0; i < 8; i++) {
      const b = $('#nestbtn');
      if (b && b.offsetParent !== null) return;
      $('[data-flow="next"]').click();
      await frame();
    }
    await until(() => $('#nestbtn') && $('#nestbtn').offsetParent !== null, 'the nesting button');
  }

  async function addToGroup(choice, plan) {
    await toResult();
    await press('#workgroupbtn');
    await until(() => $('[data-wg-save]'), 'the workgroup sheet');
    if (choice.name) setValue($('[data-wg-name]'), choice.name);
    else {
      const select = $('[data-wg-group]');
      const option = Array.from(select.options).find((o) => o.textContent === choice.label);
      setValue(select, option.value, 'change');
    }
    setValue($('[data-wg-plan]'), String(plan));
    $('[data-wg-save]').click();
    await toastLike(/^已加入「/);
    await until(() => !$('#exov'), 'the workgroup sheet to close');
  }

  // Opens the panel of the current component; `start` answers the draft question if it comes.
  async function openPanel(start) {
    await toResult();
    $('#nestbtn').click();
    await until(() => $('[data-nestlayer]') || $('[data-start]'), 'the nesting panel');
    if ($('[data-start]')) {
      $('[data-start="' + start + '"]').click();
      await until(() => $('[data-nestlayer]'), 'the nesting panel after the start choice');
    }
    await idle();
  }

  // Confirms every question of a delivery until the status names the saved file.
  async function deliver(sel, ext) {
    const before = status();
    $(sel).click();
    const re = new RegExp('^已保存：(.+\\.' + ext + ')。');
    for (let i = 0; i < 1200; i++) {
      const alert = $('[data-nest-alert]');
      if (alert && !alert.hidden) throw new Error(alert.textContent);
      const m = re.exec(status());
      if (m && status() !== before) return m[1];
      const ok = $('.nestask [data-ask="ok"]');
      if (ok) ok.click();
      await pause(100);
    }
    throw new Error('gave up waiting for the ' + ext + ' file');
  }

  // Synthetic pointer events (a mouse the shell cannot capture) on the given element.
  const pointer = (el, type, p) => el.dispatchEvent(new PointerEvent(type, {
    bubbles: true, cancelable: true, clientX: p.x, clientY: p.y, pointerId: 7, isPrimary: true, pointerType: 'mouse',
    button: 0, buttons: type === 'pointerup' ? 0 : 1,
  }));
  async function drag(el, a, b, n, during) {
    pointer(el, 'pointerdown', a);
    for (let i = 1; i <= n; i++) {
      pointer(el, 'pointermove', { x: a.x + (b.x - a.x) * i / n, y: a.y + (b.y - a.y) * i / n });
      await frame();
    }
    await frame();
    const seen = during ? during() : null;
    pointer(el, 'pointerup', b);
    return seen;
  }

  // A point on a preview part's drawn outline, on the screen.
  function outlinePoint(index) {
    const path = $('.nest-preview [data-part-index="' + index + '"] path');
    const p = path.getPointAtLength(path.getTotalLength() * 0.3);
    const s = new DOMPoint(p.x, p.y).matrixTransform(path.getScreenCTM());
    return { path, x: s.x, y: s.y };
  }
  function boxCentre(index) {
    const r = $('.nest-preview [data-part-index="' + index + '"]').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }

  async function dragsInPreview(r) {
    $('[data-nest-preview]').scrollIntoView({ block: 'center' });
    await frame();
    const before = layoutText();
    const n = steps();
    // part 0 onto part 1: refused, no undo step
    const a = outlinePoint(0);
    const [c0, c1] = [boxCentre(0), boxCentre(1)];
    const seen = await drag(a.path, a, { x: a.x + c1.x - c0.x, y: a.y + c1.y - c0.y }, 8, () => ({ text: status(), red: redHint() }));
    r.refused = seen.text;
    r.refusedRed = seen.red;
    await frame();
    r.refusedAfter = redHint();
    r.refusedKept = layoutText() === before && steps() === n;
    // into free space: a shift the engine's own check allows, as screen pixels
    const layout = __modules.NEST_SESSION.layout;
    const id = layout.placed()[0].id;
    const t = layout.part(id).transform;
    const m = $('.nest-preview [data-flip]').getScreenCTM();
    let shift = null;
    for (const [ox, oy] of [[0, 400], [400, 0], [0, -400], [-400, 0], [0, 800], [800, 0], [0, -800], [-800, 0]]) {
      if (layout.canPlace(id, t.dx + ox, t.dy + oy, { gap: 0 }).ok) {
        shift = { x: ox * m.a + oy * m.c, y: ox * m.b + oy * m.d };
        break;
      }
    }
    if (!shift) throw new Error('no free place near ' + id);
    const a2 = outlinePoint(0);
    await drag(a2.path, a2, { x: a2.x + shift.x, y: a2.y + shift.y }, 8);
    r.moveToast = await toastLike(/^已移动 /);
    r.moveSteps = steps() - n;
    r.doubleTap = await doubleTapOpens();
  }

  // A double tap where no part is opens the fullscreen editor; back closes it.
  async function doubleTapOpens() {
    const p = freePreviewPoint();
    if (!p) throw new Error('no point of the preview is free of parts');
    for (let i = 0; i < 2; i++) {
      const hit = document.elementFromPoint(p.x, p.y);
      pointer(hit, 'pointerdown', p);
      pointer(hit, 'pointerup', p);
      await frame();
    }
    const opened = !!(await until(() => $('.nestfs'), 'the fullscreen editor after a double tap'));
    $('.nestfs [data-fs="back"]').click();
    await until(() => !$('.nestfs'), 'the fullscreen editor to close');
    return opened;
  }

  async function cutOrder(r) {
    const summary = Array.from(document.querySelectorAll('summary')).find((s) => s.textContent.includes('切割顺序 · 框选共边'));
    summary.click();
    await until(() => $('[data-cut-order] li'), 'the cut order');
    const n = steps();
    const first = $('[data-cut-order] li').textContent;
    $('[data-cut-order] [data-order-move="down"]').click();
    await until(() => $('[data-cut-order] li').textContent !== first, 'the cut order to change');
    r.orderSteps = steps() - n;
    r.orderRows = document.querySelectorAll('[data-cut-order] li').length;
  }

  async function deliverAll(r, withProject = true) {
    await press('[data-next]');
    await until(() => $('[data-nestlayer="export"]'), 'the export stage');
    r.dxf = await deliver('[data-nest="dxf"]', 'dxf');
    r.stock = __modules.NEST_SESSION.layout.stock;
    $('[data-nest="layer-machine"]').click();
    $('[data-next]').click();
    await until(() => $('[data-nestlayer="process"]'), 'the process stage');
    r.program = await deliver('[data-nest="txt"]', 'txt');
    if (!withProject) return;
    $('.nest-back').click();
    $('.nest-back').click();
    r.project = await deliver('[data-nest="project"]', 'json');
  }

  async function roadPhase(r) {
    await press('[data-first-mode="auto"]');
    await until(() => !$('#exov'), 'the first-use question to close');
    await openComponent('t1');
    await addToGroup({ name: '订单A' }, 2);
    await openComponent('s1');
    await addToGroup({ label: '订单A' }, 1);
    await openPanel('new');
    r.progress = $('[data-nest-progress]').textContent;
    $('[data-next]').click();
    await until(() => $('[data-nestlayer="main"]'), 'the main stage');
    await idle();
    const choose = $('[data-wg-choose]');
    setValue(choose, choose.options[1].value, 'change');
    const add = await until(() => $('[data-wg-add]'), 'the add button');
    r.addLabel = add.textContent;
    add.click();
    r.addToast = await toastLike(/^已添加 2 套/);
    await idle();
    const after = $('[data-wg-add]');
    r.addAfter = { text: after.textContent, disabled: after.disabled };
    await dragsInPreview(r);
    await cutOrder(r);
    await deliverAll(r);
    await saved();
    r.layout = layoutText();
  }

  // The next file the host chooses, opened as a layout project: one undo step.
  async function chooseProject(what) {
    $('[data-nest="layer-import"]').click();
    await until(() => $('[data-project-file]') && $('[data-project-file]').offsetParent !== null, 'the import stage');
    const n = steps();
    note('choose ' + what);
    userClick('[data-project-file]');
    await until(() => steps() > n, what, 120000);
    // the busy line stays a moment after the layout is taken, and the panel takes no action meanwhile
    await until(() => !nestBusy(), 'the import busy line to end', 60000);
    await saved();
  }

  async function reloadPhase(r) {
    await openComponent('s1');
    await openPanel('continue');
    r.continued = layoutText();
    // the project saved before opens again and saves byte for byte
    await chooseProject('the saved project');
    r.reimported = layoutText();
    r.project = await deliver('[data-stage="export"] [data-nest="project"]', 'json');

    // the editor's "重新自动排版" on a large project, stopped: nothing changes
    await chooseProject('the large project');
    const draft = () => __modules.OVManufacturingStore.create(localStorage).readDraft('current-project').data;
    const before = { layout: layoutText(), steps: steps(), draft: draft() };
    r.total = __modules.NEST_SESSION.layout.parts.length + __modules.NEST_SESSION.layout.tray.length;
    // an opened project counts as nested: the editor's "重新自动排版" nests it again
    for (let i = 0; i < 4 && !$('[data-nestlayer="main"]'); i++) $('.nest-back').click();
    await until(() => $('[data-nestlayer="main"]'), 'the main stage');
    $('[data-nest="fullscreen"]').click();
    await until(() => $('.nestfs[role="dialog"]'), 'the fullscreen editor');
    // with parts waiting in the tray the tools take another row: the fitted drawing stays inside what is left
    const canvas = $('.nestfs .fs-canvas').getBoundingClientRect();
    const drawn = $('.nestfs .fs-bounds').getBoundingClientRect();
    r.fitted = { tray: !$('.nestfs [data-fs="tray"]').hidden, inside: drawn.top >= canvas.top - 0.5
      && drawn.bottom <= canvas.bottom + 0.5 && drawn.left >= canvas.left - 0.5 && drawn.right <= canvas.right + 0.5 };
    // every text the busy line shows, as it shows it
    const busyTexts = [];
    const t0 = performance.now();
    const watch = new MutationObserver(() => {
      const text = $('[data-busy-text]').textContent;
      if (busyTexts.length === 0 || busyTexts[busyTexts.length - 1].text !== text) {
        busyTexts.push({ text, ms: Math.round(performance.now() - t0) });
      }
    });
    watch.observe($('[data-nest-busy]'), { subtree: true, childList: true, characterData: true, attributes: true });
    note('auto');
    $('.nestfs [data-fs="auto"]').click();
    await until(() => $('[data-nest-busy]') && !$('[data-nest-busy]').hidden, 'the busy line');
    const placed = () => {
      const m = /已放 (\d+) \//.exec($('[data-busy-text]').textContent);
      return m ? Number(m[1]) : null;
    };
    await until(() => placed() > 0, 'a count of placed parts', 60000);
    r.stopVisible = (() => {
      const b = $('[data-busy-stop]').getBoundingClientRect();
      return document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2) === $('[data-busy-stop]');
    })();
    // layout changes are off meanwhile
    $('.nestfs [data-fs="undo"]').click();
    $('[data-busy-stop]').click();
    r.stoppedAt = Math.round(performance.now() - t0);
    await idle();
    await pause(300);
    watch.disconnect();
    r.busyTexts = busyTexts;
    r.afterStop = { layout: layoutText() === before.layout, steps: steps() === before.steps, draft: draft() === before.draft,
      editor: !!$('.nestfs') };
    keyDown('Escape');
    await until(() => !$('.nestfs'), 'the editor to close');
    await saved();
    r.draftAfterClose = draft() === before.draft;
  }

  // The fullscreen editor: sheet millimetres to the screen and back.
  const mmMatrix = () => $('.nestfs [data-fs-mm]').getScreenCTM();
  const screenOf = (x, y) => new DOMPoint(x, y).matrixTransform(mmMatrix());
  const keyDown = (key) => document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  const fsHint = () => ({ text: $('.nestfs [data-fs-hint]').textContent,
    bad: $('.nestfs [data-fs-hint]').classList.contains('fs-bad') });

  async function reviewOutsideFile(r) {
    userClick('[data-extdxf-open]');
    await until(() => $('[data-import-review]:not([hidden]) [data-import-units]'), 'the layer review', 60000);
    const labels = () => Array.from(document.querySelectorAll('[data-import-review] .fld'));
    r.rows = labels().map((l) => ({ label: l.querySelector('.lb').textContent,
      chosen: l.querySelector('select').selectedOptions[0].textContent }));
    const choose = (layer, purpose) => {
      const at = labels().findIndex((l) => l.querySelector('.lb').textContent.startsWith(layer + ' · '));
      setValue($('[data-import-layer="' + at + '"]'), purpose, 'change');
    };
    choose('TEXT', 'IGNORE');
    choose('0', 'MARK');
    const units = $('[data-import-units]');
    units.checked = true;
    units.dispatchEvent(new Event('change', { bubbles: true }));
    $('[data-nest="import-confirm"]').click();
    await until(() => $('[data-nestlayer="material"]'), 'the material stage');
    await idle();
    $('[data-next]').click();
    await until(() => $('[data-nestlayer="main"]'), 'the main stage');
    await idle();
    r.parts = __modules.NEST_SESSION.layout.parts.length;
  }

  // A part dragged to a few pixels short of the sheet's right edge, halfway up: it snaps onto the edge.
  async function snapDrag(r) {
    const layout = __modules.NEST_SESSION.layout;
    const stock = layout.stock;
    const k = mmMatrix().a;
    const pick = layout.placed().map((p) => {
      const b = p.bounds;
      const t = layout.part(p.id).transform;
      const move = { x: stock.width - b.maxX, y: stock.height / 2 - (b.minY + b.maxY) / 2 };
      return { id: p.id, b, move, ok: layout.canPlace(p.id, t.dx + move.x, t.dy + move.y, { gap: layout.gap || 0 }).ok };
    }).find((c) => c.ok);
    if (!pick) throw new Error('no part fits at the right edge');
    const centre = { x: (pick.b.minX + pick.b.maxX) / 2, y: (pick.b.minY + pick.b.maxY) / 2 };
    const from = screenOf(centre.x, centre.y);
    const to = screenOf(centre.x + pick.move.x - 4 / k, centre.y + pick.move.y);
    const n = steps();
    r.snapHint = await drag($('.nestfs .fs-canvas'), from, to, 10, fsHint);
    r.snapToast = await toastLike(new RegExp('^已移动 ' + pick.id + '$'));
    r.snapSteps = steps() - n;
    r.rightEdge = layout.placed().find((p) => p.id === pick.id).bounds.maxX;
    r.width = stock.width;
    return pick.id;
  }

  async function editorInShort(r) {
    $('[data-nest="fullscreen"]').click();
    await until(() => $('.nestfs[role="dialog"]'), 'the fullscreen editor');
    await frame();
    const id = await snapDrag(r);
    const moved = layoutText();
    const angle = () => __modules.NEST_SESSION.layout.part(id).transform.angle;
    const n = steps();
    $('.nestfs [data-fs="r90"]').click();
    await until(() => steps() === n + 1, 'the turn');
    r.turned = { by: angle(), changed: layoutText() !== moved };
    $('.nestfs [data-fs="undo"]').click();
    await until(() => steps() === n, 'the undo');
    r.undone = layoutText() === moved;

    r.idleFrames = await new Promise((resolve) => {
      let n = 0;
      const t0 = performance.now();
      const tick = () => { n++; if (performance.now() - t0 < 1000) requestAnimationFrame(tick); else resolve(n); };
      requestAnimationFrame(tick);
    });
    // the trial plays on the shell's own frames to the end
    $('.nestfs [data-fs="trial"]').click();
    await until(() => $('.nestfs [data-fs-trial]:not([hidden]) [data-trial="play"]'), 'the trial', 60000);
    r.trialRows = document.querySelectorAll('.nestfs .trial-order li').length;
    setValue($('.nestfs [data-trial-set="factor"]'), '50', 'change');
    let frames = 0;
    let counting = true;
    const count = () => { if (counting) { frames++; requestAnimationFrame(count); } };
    requestAnimationFrame(count);
    const started = performance.now();
    $('.nestfs [data-trial="play"]').click();
    const done = '模拟完成：' + r.trialRows + ' 刀全部走完。';
    await until(() => $('.nestfs [data-trial-phase]').textContent === done, 'the trial to finish', 90000);
    counting = false;
    r.trial = { frames, seconds: (performance.now() - started) / 1000, phase: $('.nestfs [data-trial-phase]').textContent,
      play: $('.nestfs [data-trial="play"]').textContent };
    keyDown('Escape');
    await until(() => $('.nestfs [data-fs-trial][hidden]'), 'the trial to close');
    keyDown('Escape');
    await until(() => !$('.nestfs'), 'the editor to close');
    await saved();
    r.focusBack = document.activeElement && document.activeElement.getAttribute('data-nest');
  }

  async function outsidePhase(r) {
    await press('[data-first-mode="auto"]');
    await until(() => !$('#exov'), 'the first-use question to close');
    await reviewOutsideFile(r);
    await editorInShort(r);
    await deliverAll(r, false);
    r.layout = layoutText();
  }

  function report(r, phaseName) {
    r.workers = workers;
    r.cores = navigator.hardwareConcurrency;
    r.violations = violations;
    r.errors = errors;
    r.toasts = toasts;
    post({ page: 'nesting', phase: phaseName, results: r, done: true });
  }

  async function main() {
    const r = {};
    watchToasts();
    watchPanel();
    try {
      await until(() => ['ready', 'failed'].includes(document.documentElement.dataset.engine), 'the engine');
      if (document.documentElement.dataset.engine !== 'ready') throw new Error('the engine did not start');
      r.desktop = __modules.isDesktopShell() && !!window.OVDesktop;
      if (phase === 'road') await roadPhase(r);
      else if (phase === 'reload') await reloadPhase(r);
      else if (phase === 'outside') await outsidePhase(r);
    } catch (e) {
      r.failed = String(e) + '\n' + (e && e.stack);
      // where the page stood, for the failure's message
      const text = (sel) => ($(sel) ? $(sel).textContent : null);
      r.stoodAt = { layer: $('[data-nestlayer]') && $('[data-nestlayer]').getAttribute('data-nestlayer'),
        alert: text('[data-nest-alert]'), status: text('[data-nest-status]'), busy: text('[data-busy-text]'),
        overlay: text('#exov') && text('#exov').slice(0, 200), trace };
    }
    report(r, phase);
  }

  if (document.readyState === 'complete') main();
  else window.addEventListener('load', () => { main(); });
})();
