// The page and the command line read a project file by one rule, the
// engine's: the same bytes are opened by both or refused by both with the
// same sentence. The page's side is its import path (the file's bytes to
// NestingLayout.deserializeBytes) over the built WebAssembly engine.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { tempFolder } = require('./helpers/temp-folder.js');
const { CLI } = require('./helpers/engine-loader.js');
const { loadNestingFacades } = require('./helpers/nesting-facades.js');

const latin = (text) => Buffer.from(text, 'latin1');

function hostileFiles(project) {
  const swap = (from, to) => {
    assert.ok(project.includes(from), from);
    return project.replace(from, to);
  };
  const utf8 = (text) => Buffer.from(text, 'utf8');
  return [
    ['the file as written', utf8(project)],
    ['100,000 nested arrays', utf8('['.repeat(100000) + ']'.repeat(100000))],
    ['sheet NaN', utf8(swap('"width": 1500', '"width": NaN'))],
    ['sheet Infinity', utf8(swap('"width": 1500', '"width": Infinity'))],
    ['sheet 1e400', utf8(swap('"width": 1500', '"width": 1e400'))],
    ['a paths layout', utf8('{"placed":[]}')],
    ['invalid UTF-8', Buffer.concat([utf8(project.slice(0, 20)), latin('\xff'), utf8(project.slice(20))])],
    ['UTF-8 with a byte-order mark', Buffer.concat([latin('\xef\xbb\xbf'), utf8(project)])],
    ['UTF-16 with a byte-order mark', Buffer.concat([latin('\xff\xfe'), Buffer.from(project, 'utf16le')])],
    ['a lone surrogate in an id', utf8(swap('"part-1"', '"\\ud800"'))],
    ['a lone surrogate in a tray id', utf8(swap('"tray": []', '"tray": [' + partEntry(project, '\\udfff') + ']'))],
  ];
}

// The first part's entry again, under another id.
function partEntry(project, id) {
  const first = JSON.parse(project).parts[0];
  return JSON.stringify({ ...first, id }).replace(JSON.stringify(id), `"${id}"`);
}

function pageOpens(mf, bytes) {
  try {
    mf.NestingLayout.deserializeBytes(new Uint8Array(bytes)).free();
    return 'opened';
  } catch (e) {
    return e.message;
  }
}

function commandLineOpens(file) {
  const run = spawnSync(CLI, ['check-layout', file], { encoding: 'utf8' });
  assert.equal(run.signal, null, file);
  if (run.status === 0) return 'opened';
  assert.equal(run.status, 1, run.stderr);
  return run.stderr.split('\n')[0];
}

test('page and command line open or refuse the same project files alike', async () => {
  const { mf } = await loadNestingFacades();
  const dir = tempFolder('readers-agree-');
  // Nested, so that the file as written also passes the layout check.
  const squares = path.join(dir, 'squares.json');
  fs.writeFileSync(squares, execFileSync(CLI, ['squares', '2', '100'], { encoding: 'utf8' }));
  const project = execFileSync(CLI, ['nest', squares], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const seen = [];
  for (const [name, bytes] of hostileFiles(project)) {
    const file = path.join(dir, 'p.json');
    fs.writeFileSync(file, bytes);
    const page = pageOpens(mf, bytes);
    const native = commandLineOpens(file);
    assert.equal(page, native, name);
    assert.doesNotMatch(page, /undefined|NaN/, name);
    seen.push(page);
  }
  assert.deepEqual(seen, [
    'opened',
    '排版工程嵌套超过 64 层，无法导入',
    '排版工程不是有效JSON',
    '排版工程不是有效JSON',
    '排版工程板材尺寸无效',
    '不支持的排版工程格式或版本',
    '排版工程文件不是有效的 UTF-8 文本，无法导入',
    '排版工程不是有效JSON',
    '排版工程文件不是有效的 UTF-8 文本，无法导入',
    '零件编号含有无效字符（不成对的代理项）',
    '零件编号含有无效字符（不成对的代理项）',
  ]);
});
