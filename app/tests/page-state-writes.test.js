// The page state S changes through the named functions of main-state.js;
// no other module may write it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { APP, pageScripts } = require('./helpers/page-modules.js');

const WRITER = 'calculator/main-state.js';

const WRITE = /\bS(?:\.[A-Za-z_$][\w$]*|\[[^\]]*\])+\s*(?:[-+*/]?=(?!=)|\+\+|--)|\bdelete\s+S[.[]|\bS\.[A-Za-z_$][\w$]*\.(?:push|splice|unshift|pop|shift)\(/g;

function writesIn(text) {
  return [...text.matchAll(WRITE)].map((m) => m[0]);
}

test('the write check tells a write of S from a read', () => {
  const cases = [
    ['S.view = view;', ['S.view =']],
    ['S.vals[id] = input.value;', ['S.vals[id] =']],
    ['S.rot.el = 1;', ['S.rot.el =']],
    ['delete S.done[key];', ['delete S.']],
    ['S.log.push(rec);', ['S.log.push(']],
    ['S.tau[k] += 0.1;', ['S.tau[k] +=']],
    ['if (S.view === \'calc\') go();', []],
    ['const x = S.tau[k] > 0.5 ? 1 : 0;', []],
    ['const DS = {}; DS.view = 1; OS.cur = 2;', []],
    ['setRoll(k, S.tau[k] || 0);', []],
  ];
  for (const [text, want] of cases) assert.deepEqual(writesIn(text), want, text);
});

test('only main-state.js writes the page state', () => {
  const found = [];
  for (const r of pageScripts().filter((f) => f !== WRITER)) {
    for (const w of writesIn(fs.readFileSync(path.join(APP, r), 'utf8'))) found.push(r + ': ' + w);
  }
  assert.deepEqual(found, []);
});
