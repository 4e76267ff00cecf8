// The page's file server: validators, 304 for an unchanged file, a fresh
// answer once the file changes, nothing outside the folder.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { staticFiles } = require('../../config/static-server.js');

async function folderServer(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'static-files-'));
  const server = http.createServer(staticFiles(root));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => { server.close(); fs.rmSync(root, { recursive: true, force: true }); });
  const get = (p, headers = {}) => fetch(`http://127.0.0.1:${server.address().port}${p}`, { headers });
  return { root, get };
}

test('an unchanged file is answered 304 and a rebuilt one in full', async (t) => {
  const { root, get } = await folderServer(t);
  const file = path.join(root, 'engine.wasm');
  fs.writeFileSync(file, Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  const first = await get('/engine.wasm');
  assert.equal(first.status, 200);
  assert.equal(first.headers.get('content-type'), 'application/wasm');
  assert.equal(first.headers.get('cache-control'), 'no-cache');
  assert.ok(first.headers.get('last-modified'));
  const tag = first.headers.get('etag');
  assert.match(tag, /^"[0-9a-f]+-[0-9a-f]+"$/);
  assert.equal((await first.arrayBuffer()).byteLength, 8);

  for (const ask of [tag, `W/${tag}`, `"other", ${tag}`, '*']) {
    const again = await get('/engine.wasm', { 'If-None-Match': ask });
    assert.equal(again.status, 304, ask);
    assert.equal(again.headers.get('etag'), tag);
    assert.equal((await again.arrayBuffer()).byteLength, 0);
  }

  // A new build: same size, later time; then another size.
  const later = new Date(Date.now() + 5000);
  fs.writeFileSync(file, Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 1]));
  fs.utimesSync(file, later, later);
  const rebuilt = await get('/engine.wasm', { 'If-None-Match': tag });
  assert.equal(rebuilt.status, 200);
  assert.notEqual(rebuilt.headers.get('etag'), tag);
  assert.deepEqual([...new Uint8Array(await rebuilt.arrayBuffer())], [0, 0x61, 0x73, 0x6d, 1, 0, 0, 1]);
});

test('missing files, folders and paths outside the root are refused', async (t) => {
  const { root, get } = await folderServer(t);
  fs.mkdirSync(path.join(root, 'sub'));
  fs.writeFileSync(path.join(root, 'index.html'), '<p>x</p>');
  for (const [p, status] of [['/nothing.js', 404], ['/sub', 404], ['/..%2fetc%2fpasswd', 403], ['/%E0%A4%A', 400], ['/', 200]]) {
    const r = await get(p);
    assert.equal(r.status, status, p);
    await r.arrayBuffer();
  }
});
