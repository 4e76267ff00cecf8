'use strict';
// Outside DXF files on the page: the automatic layer map, the catalogue
// entry's checks in order, and the layer review's markup.
const test = require('node:test');
const assert = require('node:assert/strict');

const load = () => import('../workspace/nesting-import.js');
const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const doc = (layers, unitsDeclared = true, warnings = []) => ({
  unitsDeclared, warnings, entities: layers.flatMap(([name, n]) => Array.from({ length: n }, () => ({ layer: name }))),
});

test('the automatic layer map takes only clear millimetre files', async () => {
  const { externalAutoMap } = await load();
  const cases = [
    [doc([['0', 3]]), { 0: 'CUT' }],
    [doc([['CUT', 2], ['BEND', 1]]), { CUT: 'CUT', BEND: 'BEND' }],
    [doc([['cut', 2], ['Center', 1], ['mark', 1]]), { cut: 'CUT', Center: 'CENTER', mark: 'MARK' }],
    [doc([['CUT', 2], ['TEXT', 1]]), null],
    [doc([['BEND', 2], ['MARK', 1]]), null],
    [doc([['0', 3]], false), null],
    [doc([]), null],
    [{ unitsDeclared: true, layers: [{ name: 'CUT', count: 4 }, { name: 'BEND', count: 1 }] }, { CUT: 'CUT', BEND: 'BEND' }],
  ];
  for (const [d, want] of cases) {
    const map = externalAutoMap(d);
    assert.deepEqual(map === null ? null : { ...map }, want, JSON.stringify(d).slice(0, 120));
  }
  const proto = externalAutoMap(doc([['__proto__', 1]]));
  assert.equal(JSON.stringify(proto), '{"__proto__":"CUT"}');
});

test('the catalogue entry checks the choice, the name and the size in that order', async () => {
  const { externalRefusal, EXTERNAL_MAX_BYTES } = await load();
  assert.equal(EXTERNAL_MAX_BYTES, 20 * 1024 * 1024);
  const cases = [
    [null, '没有选择文件'],
    [{ name: 'a.dwg', size: EXTERNAL_MAX_BYTES + 1 }, '请选择 DXF 文件（扩展名 .dxf）'],
    [{ name: 'a.DXF', size: EXTERNAL_MAX_BYTES + 1 }, 'DXF 文件超过 20 MB，请先在 CAD 里清理或拆分'],
    [{ name: 'a.DXF', size: EXTERNAL_MAX_BYTES }, null],
    [{ name: '图纸.dxf', size: 10 }, null],
    [{ name: 'a.dxf.txt', size: 10 }, '请选择 DXF 文件（扩展名 .dxf）'],
  ];
  for (const [file, reason] of cases) assert.equal(externalRefusal(file), reason, JSON.stringify(file));
});

test('the review: rows by layer, named layers preselected, warnings once, the size switch', async () => {
  const { reviewMarkup, layerRows } = await load();
  const d = doc([['CUT', 2], ['TEXT', 1], ['<b>x</b>', 1]], false, ['w1', 'w2', 'w1']);
  const html = reviewMarkup({ document: d, rows: layerRows(d) }, esc);
  const labels = [...html.matchAll(/<span class="lb">(.*?)<\/span>/g)].map((m) => m[1]);
  assert.deepEqual(labels, ['CUT · 2 个实体', 'TEXT · 1 个实体', '&lt;b&gt;x&lt;/b&gt; · 1 个实体']);
  const selected = [...html.matchAll(/<select data-import-layer="(\d)">(.*?)<\/select>/g)]
    .map((m) => m[2].match(/<option value="[A-Z]*" selected>([^<]*)</)[1]);
  assert.deepEqual(selected, ['切割', '请选择用途', '请选择用途']);
  assert.match(html, /<p class="warn">w1；w2<\/p>/);
  assert.match(html, /确认原图尺寸/);
  assert.ok(!reviewMarkup({ document: doc([['CUT', 1]]), rows: [{ name: 'CUT', count: 1 }] }, esc).includes('确认原图尺寸'));
});

// A stand-in worker: each instance is told what to do with its one read.
function fakeWorkers(behave) {
  const made = [];
  class FakeWorker {
    constructor() {
      this.posted = [];
      this.terminated = false;
      made.push(this);
    }
    postMessage(m, moved) {
      this.posted.push({ m, moved });
      setTimeout(() => behave(this, m, made.length - 1), 0);
    }
    terminate() { this.terminated = true; }
  }
  return { FakeWorker, made };
}

const TWO_LAYERS = '  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nCUT\n 10\n0\n 20\n0\n 11\n5\n 21\n0\n'
  + '  0\nLINE\n  8\nBEND\n 10\n0\n 20\n1\n 11\n5\n 21\n1\n  0\nENDSEC\n  0\nEOF\n';

test('the reader: a file goes to the worker unread; a failed worker leaves the read to the page; the newest read wins', async (t) => {
  const { modulesOverEngine } = require('./helpers/page-modules.js');
  const { createDxfReader, ReadDropped } = await modulesOverEngine(['workspace/nesting-import.js']);
  const saved = globalThis.Worker;
  t.after(() => { globalThis.Worker = saved; });
  const reads = [];
  const fileOf = (name, text) => {
    const f = new File([text], name);
    const read = f.arrayBuffer.bind(f);
    f.arrayBuffer = () => { reads.push(name); return read(); };
    return f;
  };

  // answered by the worker: the page never reads the file
  let fake = fakeWorkers((w, m) => w.onmessage({ data: { id: m.id, ok: true, value: { bytes: new ArrayBuffer(3), document: { layers: [] } } } }));
  globalThis.Worker = fake.FakeWorker;
  const answered = await createDxfReader({ workerUrl: 'stand-in' }).read(fileOf('a.dxf', TWO_LAYERS));
  assert.equal(answered.bytes.byteLength, 3);
  assert.ok(fake.made[0].posted[0].m.read instanceof File);
  assert.deepEqual(fake.made[0].posted[0].moved, []);
  assert.deepEqual(reads, []);

  // the worker fails: the page reads the file and the engine reviews it
  fake = fakeWorkers((w) => w.onerror({ preventDefault() {} }));
  globalThis.Worker = fake.FakeWorker;
  const fallen = await createDxfReader({ workerUrl: 'stand-in' }).read(fileOf('b.dxf', TWO_LAYERS));
  assert.deepEqual(reads, ['b.dxf']);
  assert.equal(fallen.bytes.byteLength, TWO_LAYERS.length);
  assert.deepEqual(fallen.document.layers.map((l) => [l.name, l.count]), [['CUT', 1], ['BEND', 1]]);

  // bytes are moved to the worker; the page's copy serves the fallback
  const bytes = new TextEncoder().encode(TWO_LAYERS).buffer;
  const fromBytes = await createDxfReader({ workerUrl: 'stand-in' }).read(bytes);
  assert.equal(bytes.byteLength, TWO_LAYERS.length, 'the fake moves nothing');
  assert.deepEqual(fromBytes.document.layers.map((l) => l.name), ['CUT', 'BEND']);

  // the first worker fails, a second read starts while the page reads: the first is dropped
  const reader = (() => {
    fake = fakeWorkers((w, m, index) => {
      if (index === 0) w.onerror({ preventDefault() {} });
      else w.onmessage({ data: { id: m.id, ok: true, value: { bytes: new ArrayBuffer(1), document: { layers: [] } } } });
    });
    globalThis.Worker = fake.FakeWorker;
    return createDxfReader({ workerUrl: 'stand-in' });
  })();
  const slow = fileOf('slow.dxf', TWO_LAYERS);
  const read = slow.arrayBuffer;
  slow.arrayBuffer = () => new Promise((resolve) => setTimeout(() => resolve(read()), 30));
  const first = reader.read(slow);
  await new Promise((r) => setTimeout(r, 5));
  const second = reader.read(fileOf('c.dxf', TWO_LAYERS));
  await assert.rejects(first, ReadDropped);
  assert.equal((await second).bytes.byteLength, 1);
});

test('add-dxf arguments send a worker the file, never a copy of its bytes; the page keeps the bytes', async () => {
  const { dxfArgs } = await load();
  const bytes = new ArrayBuffer(8);
  const file = new File(['x'], 'a.dxf');
  const withFile = dxfArgs({ bytes, file }, { CUT: 'CUT' });
  assert.equal(withFile.bytes, bytes);
  const sent = structuredClone(withFile);
  assert.deepEqual(Object.keys(sent).sort(), ['file', 'layerMap']);
  assert.ok(sent.file instanceof Blob);
  assert.deepEqual(sent.layerMap, { CUT: 'CUT' });
  // without a file (the page read it itself) the bytes travel
  assert.equal(structuredClone(dxfArgs({ bytes }, null)).bytes.byteLength, 8);
});

test('on the page, add-dxf with those arguments adds what the bytes alone add', async (t) => {
  const { loadNestingFacades, rectDxf } = require('./helpers/nesting-facades.js');
  const { dxfArgs } = await load();
  const f = await loadNestingFacades();
  const sessionOver = () => {
    const layout = new f.mf.NestingLayout({ width: 1000, height: 1000 });
    t.after(() => layout.free());
    const repository = { writeDraft: () => undefined, readDraft: () => null };
    return { layout, session: f.sessions.create({ layout, session: {}, sourceTag: 'current-project', repository, model: f.model }) };
  };
  const bytes = new TextEncoder().encode(rectDxf(f.mf, 100, 50)).buffer;
  const viaFile = sessionOver();
  const plain = sessionOver();
  const map = { CUT: 'CUT' };
  assert.deepEqual(viaFile.session.act('add-dxf', dxfArgs({ bytes, file: new File(['unread'], 'a.dxf') }, map)),
    plain.session.act('add-dxf', { bytes, layerMap: map }));
  assert.equal(viaFile.layout.serialize(), plain.layout.serialize());
});
