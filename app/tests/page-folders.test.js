// The page's folders depend one way: a module imports only from its own
// folder and the folders listed for it below. main.js, the entry, may import
// anything; the tests are not page modules.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const APP = path.join(__dirname, '..');

// folder → the folders its modules may import from.
const MAY_IMPORT = {
  platform: [],
  assets: ['platform', 'account'],
  calculator: ['platform'],
  manufacturing: ['platform'],
  figures: ['platform', 'calculator', 'manufacturing'],
  lists: ['platform', 'calculator'],
  documents: ['platform', 'calculator', 'manufacturing', 'figures'],
  workspace: ['platform', 'calculator', 'manufacturing', 'figures', 'documents', 'lists'],
  account: ['platform', 'calculator', 'lists'],
};
const NOT_MODULES = new Set(['tests', 'engine']);

function pageModules(root = APP, rel = '') {
  const found = [];
  for (const name of fs.readdirSync(path.join(root, rel)).sort()) {
    const r = rel ? rel + '/' + name : name;
    if (NOT_MODULES.has(r)) continue;
    if (fs.statSync(path.join(root, r)).isDirectory()) found.push(...pageModules(root, r));
    else if (name.endsWith('.js')) found.push(r);
  }
  return found;
}

// The specifiers of a module's static and dynamic imports and re-exports.
function importsOf(text) {
  const found = [];
  const re = /^\s*(?:import|export)\b[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]|^\s*import\s*['"]([^'"]+)['"]|\bimport\(\s*['"]([^'"]+)['"]\s*\)/gm;
  let m;
  while ((m = re.exec(text)) !== null) found.push(m[1] || m[2] || m[3]);
  return found;
}

const folderOf = (file) => (file.includes('/') ? file.split('/')[0] : '');

// Every import that runs the wrong way, as "from → to" lines.
function wrongImports(files) {
  const wrong = [];
  for (const [file, text] of Object.entries(files)) {
    const from = folderOf(file);
    for (const spec of importsOf(text)) {
      const target = path.posix.normalize(path.posix.join(path.posix.dirname(file), spec));
      const to = folderOf(target);
      const ok = spec.startsWith('.') && !target.startsWith('..') && (from === '' || to === from
        || (Object.hasOwn(MAY_IMPORT, from) && MAY_IMPORT[from].includes(to)));
      if (!ok) wrong.push(file + ' → ' + spec);
    }
  }
  return wrong;
}

test('every page module imports only from the folders it may use', () => {
  const files = Object.fromEntries(pageModules().map((f) => [f, fs.readFileSync(path.join(APP, f), 'utf8')]));
  assert.ok(Object.keys(files).length > 30);
  for (const f of Object.keys(files)) if (f.includes('/')) assert.ok(Object.hasOwn(MAY_IMPORT, folderOf(f)), 'folder of ' + f);
  assert.deepEqual(wrongImports(files), []);
});

test('the check finds imports that run the wrong way', () => {
  const cases = [
    ['calculator/a.js', "import { S } from './main-state.js';", []],
    ['calculator/a.js', "import { x } from '../platform/app-store.js';", []],
    ['calculator/a.js', "import { x } from '../lists/list-entries.js';", ['calculator/a.js → ../lists/list-entries.js']],
    ['platform/a.js', "import '../calculator/main-state.js';", ['platform/a.js → ../calculator/main-state.js']],
    ['platform/a.js', "export { S } from '../calculator/main-state.js';", ['platform/a.js → ../calculator/main-state.js']],
    ['manufacturing/a.js', "const m = await import('../documents/work-order.js');", ['manufacturing/a.js → ../documents/work-order.js']],
    ['lists/a.js', "import {\n  go,\n  S,\n} from '../main.js';", ['lists/a.js → ../main.js']],
    ['lists/a.js', "import x from 'https://example.com/x.js';", ['lists/a.js → https://example.com/x.js']],
    ['figures/a.js', "import { y } from '../../outside.js';", ['figures/a.js → ../../outside.js']],
    ['nowhere/a.js', "import { y } from '../platform/kernel.js';", ['nowhere/a.js → ../platform/kernel.js']],
    ['main.js', "import { y } from './workspace/nesting-ui.js';", []],
  ];
  for (const [file, text, want] of cases) assert.deepEqual(wrongImports({ [file]: text }), want, file + ': ' + text);
});
