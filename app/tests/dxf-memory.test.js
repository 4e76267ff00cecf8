// The memory table: DXF files of repeated tiny records at 1, 10 and 50 MB,
// read natively under /usr/bin/time -v and in WebAssembly (by handle, as the
// page reads). Every read answers or refuses with a sentence, within eight
// times the file and 64 MB.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { CLI, ROOT } = require('./helpers/engine-loader.js');
const { tempFolder } = require('./helpers/temp-folder.js');

const MB = 1 << 20;
const SIZES = [1, 10, 50];
const REFUSALS = ['DXF 实体过多，读取所需内存超出上限；请拆分图纸后再导入', 'DXF 文件过大，内存不足以读取；请拆分图纸后再导入'];
const HEAD = '0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n';
const TAIL = '0\nENDSEC\n0\nEOF\n';
// name -> one record, repeated to the size
const RECORDS = {
  'bare TEXT': '0\nTEXT\n',
  'TEXT with a letter': '0\nTEXT\n1\nA\n',
  'minimal LINE': '0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n',
  'vertex groups': null, // one LWPOLYLINE of tiny vertices
  'CR LF TEXT': '0\r\nTEXT\r\n',
};

function drawing(name, mb) {
  const record = RECORDS[name];
  const body = record === null ? '10\n0\n20\n0\n' : record;
  const count = Math.floor((mb * MB - HEAD.length - TAIL.length) / body.length);
  const open = record === null ? '0\nLWPOLYLINE\n' : '';
  return HEAD + open + body.repeat(count) + TAIL;
}

const bound = (bytes) => 8 * bytes + 64 * MB;

function outcome(ok, text) {
  if (ok) return 'answered';
  assert.ok(REFUSALS.includes(text), 'a sentence, not: ' + text.slice(0, 200));
  return 'refused';
}

test('native read-dxf: peak memory within the bound, an answer or a refusal', () => {
  const dir = tempFolder('dxf-memory-');
  for (const name of Object.keys(RECORDS)) {
    for (const mb of SIZES) {
      const file = path.join(dir, 'tiny.dxf');
      fs.writeFileSync(file, drawing(name, mb));
      const size = fs.statSync(file).size;
      const out = path.join(dir, 'out.json');
      const fd = fs.openSync(out, 'w');
      const r = spawnSync('/usr/bin/time', ['-v', CLI, 'read-dxf', file], { stdio: ['ignore', fd, 'pipe'], encoding: 'utf8' });
      fs.closeSync(fd);
      const peak = 1024 * Number(/Maximum resident set size \(kbytes\): (\d+)/.exec(r.stderr)[1]);
      const said = r.stderr.split('\n')[0];
      const how = outcome(r.status === 0, said);
      if (how === 'answered') {
        const printed = fs.statSync(out).size;
        assert.ok(printed < 12 * size, `${name} ${mb} MB: printed ${printed} bytes`);
        assert.equal(JSON.parse(fs.readFileSync(out, 'utf8')).entities.length >= 1, true);
      } else {
        assert.equal(r.status, 1);
      }
      assert.ok(peak <= bound(size), `${name} ${mb} MB: peak ${(peak / MB).toFixed(1)} MB`);
      fs.rmSync(file);
    }
  }
});

// As the page reads a file: the bytes cross once into the module's memory and
// the document stays there behind a handle; only its summary comes back.
function openByHandle(module, bytes) {
  const at = module.bytesRoom(bytes.length);
  if (at) module.HEAPU8.set(bytes, at);
  return JSON.parse(module.callWithBytes('sheet.dxfOpen', '{}', bytes.length));
}

test('WebAssembly: the same inputs answer or refuse, never abort, within the bound', async (t) => {
  const ENGINE_DIR = path.join(ROOT, 'app', 'engine');
  const factory = require(path.join(ENGINE_DIR, 'engine.js'));
  const wasmBinary = fs.readFileSync(path.join(ENGINE_DIR, 'engine.wasm'));
  // Two kinds keep the number of modules alive at once small.
  for (const name of ['bare TEXT', 'minimal LINE']) {
    for (const mb of [...SIZES, 18, 27]) {
      // A fresh module each time: its memory only grows, so its size is the peak.
      const module = await factory({ wasmBinary });
      const start = module.HEAP8.length;
      const bytes = Buffer.from(drawing(name, mb));
      const answer = openByHandle(module, bytes);
      if (outcome(answer.ok, answer.message) === 'answered') {
        assert.ok(answer.value.entities >= 1);
        assert.equal(JSON.parse(module.call('sheet.dxfFree', JSON.stringify({ handle: answer.value.handle }))).ok, true);
      }
      const grown = module.HEAP8.length - start;
      await t.test(`${name} ${mb} MB within the bound`, () => {
        assert.ok(grown <= bound(bytes.length), `${name} ${mb} MB: memory grew ${(grown / MB).toFixed(1)} MB`);
      });
      // and the module still works
      assert.equal(JSON.parse(module.call('ping', '{}')).ok, true);
    }
  }
});
