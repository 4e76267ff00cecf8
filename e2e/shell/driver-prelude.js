// Helpers shared by the shell drivers. driverScript() in shell-host.js puts
// this, after WAIT_MS, before a driver inside one function, so the page never
// sees these names.
const post = (r) => window.webkit.messageHandlers.ovTestReport.postMessage(JSON.stringify(r));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const $ = (sel) => document.querySelector(sel);

async function until(test, what, ms = WAIT_MS) {
  if (window.__pageModules) await window.__pageModules;
  const start = Date.now();
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() - start > ms) throw new Error('gave up waiting for ' + what);
    await pause(50);
  }
}

// A component's page, from its tile as a user opens it (or by name when the home page is not shown).
async function openComponent(k) {
  const tile = $('[data-go="' + k + '"]');
  if (tile) tile.click();
  else __modules.go('calc', k);
  await until(() => __modules.S.cur === k && $('#pout'), 'the page of ' + k);
}
