// The record writer: the page's side and its worker, run here over one
// in-memory database. A record sent as runs is stored as the joined text,
// a large text already sent never crosses again, and a record the worker
// cannot make is left for the page to write.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, newFactory, getAll } = require('./helpers/storage-page.js');
const { loadPageModules } = require('./helpers/page-modules.js');

const WORKER = fs.readFileSync(path.join(__dirname, '..', 'platform', 'record-writer-worker.js'), 'utf8');
const DB = { name: 'orvane-sheetmetal', version: 2, store: 'meta' };

// The worker script in a context of its own; what the page posts reaches it
// as a structured copy, as between threads.
// quick: the worker's timers fire at once (an offer that never comes is given up at once).
function workerOver(factory, posted, quick) {
  return class FakeWorker {
    constructor() {
      const scope = { indexedDB: factory, TextDecoder, setTimeout: quick ? (fn) => setImmediate(fn) : setTimeout };
      scope.self = scope;
      scope.postMessage = (m) => setImmediate(() => this.onmessage({ data: structuredClone(m) }));
      vm.createContext(scope);
      vm.runInContext(WORKER, scope);
      this.scope = scope;
    }
    postMessage(m, transfer) {
      posted.push(m);
      this.scope.onmessage({ data: structuredClone(m, { transfer }) });
    }
    terminate() {}
  };
}

async function writerOver(factory, posted) {
  return (await writerModule(factory, posted)).writer;
}

async function writerModule(factory, posted, quick) {
  const sandbox = { Worker: workerOver(factory, posted, quick), URL: class { constructor(href) { this.href = href; } }, setTimeout, clearTimeout, MessageChannel };
  vm.createContext(sandbox);
  const m = await loadPageModules(sandbox, ['platform/record-writer.js']);
  return { writer: m.createRecordWriter(sandbox, DB), noteOffered: m.noteOffered };
}

const join = (runs, texts) => runs.map((r) => (typeof r === 'number' ? texts[r] : r)).join('');

test('runs are stored as the joined text, read back, and a large text crosses once', async () => {
  const factory = newFactory();
  await (await loadPage({ indexedDB: factory })).storage.ready;
  const posted = [];
  const writer = await writerOver(factory, posted);
  const texts = { 4: 'x'.repeat(5000), 5: '"外\\u2028"', 6: 'moved' };
  const textOf = (n) => texts[n];
  const stored = async () => (await getAll(factory, 'meta')).find((r) => r.id === 'k');

  const first = ['{"tag":"t","data":"', 4, ',', 5, '"}'];
  assert.equal(await writer.write({ id: 'k', schemaVersion: 1, updatedAt: 7 }, first, textOf), true);
  assert.deepEqual(await stored(), { id: 'k', schemaVersion: 1, updatedAt: 7, raw: join(first, texts) });
  assert.deepEqual(Object.keys(posted[0].texts), ['4', '5']);

  const second = ['{"tag":"t","data":"', 4, ',', 6, '"}'];
  assert.equal(await writer.write({ id: 'k', schemaVersion: 1, updatedAt: 8 }, second, textOf), true);
  assert.equal((await stored()).raw, join(second, texts));
  assert.deepEqual(Object.keys(posted[1].texts), ['6'], 'only the text that changed is sent');

  // a text the page holds as its UTF-8 bytes is stored as that text
  const third = ['{"tag":"t","data":"', 4, ',', 7, '"}'];
  const bytes = { 7: new TextEncoder().encode('板 \\"外\\u2028') };
  assert.equal(await writer.write({ id: 'k', schemaVersion: 1, updatedAt: 9 }, third, (n) => bytes[n] || texts[n]), true);
  assert.equal((await stored()).raw, join(third, Object.assign({}, texts, { 7: '板 \\"外\\u2028' })));
});

test('a record the worker cannot make or store is left to the page', async () => {
  const factory = newFactory();
  await (await loadPage({ indexedDB: factory })).storage.ready;
  const posted = [];
  const Worker = workerOver(factory, posted);
  const w = new Worker();
  const answers = [];
  w.onmessage = (ev) => answers.push(ev.data);
  w.postMessage({ id: 1, db: DB, record: { id: 'k', schemaVersion: 1, updatedAt: 1 }, runs: ['a', 9], texts: {} });
  w.postMessage({ id: 2, db: { ...DB, name: 'no-such-database' }, record: { id: 'k', schemaVersion: 1, updatedAt: 1 }, runs: ['a'], texts: {} });
  await new Promise((resolve) => { const wait = () => (answers.length === 2 ? resolve() : setTimeout(wait, 5)); wait(); });
  assert.deepEqual(answers.map((a) => [a.id, a.ok, a.unwritten]).sort(), [[1, false, true], [2, false, true]]);
  assert.equal((await getAll(factory, 'meta')).find((r) => r.id === 'k'), undefined, 'nothing stored');

  // without workers, or with one that never answers, the page is told to write the record itself
  const silent = class { postMessage() {} terminate() {} };
  for (const Worker of [undefined, silent]) {
    const sandbox = { URL, Worker, setTimeout: (fn) => setImmediate(fn), clearTimeout() {} };
    vm.createContext(sandbox);
    const m = await loadPageModules(sandbox, ['platform/record-writer.js']);
    const writer = m.createRecordWriter(sandbox, DB);
    assert.equal(await writer.write({ id: 'k' }, ['a'], () => ''), false);
    assert.equal(await writer.write({ id: 'k' }, ['a'], () => ''), false, 'and goes on writing it');
  }
});

// Another worker (the nesting worker) offers a draft's large texts to the
// writer through a port; the page, answered the same bytes, names their
// place instead of sending them. The offer may come after the write that
// names it; one that never comes leaves the record to the page.
test('texts offered through a port are stored from there, the page sending only their place', async () => {
  const factory = newFactory();
  await (await loadPage({ indexedDB: factory })).storage.ready;
  const stored = async () => (await getAll(factory, 'meta')).find((r) => r.id === 'k').raw;
  const encoder = new TextEncoder();
  const cases = [
    { name: 'offered before the write', late: false },
    { name: 'offered after the write was sent', late: true },
  ];
  for (const c of cases) {
    const posted = [];
    const { writer, noteOffered } = await writerModule(factory, posted);
    const texts = ['[{"type":"POLYLINE","layer":"板 \\"外\\u2028"}]', '0\\nSECTION\\n'];
    // one buffer, as the worker answers it: a line, then the texts
    const bytes = encoder.encode('[["p",1,2]]\n' + texts.join(''));
    const head = encoder.encode('[["p",1,2]]\n').length;
    const sizes = texts.map((x) => encoder.encode(x).length);
    const pieces = { 3: bytes.subarray(head, head + sizes[0]), 4: bytes.subarray(head + sizes[0]) };
    const port = writer.textPort();
    const offer = () => port.postMessage({ bytes: bytes.slice(0) });
    if (!c.late) offer();
    noteOffered(bytes, port);
    const runs = ['{"tag":"external-import","parts":[', 3, ',', 4, ']}'];
    const written = writer.write({ id: 'k', schemaVersion: 1, updatedAt: 5 }, runs, (n) => pieces[n]);
    if (c.late) setTimeout(offer, 20);
    assert.equal(await written, true, c.name);
    assert.equal(await stored(), join(runs, { 3: texts[0], 4: texts[1] }), c.name);
    const sent = posted.find((m) => m.runs);
    assert.deepEqual(Object.values(sent.texts).map((t) => t.size), sizes, c.name + ': places, not bytes');
    assert.ok(Object.values(sent.texts).every((t) => !ArrayBuffer.isView(t)), c.name);
    port.close();
  }

  // an offer that never comes: nothing stored by the worker, the page writes the record
  const { writer, noteOffered } = await writerModule(factory, [], true);
  const port = writer.textPort();
  const bytes = encoder.encode('never sent');
  noteOffered(bytes, port);
  assert.equal(await writer.write({ id: 'k', schemaVersion: 1, updatedAt: 6 }, ['x', 1], () => bytes), false);
  port.close();
});

// A draft of a hundred megabytes takes a loaded machine more than the usual
// wait to join, store and read back; a writer given up then left the page to
// do it all on its own thread. A writer that never answers is still given up.
test('a large record is waited for longer than a small one, and a silent writer is still given up', async () => {
  const clock = { now: 0, timers: [] };
  const advance = (to) => {
    clock.now = to;
    for (const t of clock.timers.filter((x) => !x.done && x.at <= to)) { t.done = true; t.fn(); }
  };
  let worker = null;
  const Worker = class { constructor() { worker = this; } postMessage(m) { this.last = m; } terminate() { this.ended = true; } };
  const sandbox = {
    URL, Worker, MessageChannel,
    setTimeout: (fn, ms) => { clock.timers.push({ fn, at: clock.now + ms, done: false }); return clock.timers.length; },
    clearTimeout: (n) => { if (clock.timers[n - 1]) clock.timers[n - 1].done = true; },
  };
  vm.createContext(sandbox);
  const m = await loadPageModules(sandbox, ['platform/record-writer.js']);
  const writer = m.createRecordWriter(sandbox, DB);
  const big = new Uint8Array(64 * 1024 * 1024);

  const written = writer.write({ id: 'k' }, ['{"data":', 1, '}'], () => big);
  advance(60000);
  assert.equal(worker.ended, undefined, 'a worker joining 64 MB is still waited for after a minute');
  worker.onmessage({ data: { id: worker.last.id, ok: true } });
  assert.equal(await written, true);

  const silent = writer.write({ id: 'k' }, ['{"data":', 1, '}'], () => big);
  advance(clock.now + 3600000);
  assert.equal(await silent, false, 'one that never answers leaves the record to the page');
  assert.equal(worker.ended, true);
});
