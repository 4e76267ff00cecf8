// The page's file server on 127.0.0.1: `make run` without a display, the
// service stand-in over HTTP, the browser tests and the benchmarks.
//   node config/static-server.js [folder=app] [port=8000]
// Serves the page's folder read-only; paths outside it are refused.
// Every answer carries a validator (size and modification time), and the
// browser is told to revalidate: an unchanged file (the engine above all) is
// answered 304 and comes from the browser's cache with its compiled code,
// while a fresh build changes the validator and is fetched at once.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.ico': 'image/x-icon', '.woff2': 'font/woff2',
};

function entityTag(stat) {
  return `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs * 1000).toString(16)}"`;
}

// If-None-Match carries one tag or a list; "*" matches any.
function unchanged(req, tag) {
  const header = req.headers['if-none-match'];
  if (!header) return false;
  return header.split(',').some((t) => {
    const s = t.trim();
    return s === '*' || s === tag || s === `W/${tag}`;
  });
}

// fs.stat that answers every refusal through the callback, never by a throw.
function statFile(file, done) {
  try {
    fs.stat(file, done);
  } catch (err) {
    done(err);
  }
}

function staticFiles(root) {
  const base = path.resolve(root);
  return (req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (_) {
      res.writeHead(400).end();
      return;
    }
    // The file system refuses a NUL byte by throwing, which would end the server.
    if (rel.includes('\0')) { res.writeHead(400).end('bad path'); return; }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.resolve(base, '.' + rel);
    if (file !== base && !file.startsWith(base + path.sep)) { res.writeHead(403).end(); return; }
    statFile(file, (statErr, stat) => {
      if (statErr || !stat.isFile()) { res.writeHead(404).end('not found'); return; }
      const headers = {
        'Cache-Control': 'no-cache',
        ETag: entityTag(stat),
        'Last-Modified': stat.mtime.toUTCString(),
      };
      if (unchanged(req, headers.ETag)) { res.writeHead(304, headers).end(); return; }
      fs.readFile(file, (err, data) => {
        if (err) { res.writeHead(404).end('not found'); return; }
        res.writeHead(200, { ...headers, 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
        res.end(data);
      });
    });
  };
}

function serve(root, port, host = '127.0.0.1') {
  const server = http.createServer(staticFiles(root));
  return new Promise((resolve) => server.listen(port, host, () => resolve(server)));
}

module.exports = { staticFiles, serve, TYPES };

if (require.main === module) {
  const [root = 'app', port = '8000'] = process.argv.slice(2);
  serve(root, Number(port)).then((s) => {
    console.log(`serving ${root} on http://127.0.0.1:${s.address().port}`);
  });
}
