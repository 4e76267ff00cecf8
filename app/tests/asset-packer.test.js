// The shell's asset packer (config/pack-assets.js) on a small page: each page
// is served with a modulepreload hint for every module its module scripts
// import, however deep, so the page asks for them all at once; nothing else
// of the page changes, its inline script keeps its hash.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');

const PACKER = path.join(__dirname, '..', '..', 'config', 'pack-assets.js');

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8">
<script>window.inline = 1;</script>
</head><body>
<script src="classic.js"></script>
<script type="module" src="main.js"></script>
<script type="module" async src="tools/start.js"></script>
</body></html>
`;
const FILES = {
  'index.html': PAGE,
  'classic.js': 'var classic = 1;\n',
  // Imports over several lines, a re-export, a bare import and a dynamic one.
  'main.js': "import {\n  a,\n  b,\n} from './lib/a.js';\nimport './lib/side.js';\nexport { c } from \"./lib/c.js\";\n"
    + "const later = () => import('./lib/lazy.js');\n",
  'lib/a.js': "import { deep } from '../deep/d.js';\nexport const a = deep, b = 2;\n",
  'lib/side.js': "import { a } from './a.js';\nvoid a;\n",
  'lib/c.js': 'export const c = 3;\n',
  'lib/lazy.js': 'export const lazy = 4;\n',
  'deep/d.js': 'export const deep = 1;\n',
  'tools/start.js': "import { c } from '../lib/c.js';\nvoid c;\n",
};

// The packed files as the shell serves them: key → text, and each page's inline-script hashes.
function packed(dir) {
  const out = path.join(dir, 'out', 'assets');
  execFileSync(process.execPath, [PACKER, '--out', out, '--root', path.join(dir, 'app')]);
  const cpp = fs.readFileSync(out + '.cpp', 'utf8');
  const blob = fs.readFileSync(out + '.bin');
  const files = {};
  for (const m of cpp.matchAll(/\{"([^"]+)", (\d+)u, (\d+)u, (\d+)u\}/g)) {
    files[m[1]] = zlib.brotliDecompressSync(blob.subarray(Number(m[2]), Number(m[2]) + Number(m[3]))).toString('utf8');
  }
  const hashes = /kPageHashes\[\] = \{\n {2}\{"\/index.html", "([^"]*)"\}/.exec(cpp);
  return { files, pageHashes: hashes && hashes[1] };
}

test('a page is served with a modulepreload hint for each module of its static graph, the rest unchanged', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'packer-'));
  try {
    for (const [name, text] of Object.entries(FILES)) {
      fs.mkdirSync(path.dirname(path.join(dir, 'app', name)), { recursive: true });
      fs.writeFileSync(path.join(dir, 'app', name), text);
    }
    const { files, pageHashes } = packed(dir);
    const html = files['/index.html'];
    const hints = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
    // Depth first from each module script in page order; the scripts themselves,
    // classic scripts and modules loaded only on demand get none.
    assert.deepEqual(hints, ['lib/a.js', 'deep/d.js', 'lib/side.js', 'lib/c.js']);
    assert.ok(html.indexOf('modulepreload') < html.indexOf('</head>'), 'the hints stand in the head');
    assert.equal(html.replace(/<link rel="modulepreload"[^>]*>\n/g, ''), PAGE);
    const inline = "'sha256-" + crypto.createHash('sha256').update('window.inline = 1;').digest('base64') + "'";
    assert.equal(pageHashes, inline);
    for (const [name, text] of Object.entries(FILES)) if (name.endsWith('.js')) assert.equal(files['/' + name], text, name);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
