// The page's actions: every name the views ask for is offered once the page
// has started, and a name outside the constants fails loudly instead of
// quietly hiding its control.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage } = require('./helpers/page-harness.js');
const { APP, pageScripts } = require('./helpers/page-modules.js');

test('every action the page asks for is offered once the page has started', async () => {
  const w = await loadPage();
  const { ACTION, hasAction } = w.__modules;
  const missing = Object.entries(ACTION).filter(([, name]) => !hasAction(name)).map(([key]) => key);
  assert.deepEqual(missing, []);
});

test('a name outside the constants throws, offered or asked for', async () => {
  const w = await loadPage();
  const { hasAction, runAction, offerActions, ACTION } = w.__modules;
  for (const [what, act] of [
    ['asked', () => hasAction('tplsave')],
    ['run', () => runAction('openNestSheet')],
    ['asked without a name', () => hasAction(undefined)],
    ['offered', () => offerActions({ tplSaev() {} })],
  ]) {
    assert.throws(act, /^Error: unknown page action: /, what);
  }
  assert.throws(() => offerActions({ [ACTION.ZOOM]: 'zoom' }), /page action without a function: zoom/);
  assert.equal(hasAction(ACTION.ZOOM), true, 'a refused offer leaves the one there');
});

test('the page names its actions only through the constants', () => {
  const literal = /\b(?:hasAction|runAction|bannerHTML|sectionHTML)\(\s*['"`]/g;
  const found = [];
  for (const rel of pageScripts()) {
    const text = fs.readFileSync(path.join(APP, rel), 'utf8');
    for (const m of text.matchAll(literal)) found.push(rel + ': ' + text.slice(m.index, m.index + 40));
  }
  assert.deepEqual(found, []);
});
