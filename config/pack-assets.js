#!/usr/bin/env node
// Packs the page folder into the shell's asset table: every file Brotli-compressed
// into one blob, an index sorted by key, the SHA-256 hashes of every script file
// and of each page's inline scripts. Each page gets a modulepreload hint for
// every module its module scripts import, so that the browser asks for them
// all at once. Output: <out>.bin (the blob) and <out>.cpp.
//
//   pack-assets.js --out build/x/assets --root app [--root overlay ...]
//                  [--skip tests] [--extra /KEY=FILE] [--tamper /copy.html=/index.html]
//                  [--require /KEY]   (fail when a file the page needs is missing)
//
// Later roots override earlier ones. --tamper adds a copy of a page whose inline
// script differs by one character while keeping the original's hash (a test table).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const crypto = require('node:crypto');

function parseArgs(argv) {
  const opts = { roots: [], skip: [], extra: [], tamper: [], require: [], out: null };
  for (let i = 2; i < argv.length; i += 2) {
    const [flag, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('missing value for ' + flag);
    if (flag === '--out') opts.out = value;
    else if (flag === '--root') opts.roots.push(value);
    else if (flag === '--skip') opts.skip.push(value);
    else if (flag === '--extra') opts.extra.push(value.split('='));
    else if (flag === '--tamper') opts.tamper.push(value.split('='));
    else if (flag === '--require') opts.require.push(value);
    else throw new Error('unknown option ' + flag);
  }
  if (!opts.out || opts.roots.length === 0) throw new Error('need --out and at least one --root');
  return opts;
}

function walk(root, rel, skip, into) {
  for (const name of fs.readdirSync(path.join(root, rel)).sort()) {
    const relPath = rel ? rel + '/' + name : name;
    if (name.startsWith('.') || skip.includes(relPath)) continue;
    const full = path.join(root, relPath);
    if (fs.statSync(full).isDirectory()) walk(root, relPath, skip, into);
    else into.set('/' + relPath, fs.readFileSync(full));
  }
}

// The exact characters between <script> and </script> of every script element without src.
function inlineScripts(html) {
  const found = [];
  const re = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
  let m;
  while ((m = re.exec(html)) !== null) {
    if (!/\bsrc\s*=/i.test(m[1])) found.push({ text: m[2], start: m.index + m[0].indexOf('>') + 1 });
  }
  return found;
}

// The relative modules a module imports statically (import/export … from, bare import).
function staticImports(text) {
  const found = [];
  const re = /(?:\bfrom\s*|\bimport\s*)(['"])(\.{1,2}\/[^'"\n]+)\1/g;
  let m;
  while ((m = re.exec(text)) !== null) found.push(m[2]);
  return found;
}

// Every module the page's module scripts load before they run, in the order
// first met: the whole static import graph, which the browser would otherwise
// find one level at a time.
function moduleGraph(pageKey, html, files) {
  const dir = path.posix.dirname(pageKey);
  const entries = [];
  const re = /<script\b[^>]*\btype\s*=\s*["']module["'][^>]*\bsrc\s*=\s*["']([^"']+)["'][^>]*>/gi;
  let m;
  while ((m = re.exec(html)) !== null) entries.push(path.posix.resolve(dir, m[1]));
  const seen = new Set();
  const order = [];
  const visit = (key) => {
    if (seen.has(key) || !files.has(key)) return;
    seen.add(key);
    order.push(key);
    for (const spec of staticImports(files.get(key).toString('utf8'))) visit(path.posix.resolve(path.posix.dirname(key), spec));
  };
  entries.forEach(visit);
  return order.filter((key) => !entries.includes(key)).map((key) => path.posix.relative(dir, key));
}

// The page with a modulepreload hint for each module of its graph before </head>.
function withModulePreloads(pageKey, html, files) {
  const modules = moduleGraph(pageKey, html, files);
  const at = html.search(/<\/head\s*>/i);
  if (modules.length === 0 || at < 0) return html;
  const links = modules.map((href) => `<link rel="modulepreload" href="${href}">\n`).join('');
  return html.slice(0, at) + links + html.slice(at);
}

const sha256Source = (bytes) => "'sha256-" + crypto.createHash('sha256').update(bytes).digest('base64') + "'";

function tamperedCopy(html) {
  const scripts = inlineScripts(html);
  if (scripts.length === 0) throw new Error('--tamper: the page has no inline script');
  const at = scripts[0].start + scripts[0].text.length;
  return html.slice(0, at) + ' ' + html.slice(at);   // one more blank before </script>
}

const byteOrder = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b));

function cString(text) {
  return '"' + Buffer.from(text).toString('latin1').replace(/[\\"]/g, '\\$&')
    .replace(/[^\x20-\x7e]/g, (c) => '\\' + c.charCodeAt(0).toString(8).padStart(3, '0')) + '"';
}

function main() {
  const opts = parseArgs(process.argv);
  const files = new Map();
  for (const root of opts.roots) walk(root, '', opts.skip, files);
  for (const [key, file] of opts.extra) files.set(key, fs.readFileSync(file));
  const missing = opts.require.filter((key) => !files.has(key));
  if (missing.length) throw new Error('missing ' + missing.join(', ') + ' (build the engine first: make wasm)');

  for (const [key, bytes] of files) {
    if (key.endsWith('.html')) files.set(key, Buffer.from(withModulePreloads(key, bytes.toString('utf8'), files), 'utf8'));
  }

  const pageHashes = new Map();
  for (const [key, bytes] of files) {
    if (!key.endsWith('.html')) continue;
    const hashes = inlineScripts(bytes.toString('utf8')).map((s) => sha256Source(Buffer.from(s.text, 'utf8')));
    if (hashes.length) pageHashes.set(key, hashes);
  }
  for (const [copyKey, sourceKey] of opts.tamper) {
    files.set(copyKey, Buffer.from(tamperedCopy(files.get(sourceKey).toString('utf8')), 'utf8'));
    pageHashes.set(copyKey, pageHashes.get(sourceKey));
  }
  if (!files.has('/source.sha256')) {
    const digest = crypto.createHash('sha256');
    for (const key of [...files.keys()].sort(byteOrder)) digest.update(key + '\0').update(files.get(key));
    files.set('/source.sha256', Buffer.from(digest.digest('hex') + '\n'));
  }

  const keys = [...files.keys()].sort(byteOrder);
  const chunks = [];
  let offset = 0;
  const entries = keys.map((key) => {
    const raw = files.get(key);
    const packed = zlib.brotliCompressSync(raw, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } });
    chunks.push(packed);
    const entry = `  {${cString(key)}, ${offset}u, ${packed.length}u, ${raw.length}u},`;
    offset += packed.length;
    return entry;
  });
  const scriptHashes = keys.filter((k) => k.endsWith('.js')).map((k) => `  ${cString(sha256Source(files.get(k)))},`);
  const pages = [...pageHashes.keys()].sort(byteOrder).map((k) =>
    `  {${cString(k)}, ${cString(pageHashes.get(k).join(' '))}},`);

  const blobPath = path.resolve(opts.out + '.bin');
  fs.mkdirSync(path.dirname(blobPath), { recursive: true });
  writeIfChanged(blobPath, Buffer.concat(chunks));
  const cpp = `// Generated by config/pack-assets.js; do not edit.
#include "asset_table.hpp"

asm(".section .rodata\\n"
    ".balign 16\\n"
    "ovsm_asset_blob:\\n"
    ".incbin \\"${blobPath.replace(/[\\"]/g, '\\\\$&')}\\"\\n"
    ".previous\\n");
extern "C" const unsigned char ovsm_asset_blob[];

namespace ovsm::config {
namespace {
const AssetEntry kEntries[] = {
${entries.join('\n')}
};
const std::string_view kScriptHashes[] = {
${scriptHashes.join('\n') || '  {},'}
};
const PageHashes kPageHashes[] = {
${pages.join('\n') || '  {},'}
};
}  // namespace

const AssetTable& embedded_asset_table() {
  static const AssetTable table{ovsm_asset_blob, kEntries, ${scriptHashes.length ? 'kScriptHashes' : '{}'},
                                ${pages.length ? 'kPageHashes' : '{}'}};
  return table;
}
}  // namespace ovsm::config
`;
  writeIfChanged(opts.out + '.cpp', Buffer.from(cpp));
}

// An unchanged output keeps its time, so the build does not recompile the table.
function writeIfChanged(file, bytes) {
  if (fs.existsSync(file) && fs.readFileSync(file).equals(bytes)) return;
  fs.writeFileSync(file + '.tmp', bytes);
  fs.renameSync(file + '.tmp', file);
}

main();
