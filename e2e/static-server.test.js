// The page's file server run as `make run` runs it without a display: bad
// paths are refused and the process keeps serving.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServerProcess, rawRequest } = require('../service-standin/tests/server-process.js');

test('the static server refuses NUL bytes and broken paths and keeps serving', async (t) => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'static-server-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  fs.writeFileSync(path.join(root, 'index.html'), '<!doctype html><title>ok</title>');
  const s = await startServerProcess(t, [path.join(__dirname, '..', 'config', 'static-server.js'), root, '0']);
  const served = async (after) => {
    assert.ok(s.alive(), `the server ended after ${after}: ${s.stderr()}`);
    const res = await fetch(s.origin + '/index.html');
    assert.equal(res.status, 200, after);
    assert.match(await res.text(), /<title>ok<\/title>/);
  };
  for (const [target, status] of [['/%00', 400], ['/index.html%00', 400], ['/%E0%A4%A', 400], ['/missing', 404]]) {
    assert.equal((await fetch(s.origin + target)).status, status, target);
    await served(target);
  }
  for (const target of ['/%00', '/a/%00/b', 'http://[']) {
    assert.match(await rawRequest(s.port, `GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`), /^HTTP\/1\.1 4\d\d /, target);
    await served(target);
  }
});
