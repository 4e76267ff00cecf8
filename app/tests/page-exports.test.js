// Every export of a page module is used: inside its module, imported by name
// by another page module, or named by what reaches modules otherwise (a
// worker's dynamic import, a test's loader, a Chromium test or benchmark
// through the page, the shell). An export named nowhere is dead code.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..');
const APP = path.join(ROOT, 'app');

function filesUnder(dir, keep, skip = () => false) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (skip(full)) continue;
    if (entry.isDirectory()) found.push(...filesUnder(full, keep, skip));
    else if (keep(entry.name)) found.push(full);
  }
  return found;
}

const isJs = (name) => name.endsWith('.js');
const appRel = (file) => path.relative(APP, file).split(path.sep).join('/');
const isPageFile = (file) => !/^(tests|engine)\//.test(appRel(file));
// A classic script (a worker) has no static import or export.
const isModule = (text) => /^\s*(?:import|export)\b[\s{*'"]/m.test(text);

// The names a module exports, each with its line.
function exportsOf(text) {
  const names = [];
  const declared = /^export\s+(?:async\s+)?(?:function\*?|class|const|let|var)\s+([A-Za-z_$][\w$]*)/gm;
  const listed = /^export\s*\{([^}]*)\}/gm;
  let m;
  while ((m = declared.exec(text)) !== null) names.push(m[1]);
  while ((m = listed.exec(text)) !== null) {
    for (const item of m[1].split(',').map((s) => s.trim()).filter(Boolean)) names.push(item.split(/\s+as\s+/).pop());
  }
  return names;
}

// "module:name" for every name a module imports or re-exports by name from another page module.
function namedImportsOf(file, text) {
  const used = [];
  const re = /^\s*(?:import|export)\s*\{([^}]*)\}\s*from\s*['"](\.[^'"]+)['"]/gm;
  let m;
  while ((m = re.exec(text)) !== null) {
    const target = path.resolve(path.dirname(file), m[2]);
    for (const item of m[1].split(',').map((s) => s.trim()).filter(Boolean)) used.push(target + ':' + item.split(/\s+as\s+/)[0]);
  }
  return used;
}

function deadExports() {
  const page = filesUnder(APP, isJs).filter(isPageFile).map((file) => ({ file, text: fs.readFileSync(file, 'utf8') }));
  const modules = page.filter((m) => isModule(m.text));
  const imported = new Set(modules.flatMap((m) => namedImportsOf(m.file, m.text)));
  const others = [
    ...page.filter((m) => !isModule(m.text)).map((m) => m.file),
    ...filesUnder(path.join(APP, 'tests'), isJs, (f) => f.includes(path.join('fixtures', 'lint'))),
    path.join(APP, 'index.html'),
    ...filesUnder(path.join(ROOT, 'e2e'), isJs),
    ...filesUnder(path.join(ROOT, 'engine', 'bench'), isJs),
    ...filesUnder(path.join(ROOT, 'src'), (n) => /\.(cpp|h|hpp|js)$/.test(n)),
  ];
  const named = new Set(others.flatMap((f) => fs.readFileSync(f, 'utf8').match(/[A-Za-z_$][\w$]*/g) || []));
  const dead = [];
  for (const { file, text } of modules) {
    const own = text.match(/[A-Za-z_$][\w$]*/g) || [];
    for (const name of exportsOf(text)) {
      const usedInside = own.filter((t) => t === name).length > 1;
      if (!usedInside && !imported.has(file + ':' + name) && !named.has(name)) dead.push(appRel(file) + ' ' + name);
    }
  }
  return dead;
}

test('exports are read from declarations and lists, imports by name from relative modules', () => {
  const text = "export const A = 1;\nexport async function b() {}\nexport { c, d as e };\nexport { f } from './x.js';\n"
    + "import { g, h as i } from '../y.js';\nconst j = 2; // export const k\n";
  assert.deepEqual(exportsOf(text), ['A', 'b', 'c', 'e', 'f']);
  assert.deepEqual(namedImportsOf('/a/b/m.js', text), ['/a/b/x.js:f', '/a/y.js:g', '/a/y.js:h']);
});

test('every export of a page module is used outside it', () => {
  assert.deepEqual(deadExports(), []);
});
