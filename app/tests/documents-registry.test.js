// The export-format registry and file delivery, with a phone-host fake, a
// desktop stub and a stand-in document for the browser download.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { OVExportFormats: F } = require('../documents/export-formats.js');
const { OVFileDelivery: D } = require('../platform/file-delivery.js');
const { createOVAppFake } = require('./fakes/ov-app-fake.js');

test('the registry holds six frozen formats in order, listed by scope and mode', () => {
  assert.ok(Object.isFrozen(F));
  const ids = (list) => list.map((e) => e.id);
  assert.deepEqual(ids(F.list('component')), ['component-dxf', 'component-svg', 'component-pdf']);
  assert.deepEqual(ids(F.list('component', 'MANUAL')), ['component-pdf']);
  assert.deepEqual(ids(F.list('nesting', 'AUTO')), ['nesting-dxf', 'nesting-program', 'nesting-project']);
  assert.deepEqual(F.list('nesting', 'MANUAL'), []);
  assert.deepEqual(F.list('nesting', 'AUTO').map((e) => [e.label, e.action, e.hint]), [
    ['排版 DXF', 'dxf', '给 CAD / 切割软件'], ['设备程序', 'layer-machine', '另需两步配置'], ['排版工程 JSON', 'project', '下次继续编辑'],
  ]);
  for (const id of ['component-dxf', 'component-svg', 'component-pdf', 'nesting-dxf', 'nesting-program', 'nesting-project']) {
    const e = F.get(id);
    assert.ok(Object.isFrozen(e) && Object.isFrozen(e.modes) && Object.isFrozen(e.requires), id);
    assert.throws(() => { e.label = 'x'; }, TypeError);
  }
  assert.deepEqual(F.file('component-pdf'), { extension: 'pdf', mime: 'application/pdf' });
  assert.deepEqual(F.file('component-svg'), { extension: 'svg', mime: 'image/svg+xml' });
});

test('supports, and the refusals of get and file', () => {
  const cases = [['component-pdf', 'MANUAL', true], ['component-pdf', 'AUTO', true], ['component-dxf', 'MANUAL', false],
    ['component-dxf', 'AUTO', true], ['nesting-project', 'MANUAL', false]];
  for (const [id, mode, yes] of cases) assert.equal(F.supports(id, mode), yes, id + ' ' + mode);
  assert.throws(() => F.supports('pdf', 'AUTO'), { message: '未知导出格式：pdf' });
  assert.throws(() => F.get('toString'), { message: '未知导出格式：toString' });
  assert.throws(() => F.file('nesting-program', { extension: 'nc' }), { message: '设备程序缺少实际文件格式' });
  assert.deepEqual(F.file('nesting-program', { extension: 'nc', mime: 'text/plain' }), { extension: 'nc', mime: 'text/plain' });
});

test('generate checks its options, calls the generator and finishes the file', () => {
  const calls = [];
  const api = { AutoExporter: {
    dxf: (layout, config) => { calls.push(['dxf', layout, config]); return '0\nEOF\n'; },
    export: (layout, config) => { calls.push(['export', layout, config]); return config.program; },
  } };
  const layout = { serialize: () => '{"v":1}' };
  const exporter = { dxf: (g) => 'DXF of ' + g.id, svg: (g) => '<svg>' + g.id + '</svg>' };

  assert.throws(() => F.generate('nesting-project', {}), { message: '格式缺少生成参数：nesting-project/layout' });
  assert.throws(() => F.generate('component-dxf', { exporter, geometry: null }), { message: '格式缺少生成参数：component-dxf/geometry' });
  assert.throws(() => F.generate('nesting-program', { api, layout }), { message: '格式缺少生成参数：nesting-program/config' });
  assert.throws(() => F.generate('nosuch', {}), { message: '未知导出格式：nosuch' });
  assert.throws(() => F.generate('component-dxf', { exporter: { dxf: () => undefined }, geometry: {} }),
    { message: '格式未生成文件：component-dxf' });
  assert.throws(() => F.generate('nesting-program', { api, layout, config: { program: { text: 'G0' } } }),
    { message: '设备程序缺少实际文件格式' });

  assert.deepEqual(F.generate('component-dxf', { exporter, geometry: { id: 'g' } }),
    { extension: 'dxf', mime: 'application/dxf', data: 'DXF of g' });
  assert.deepEqual(F.generate('component-svg', { exporter, geometry: { id: 'g' } }),
    { extension: 'svg', mime: 'image/svg+xml', data: '<svg>g</svg>' });
  assert.deepEqual(F.generate('nesting-project', { layout }), { extension: 'json', mime: 'application/json', data: '{"v":1}' });
  const config = { program: { text: 'G0 X0', extension: 'nc', mime: 'text/plain' } };
  assert.deepEqual(F.generate('nesting-program', { api, layout, config }), { extension: 'nc', mime: 'text/plain', data: 'G0 X0' });
  assert.deepEqual(F.generate('nesting-dxf', { api, layout, config }), { extension: 'dxf', mime: 'application/dxf', data: '0\nEOF\n' });
  assert.deepEqual(calls.map((c) => [c[0], c[1] === layout, c[2] === config]), [['export', true, false], ['export', true, true], ['dxf', true, true]]);
});

test('the PDF format is always a promise and rejects with the registry messages', async () => {
  const bytes = new Uint8Array([37, 80]);
  const now = F.generate('component-pdf', { makePdf: () => bytes });
  assert.ok(now instanceof Promise);
  assert.deepEqual(await now, { extension: 'pdf', mime: 'application/pdf', data: bytes });
  assert.deepEqual(await F.generate('component-pdf', { makePdf: async () => bytes }), { extension: 'pdf', mime: 'application/pdf', data: bytes });
  const refusals = [
    [{}, '格式缺少生成参数：component-pdf/makePdf'],
    [{ makePdf: async () => null }, '格式未生成文件：component-pdf'],
    [{ makePdf: () => { throw new Error('图纸光栅化失败'); } }, '图纸光栅化失败'],
    [{ makePdf: () => Promise.reject(new Error('算不出来')) }, '算不出来'],
  ];
  for (const [options, message] of refusals) {
    const p = F.generate('component-pdf', options);
    assert.ok(p instanceof Promise, message);
    await assert.rejects(p, { message });
  }
});

// Hosts are read from the global object at each call; each test installs its own.
function withHosts(hosts, fn) {
  return async () => {
    const saved = {};
    for (const k of Object.keys(hosts)) { saved[k] = globalThis[k]; globalThis[k] = hosts[k]; }
    try { await fn(); } finally { for (const k of Object.keys(hosts)) { if (saved[k] === undefined) delete globalThis[k]; else globalThis[k] = saved[k]; } }
  };
}

test('saving through the phone bridge turns its answers into results', async () => {
  const cases = [
    ['OK', { ok: true, delivery: 'native-saved', path: '' }, '已保存：a.pdf'],
    ['OK:/sdcard/Download/a.pdf', { ok: true, delivery: 'native-saved', path: '/sdcard/Download/a.pdf' }, '已保存：/sdcard/Download/a.pdf'],
    ['/plain/path', { ok: true, delivery: 'native-saved', path: '/plain/path' }, '已保存：/plain/path'],
    ['ERR:磁盘已满', { ok: false, delivery: 'failed', err: '磁盘已满' }],
    ['ERR', { ok: false, delivery: 'failed', err: '原生保存失败' }],
    ['', { ok: false, delivery: 'failed', err: '原生保存失败' }],
    [undefined, { ok: false, delivery: 'failed', err: '原生保存失败' }],
  ];
  for (const [answer, expected, message] of cases) {
    const app = createOVAppFake({ answers: { saveFile: answer } });
    await withHosts({ OVApp: app, OVDesktop: { saveFile: () => assert.fail('desktop used') } }, async () => {
      const result = await D.save('a.pdf', 'application/pdf', new Uint8Array([1, 2, 255]));
      assert.deepEqual(result, expected, String(answer));
      if (message) assert.equal(D.message(result, 'a.pdf'), message);
      const call = app.calls.find((c) => c.name === 'saveFile');
      assert.deepEqual(call.args, ['a.pdf', 'AQL/', 'application/pdf']);
    })();
  }
  const throwing = createOVAppFake({ throwing: ['saveFile'] });
  await withHosts({ OVApp: throwing }, async () => {
    assert.deepEqual(await D.save('a.dxf', 'application/dxf', 'x'), { ok: false, delivery: 'failed', err: 'saveFile failed in the fake host' });
  })();
});

test('saving through the desktop bridge: path, cancel and the command error', async () => {
  const cases = [
    [() => Promise.resolve('/home/u/a.dxf'), { ok: true, delivery: 'native-saved', path: '/home/u/a.dxf' }],
    [() => Promise.resolve(''), { ok: false, delivery: 'cancelled', err: '已取消保存' }],
    [() => Promise.resolve(null), { ok: false, delivery: 'cancelled', err: '已取消保存' }],
    [() => Promise.reject('写入失败：权限不足'), { ok: false, delivery: 'failed', err: '写入失败：权限不足' }],
    [() => Promise.reject(new Error('文件名过长')), { ok: false, delivery: 'failed', err: '文件名过长' }],
    [() => { throw new Error('bridge gone'); }, { ok: false, delivery: 'failed', err: 'bridge gone' }],
  ];
  for (const [saveFile, expected] of cases) {
    const calls = [];
    const desktop = { saveFile: (...args) => { calls.push(args); return saveFile(); } };
    await withHosts({ OVApp: createOVAppFake({ absent: ['saveFile', 'shareFile'] }), OVDesktop: desktop }, async () => {
      assert.deepEqual(await D.save('图.dxf', 'application/dxf', '0\nSECTION\n中'), expected);
      assert.deepEqual(calls[0], ['图.dxf', [...Buffer.from('0\nSECTION\n中')], 'application/dxf']);
    })();
  }
});

test('without a host the browser downloads, then removes the link and the URL after 3000 ms', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const events = [];
  const body = { appendChild: (el) => { events.push(['append', el.download, el.href]); } };
  const document = { body, createElement: (tag) => ({ tag, style: {}, click() { events.push(['click', this.download]); }, remove() { events.push(['remove']); } }) };
  const URL = { createObjectURL: (blob) => { events.push(['url', blob.type, blob.size]); return 'blob:1'; }, revokeObjectURL: (u) => events.push(['revoke', u]) };
  await withHosts({ OVApp: undefined, OVDesktop: undefined, document, URL }, async () => {
    const result = await D.save('排版-12-13.json', 'application/json', '{"a":"中"}');
    assert.deepEqual(result, { ok: true, delivery: 'browser-download', name: '排版-12-13.json' });
    assert.equal(D.message(result, 'ignored'), '已交给浏览器下载：排版-12-13.json');
    assert.deepEqual(events, [['url', 'application/json', 11], ['append', '排版-12-13.json', 'blob:1'], ['click', '排版-12-13.json']]);
    t.mock.timers.tick(2999);
    assert.equal(events.length, 3);
    t.mock.timers.tick(1);
    assert.deepEqual(events.slice(3), [['remove'], ['revoke', 'blob:1']]);
  })();
  await withHosts({ OVApp: undefined, OVDesktop: undefined, document: undefined }, async () => {
    const failed = await D.save('a.pdf', 'application/pdf', new Uint8Array([1]));
    assert.equal(failed.ok, false);
    assert.equal(failed.delivery, 'failed');
    assert.ok(failed.err);
  })();
});

test('sharing needs the phone bridge and reports its answer', async () => {
  await withHosts({ OVApp: undefined }, async () => {
    assert.deepEqual(D.share('a.pdf', 'application/pdf', new Uint8Array([1])), { ok: false, err: 'no-bridge' });
    assert.equal(D.canShare(), false);
  })();
  const cases = [['OK', { ok: true, path: '' }], ['OK:/s', { ok: true, path: '/s' }], ['ERR:用户取消', { ok: false, err: '用户取消' }],
    ['', { ok: false, err: '系统分享失败' }]];
  for (const [answer, expected] of cases) {
    await withHosts({ OVApp: createOVAppFake({ answers: { shareFile: answer } }) }, async () => {
      assert.equal(D.canShare(), true);
      assert.deepEqual(D.share('a.dxf', 'application/octet-stream', 'ab'), expected, answer);
    })();
  }
  await withHosts({ OVApp: createOVAppFake({ throwing: ['shareFile'] }) }, async () => {
    assert.deepEqual(D.share('a', 'b', 'c'), { ok: false, err: 'shareFile failed in the fake host' });
  })();
});

test('bytesB64 converts across the 0x8000-byte chunks', () => {
  const bytes = new Uint8Array(0x8000 * 2 + 5).map((_, i) => (i * 7919) & 255);
  assert.equal(D.bytesB64(bytes), Buffer.from(bytes).toString('base64'));
  assert.equal(D.bytesB64(new Uint8Array(0)), '');
  assert.equal(D.bytesB64('中'), Buffer.from('中').toString('base64'));
});
