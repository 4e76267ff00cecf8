// Page side of nesting-first-bench.js, the same in Chromium and in the shell:
// from the component page, opens the nesting workspace, opens a project of n
// parts there and runs "auto" once. Answers the wall-clock marks (Date.now())
// of each step, with a rest of REST_MS before and after them, so the CPU read
// outside at the marks belongs to one step.
/* exported firstNesting */
async function firstNesting(project) {
  const REST_MS = 1000;
  const $ = (sel) => document.querySelector(sel);
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  async function until(test, what) {
    const start = Date.now();
    while (!test()) {
      if (Date.now() - start > 600000) throw new Error('gave up waiting for ' + what);
      await pause(20);
    }
  }
  const idle = () => until(() => !$('.dlgov[data-busy]'), 'the long work to end');
  const shown = (sel) => $(sel) && $(sel).offsetParent !== null;

  await until(() => document.documentElement.dataset.engine === 'ready', 'the engine');
  // The page's own module (the same instance the page runs), read live.
  const ui = await import(new URL('workspace/nesting-ui.js', document.baseURI).href);
  if ($('[data-first-mode="auto"]')) {
    $('[data-first-mode="auto"]').click();
    await until(() => !$('#exov'), 'the first-use question to close');
  }
  if (!$('#pout')) {
    const tile = $('[data-go="t1"]');
    if (tile) tile.click();
    await until(() => $('#pout'), 'the component page');
  }
  for (let i = 0; i < 8 && !shown('#nestbtn'); i++) {
    $('[data-flow="next"]').click();
    await frame();
  }
  await until(() => shown('#nestbtn'), 'the nesting button');
  await pause(REST_MS);

  const opened = Date.now();
  $('#nestbtn').click();
  await until(() => $('[data-nestlayer]') || $('[data-start]'), 'the nesting panel');
  if ($('[data-start="new"]')) {
    $('[data-start="new"]').click();
    await until(() => $('[data-nestlayer]'), 'the panel after the start choice');
  }
  await idle();
  const input = $('[data-project-file]');
  const files = new DataTransfer();
  files.items.add(new File([project], 'p.json', { type: 'application/json' }));
  input.files = files.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => ui.NEST_SESSION && ui.NEST_SESSION.projectImported === true, 'the project');
  await idle();
  const imported = Date.now();
  await pause(REST_MS);

  const steps = ui.NEST_SESSION.history.length;
  const autoAt = Date.now();
  const b = document.createElement('button');
  b.setAttribute('data-nest', 'auto');
  $('[data-nestlayer]').appendChild(b);
  b.click();
  b.remove();
  await until(() => ui.NEST_SESSION.history.length > steps && !$('.dlgov[data-busy]'), 'the nesting');
  const answered = Date.now();
  await pause(REST_MS);
  return { opened, imported, autoAt, answered, placed: ui.NEST_SESSION.layout.parts.length, cores: navigator.hardwareConcurrency };
}
