// Follows real Tab presses (sent by press-keys.py through the X server) on the
// real page inside the shell: every element the focus reaches is noted with
// whether it shows a focus ring and whether it can be seen (on screen, not
// under another element), and so is the focus leaving the page for the window
// itself, where nothing shows it. One round of the home page, then one of each
// step of a component page; then it reports.
// Runs after driver-prelude.js (post, pause, $, until), as driverScript() joins them.
(function () {
  'use strict';
  if (!location.pathname.endsWith('/app.html')) return;
  const MAX_STOPS = 90;
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

  try {
    localStorage.clear();
    localStorage.setItem('sm10', JSON.stringify({ modeChosen: true, manufacturingMode: 'MANUAL' }));
  } catch (e) { /* the report shows the page as it came */ }

  function nameOf(el) {
    const text = (el.getAttribute('aria-label') || el.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 16);
    const cls = typeof el.className === 'string' && el.className ? '.' + el.className.split(' ')[0] : '';
    return el.tagName + (el.id ? '#' + el.id : '') + cls + ' ' + text;
  }

  // Read while the element holds the focus: its focus style shows only then.
  function ringOf(el) {
    const cs = getComputedStyle(el);
    return (cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) > 0) || cs.boxShadow !== 'none';
  }

  // Read once the page has scrolled the element into view.
  function seenOf(el) {
    const r = el.getBoundingClientRect();
    const onScreen = r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
    if (!onScreen || getComputedStyle(el).visibility !== 'visible') return { seen: false, box: [r.left, r.top, r.width, r.height].map(Math.round) };
    const x = Math.min(Math.max(r.left + r.width / 2, 0), innerWidth - 1);
    const y = Math.min(Math.max(r.top + Math.min(r.height, 40) / 2, 0), innerHeight - 1);
    const top = document.elementFromPoint(x, y);
    const uncovered = !!top && (top === el || el.contains(top) || top.contains(el));
    return { seen: uncovered, box: [r.left, r.top, r.width, r.height].map(Math.round), under: uncovered ? '' : top && nameOf(top) };
  }

  const rounds = { home: [], input: [], delivery: [] };
  let round = null;
  let firstEl = null;
  const done = () => post({ page: 'focus', results: { rounds, shell: document.documentElement.getAttribute('data-shell') }, done: true });

  function endRound() {
    const ended = round;
    round = null;
    if (ended === 'home') startInput();
    else if (ended === 'input') startDelivery();
    else done();
  }

  // A round ends when the focus comes back to its first stop. Where the element
  // stands is read two frames on, once the page has scrolled it into view;
  // should the next press come first, that stays unknown (seen: null).
  async function onFocus(e) {
    const el = e.target;
    if (!round || !(el instanceof Element)) return;
    const stops = rounds[round];
    if (stops.length && el === firstEl) return endRound();
    if (!stops.length) firstEl = el;
    const stop = { what: nameOf(el), ring: ringOf(el), focusVisible: el.matches(':focus-visible'), seen: null };
    stops.push(stop);
    if (stops.length >= MAX_STOPS) return done();
    await frame();
    await frame();
    if (document.activeElement === el) Object.assign(stop, seenOf(el));
  }

  // The focus went to the window: a stop where nothing on the page shows.
  function onLeave() {
    if (round) rounds[round].push({ what: 'the window', ring: false, seen: false });
  }

  // The page drawn a moment before still paints slowly: the round starts after it.
  async function startRound(name) {
    await pause(1500);
    if (document.activeElement) document.activeElement.blur();
    firstEl = null;
    round = name;
  }

  async function startInput() {
    __modules.go('calc', 't1');
    await until(() => $('#t1_Cm') && $('#flow-nav [data-flow="next"]'), 'the tee page');
    await startRound('input');
  }

  async function startDelivery() {
    $('#flow-nav [data-flow="next"]').click();
    await until(() => $('#pout .acts-more summary') && $('#pout .acts-more summary').getClientRects().length, 'the delivery step');
    await startRound('delivery');
  }

  document.addEventListener('focusin', onFocus, true);
  window.addEventListener('blur', (e) => { if (e.target === window) onLeave(); });

  (async () => {
    try {
      await until(() => document.documentElement && document.documentElement.dataset.engine === 'ready', 'the engine');
      await until(() => $('[data-go="t1"]'), 'the catalogue');
      await startRound('home');
    } catch (e) {
      post({ page: 'focus', results: { failed: String(e && e.stack || e) }, done: true });
    }
  })();
})();
