// Page modules run as plain scripts in a vm context: the imports of local
// modules become those modules' code ahead of the importer, exports plain names.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const APP = path.join(__dirname, '..');

function moduleScript(rel, seen = new Set()) {
  const file = path.join(APP, rel);
  if (seen.has(file)) return '';
  seen.add(file);
  const source = fs.readFileSync(file, 'utf8');
  let deps = '';
  const body = source.replace(/^import\s+[^;]*?from\s+'([^']+)';\s*$/gm, (_, spec) => {
    deps += moduleScript(path.relative(APP, path.resolve(path.dirname(file), spec)), seen) + '\n';
    return '';
  }).replace(/^export\s+(?=(const|let|function|async function|class)\b)/gm, '').replace(/^export\s*\{[^}]*\};?\s*$/gm, '');
  return deps + body;
}

module.exports = { moduleScript };
