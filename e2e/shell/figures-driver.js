// Acts on the real page inside the shell (injected by shell_test_host --inject
// at document start): rolls a cone, turns it by dragging, opens a flat figure
// fullscreen, zooms it with the wheel and closes it with Escape, then reports
// what the page showed: after the roll and the drag, how much of the rolled
// canvas differs from the pose painted here on a plain canvas, and from that
// pose a little turned and tilted.
// Runs after driver-prelude.js (post, pause, $, until) and rolledPictureShares, as driverScript() joins them.
/* global rolledPictureShares -- figures.check.js joins it in */
(function () {
  'use strict';
  if (!location.pathname.endsWith('/app.html')) return;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

  const pointer = (el, type, x, y) => el.dispatchEvent(new PointerEvent(type, {
    bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: 5, isPrimary: true, pointerType: 'mouse',
  }));

  try {
    localStorage.clear();
    localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'MANUAL' }));
  } catch (e) { /* reported below through the page's own state */ }

  // The rolled canvas against the page's pose painted here (rolled-picture.js,
  // put before this driver). The worker's picture lands some frames after the
  // page's, more on a busy machine, and the canvas waits hidden, still holding
  // an earlier pose, until it does: read it once shown, each frame until it
  // matches or a second has gone.
  async function shownAgainstPainted(k) {
    const canvas = () => $('#figbox canvas');
    await until(() => canvas() && !canvas().style.visibility, 'the rolled canvas shown');
    let shares;
    for (let i = 0; i < 60; i++) {
      await frame();
      shares = await rolledPictureShares(k, canvas());
      if (shares.same <= 0.002) break;
    }
    return shares;
  }

  async function roll(r) {
    __modules.go('calc', 'r3');
    $('#roll').click();
    r.labelFirst = $('#pfig .figname').textContent;
    await until(() => __modules.S.tau.r3 === 1 && $('#figbox') && $('#figbox').dataset.rot === '1', 'the roll');
    // The formed view stays on the rolled canvas once the roll ends.
    r.formed = !!$('#figbox svg, #figbox canvas');
    r.rolled = await shownAgainstPainted('r3');
  }

  async function drag(r) {
    const box = $('#figbox');
    const rect = box.getBoundingClientRect();
    const x = rect.left + rect.width / 2;
    const y = rect.top + rect.height / 2;
    // A canvas repaints without changing the markup: compare its pixels.
    const picture = () => { const c = box.querySelector('canvas'); return c ? c.toDataURL() : box.innerHTML; };
    const before = picture();
    const yaw = __modules.S.rot.yaw;
    pointer(box, 'pointerdown', x, y);
    pointer(box, 'pointermove', x + 100, y + 2000);
    await frame();
    await frame();
    pointer(box, 'pointerup', x + 100, y + 2000);
    r.drag = { turned: __modules.S.rot.yaw - yaw, el: __modules.S.rot.el, saved: JSON.parse(localStorage.getItem('sm10')).rot.el };
    r.turned = await shownAgainstPainted('r3');
    // Read once the worker's picture of the last pose has landed.
    r.drag.redrawn = picture() !== before;
  }

  async function viewer(r) {
    __modules.go('calc', 'h2');
    const button = $('#zoomb');
    button.focus();
    button.click();
    await until(() => $('#zbox svg') && $('#zbox svg').getAttribute('viewBox'), 'the viewer');
    await pause(150);
    const svg = $('#zbox svg');
    const box = $('#zbox').getBoundingClientRect();
    const at = { x: box.left + box.width * 0.3, y: box.top + box.height * 0.6 };
    const under = new DOMPoint(at.x, at.y).matrixTransform(svg.getScreenCTM().inverse());
    const w0 = svg.viewBox.baseVal.width;
    const wheel = (dx, dy) => svg.dispatchEvent(new WheelEvent('wheel', {
      bubbles: true, cancelable: true, clientX: at.x, clientY: at.y, deltaX: dx, deltaY: dy,
    }));
    wheel(0, -100);
    const w1 = svg.viewBox.baseVal.width;
    const p = under.matrixTransform(svg.getScreenCTM());
    wheel(100, 0);
    r.wheel = { zoom: w0 / w1, drift: Math.hypot(p.x - at.x, p.y - at.y), sideways: svg.viewBox.baseVal.width === w1,
      sameDrawing: $('#zbox svg') === svg };
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    r.closed = { open: !!$('.zoom'), focus: document.activeElement && document.activeElement.id,
      overflow: document.body.style.overflow };
  }

  (async () => {
    const r = {};
    try {
      await until(() => document.documentElement && document.documentElement.dataset.engine === 'ready', 'the engine');
      r.shell = document.documentElement.getAttribute('data-shell');
      await roll(r);
      await drag(r);
      await viewer(r);
    } catch (e) {
      r.failed = String(e && e.stack || e);
    }
    post({ page: 'figures', results: r, done: true });
  })();
})();
