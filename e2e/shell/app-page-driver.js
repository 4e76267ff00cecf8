// Injected by the shell test host at document start of the program's own page
// (not part of the page; it runs outside the page's policy). Preceded by
//   const EXPECTED = { seed, pages: [{ k, live, keys }] };
// it seeds the stored state once, watches when the shell mark appears, then
// opens every component and reports what a user would read.
/* global EXPECTED -- the host puts it before this script */
(() => {
  if (location.pathname !== '/app.html') return;
  const report = (r) => window.webkit.messageHandlers.ovTestReport.postMessage(JSON.stringify(r));
  // shellWhenBridgeCame: the shell mark at the moment the bridge module set
  // OVDesktop (module scripts may run back to back, before an observer hears).
  const marks = { shellAtFirstSight: null, shellWhenBridgeCame: null };
  let bridge;
  Object.defineProperty(window, 'OVDesktop', {
    configurable: true,
    enumerable: true,
    get: () => bridge,
    set: (value) => {
      if (bridge === undefined) marks.shellWhenBridgeCame = document.documentElement.getAttribute('data-shell');
      bridge = value;
    },
  });
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective + ' ' + e.blockedURI));
  try {
    localStorage.clear();
    localStorage.setItem('sm10', JSON.stringify(EXPECTED.seed));
  } catch (e) {
    report({ page: 'app', done: true, failed: 'seeding: ' + e });
    return;
  }
  const watch = new MutationObserver(() => {
    const root = document.documentElement;
    if (!root || marks.shellAtFirstSight !== null || !root.hasAttribute('data-shell')) return;
    marks.shellAtFirstSight = root.getAttribute('data-shell');
  });
  watch.observe(document, { attributes: true, subtree: true, childList: true, attributeFilter: ['data-shell'] });

  const shown = () => ({
    live: document.querySelector('#plive').textContent,
    keys: Array.from(document.querySelectorAll('#pout [data-done^="k"]'), (b) => b.querySelector('.v').textContent),
    crash: document.body.textContent.includes('这个页面打不开了'),
  });

  function sweep() {
    const mismatches = [];
    for (const want of EXPECTED.pages) {
      try {
        __modules.go('calc', want.k);
        const got = shown();
        if (got.crash || got.live !== want.live || JSON.stringify(got.keys) !== JSON.stringify(want.keys))
          mismatches.push({ k: want.k, got, want: { live: want.live, keys: want.keys } });
      } catch (e) {
        mismatches.push({ k: want.k, thrown: String(e && e.message || e) });
      }
    }
    return mismatches;
  }

  // The catalogue's column as drawn: whether it scrolls and how wide its
  // scrollbar stands beside the content (none where it only floats over it,
  // fading in and out on its own).
  function columnScrollbar() {
    const column = document.querySelector('#app');
    return { scrolls: column.scrollHeight > column.clientHeight, scrollbar: column.offsetWidth - column.clientWidth };
  }

  // The engine's file as the scheme serves it, and whether it compiles as it streams in.
  async function engineFile() {
    const type = (await fetch('engine/engine.wasm')).headers.get('content-type');
    const streamed = await WebAssembly.compileStreaming(fetch('engine/engine.wasm')).then(() => true, (e) => String(e));
    return { type, streamed };
  }

  let waited = 0;
  const poll = setInterval(() => {
    const state = document.documentElement && document.documentElement.dataset.engine;
    waited += 100;
    if (state !== 'ready' && waited < 40000) return;
    clearInterval(poll);
    watch.disconnect();
    const result = { page: 'app', engine: state || null, marks, shellNow: document.documentElement.getAttribute('data-shell'),
      bridgeNow: window.OVDesktop !== undefined };
    const finish = async () => {
      if (state === 'ready') {
        result.column = columnScrollbar();
        result.engineFile = await engineFile();
        result.mismatches = sweep();
      }
      result.violations = violations;
      result.done = true;
      report(result);
    };
    // __modules reads the page's exports once its modules have loaded.
    Promise.resolve(window.__pageModules).then(finish, finish);
  }, 100);
})();
