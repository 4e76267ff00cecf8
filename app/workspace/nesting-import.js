// Drawings made elsewhere: the catalogue's entry that opens a DXF file in a
// new nesting session, the automatic layer map for clear cases, and the layer
// review of the import stage for every other case. Files are decoded and
// parsed in a worker; the newest choice wins.

import { dxfReview } from '../manufacturing/dxf-drawing.js';
import { engineWorker } from '../platform/engine-module.js';

export const EXTERNAL_MAX_BYTES = 20 * 1024 * 1024;
export const PURPOSES = Object.freeze([
  ['CUT', '切割'], ['BEND', '折弯参考'], ['CENTER', '中心参考'], ['MARK', '标记参考'], ['IGNORE', '忽略'],
]);
const NAMED = new Set(['CUT', 'BEND', 'CENTER', 'MARK']);

const REVIEW_ASK = '请确认每个图层的用途：只有 CUT 进切割路径，其余只作参考或忽略。';
const REVIEW_NOTE = '确认各图层用途后再加入排版。只有 CUT 进入设备切割路径；未知图层不自动当切割线。导入坐标按毫米 1:1 处理。';
const UNITS_LINE = '文件未声明毫米单位。请先量一段已知尺寸，确认 1 图纸单位 = 1 mm。';

const workerUrl = () => new URL('./nesting-worker.js', import.meta.url);

// A read overtaken by a newer choice or a cancellation.
export class ReadDropped extends Error {
  constructor() { super('已取消读取'); this.name = 'ReadDropped'; }
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

const messageOf = (e) => (e && e.message !== undefined ? String(e.message) : String(e));

// Source layers in the order of their first entity, with their entity counts.
export function layerRows(doc) {
  if (Array.isArray(doc.layers)) return doc.layers.map((l) => ({ name: String(l.name), count: l.count }));
  const counts = new Map();
  for (const e of doc.entities || []) counts.set(String(e.layer), (counts.get(String(e.layer)) || 0) + 1);
  return [...counts].map(([name, count]) => ({ name, count }));
}

// A map with own keys only: a layer named "__proto__" is a layer like any other.
function layerMap(pairs) {
  const map = Object.create(null);
  for (const [layer, purpose] of pairs) map[layer] = purpose;
  return map;
}

const namedPurpose = (layer) => (NAMED.has(layer.toUpperCase()) ? layer.toUpperCase() : '');

// {layer: purpose} for a millimetre file with one layer, or with only named layers including CUT; else null.
export function externalAutoMap(doc) {
  if (!doc || doc.unitsDeclared !== true) return null;
  const layers = layerRows(doc).map((r) => r.name);
  if (layers.length === 1) return layerMap([[layers[0], 'CUT']]);
  if (layers.length === 0 || layers.some((l) => !namedPurpose(l))) return null;
  const map = layerMap(layers.map((l) => [l, namedPurpose(l)]));
  return layers.some((l) => map[l] === 'CUT') ? map : null;
}

// The catalogue entry's checks, in order; the reason when the file is refused.
export function externalRefusal(file) {
  if (!file) return '没有选择文件';
  if (!/\.dxf$/i.test(String(file.name || ''))) return '请选择 DXF 文件（扩展名 .dxf）';
  if (file.size > EXTERNAL_MAX_BYTES) return 'DXF 文件超过 20 MB，请先在 CAD 里清理或拆分';
  return null;
}

export function reviewMarkup(pending, esc) {
  // A file that went straight in keeps the purposes it went in with (its one layer as CUT) when the add was refused.
  const auto = externalAutoMap(pending.document);
  const rows = pending.rows.map((r, i) => {
    const preset = (auto && auto[r.name]) || namedPurpose(r.name);
    const options = '<option value=""' + (preset ? '' : ' selected') + '>请选择用途</option>' + PURPOSES.map(([key, label]) => '<option value="'
      + key + '"' + (key === preset ? ' selected' : '') + '>' + label + '</option>').join('');
    return '<label class="fld"><span class="lb">' + esc(r.name + ' · ' + r.count + ' 个实体') + '</span><select data-import-layer="' + i + '">'
      + options + '</select></label>';
  }).join('');
  const warnings = [...new Set(pending.document.warnings || [])];
  return '<p class="exnote">' + esc(REVIEW_NOTE) + '</p>' + rows
    + (warnings.length ? '<p class="warn">' + esc(warnings.join('；')) + '</p>' : '')
    + (pending.document.unitsDeclared === true ? '' : '<label class="nest-switch"><input type="checkbox" data-import-units> 确认原图尺寸<small>'
      + esc(UNITS_LINE) + '</small></label>')
    + '<div class="nest-row"><button type="button" class="nest-primary" data-nest="import-confirm">确认图层并加入</button>'
    + '<button type="button" data-nest="import-cancel">取消导入</button></div>';
}

// Reading off the page thread, by the engine's own decoding and reader:
// {bytes, document: {unitsDeclared, warnings, layers}}; the bytes come back
// for the drawing to be added later. A new read ends the one in flight, so an
// older slow file never holds up the newer one. A file is read by the worker
// itself (reading 20 MB takes the page a long task); bytes go to it uncopied,
// so for them the page keeps a copy in case the worker fails.
export function createDxfReader(options) {
  const o = options || {};
  let worker = null;
  let job = null;
  let next = 1;
  // Each read and cancel moves it on: a page read a failed worker left checks it is still the newest.
  let generation = 0;

  const bytesOf = (source) => (source instanceof ArrayBuffer ? source : source.arrayBuffer());
  const onPage = (bytes) => ({ bytes, document: dxfReview(bytes) });

  function stop() {
    generation += 1;
    if (worker) worker.terminate();
    worker = null;
    if (job) {
      job.reject(new ReadDropped());
      job = null;
    }
  }

  function start() {
    const w = engineWorker(o.workerUrl || workerUrl());
    w.onmessage = (ev) => {
      const m = ev.data || {};
      if (!job || m.id !== job.id) return;
      const done = job;
      job = null;
      if (m.ok) done.resolve(m.value);
      else done.reject(new Error(m.message));
    };
    w.onerror = (ev) => {
      ev.preventDefault();
      const done = job;
      job = null;
      if (worker === w) worker = null;
      w.terminate();
      if (done) done.fallback();
    };
    return w;
  }

  // source: a File (or Blob) or an ArrayBuffer.
  function read(source) {
    stop();
    const mineGeneration = generation;
    const here = () => Promise.resolve(bytesOf(source)).then(onPage);
    if (o.useWorker === false || typeof Worker !== 'function') return Promise.resolve().then(here);
    return new Promise((resolve, reject) => {
      try {
        worker = start();
      } catch (e) {
        resolve(Promise.resolve().then(here));
        return;
      }
      const moved = source instanceof ArrayBuffer;
      const kept = moved ? source.slice(0) : source;
      const mine = { id: next++, resolve, reject };
      // a read or cancel meanwhile has taken this one's place
      mine.fallback = () => Promise.resolve(bytesOf(kept)).then((bytes) => {
        if (generation !== mineGeneration) throw new ReadDropped();
        return onPage(bytes);
      }).then(resolve, reject);
      job = mine;
      worker.postMessage({ id: job.id, read: source }, moved ? [source] : []);
    });
  }

  return Object.freeze({ read, cancel: stop });
}

let sharedReader = null;
const reader = () => {
  if (!sharedReader) sharedReader = createDxfReader({ useWorker: globalThis.__nestOnPage !== true });
  return sharedReader;
};

let externalRevision = 0;

// An "add-dxf"'s arguments for a file read before: a worker is sent the
// file (the browser passes it on by reference) and reads it again, since
// copying 20 MB into the message is a long task of the page; the bytes, not
// enumerable so no message copies them, are for the action on the page.
export function dxfArgs(read, map) {
  const args = { layerMap: map };
  if (read.file instanceof Blob) args.file = read.file;
  return Object.defineProperty(args, 'bytes', { value: read.bytes, enumerable: !(read.file instanceof Blob) });
}

// The new parts' draft texts go from the worker that adds them to the record
// writer directly, through a port made here; the page is told only where they
// are (tens of megabytes passed on from here cost the page seconds).
export function withDraftPort(args) {
  const storage = globalThis.OVStorage;
  const port = storage && typeof storage.draftTextPort === 'function' ? storage.draftTextPort() : null;
  if (port) args.draftPort = port;
  return args;
}

// The catalogue's entry: checks, reads and opens a new nesting session with the file.
// o: {openNestingSheet, toast, reader?}
export async function openExternalDxfFile(file, o) {
  const revision = ++externalRevision;
  const name = file && file.name ? String(file.name) : '';
  const fail = (reason) => o.toast('外文件转入失败：' + reason + (name ? '（' + name + '）' : ''), 1);
  const refused = externalRefusal(file);
  if (refused) {
    fail(refused);
    return;
  }
  o.toast('正在读取「' + name + '」…');
  let read;
  try {
    read = await (o.reader || reader()).read(file);
  } catch (e) {
    if (revision === externalRevision && !(e instanceof ReadDropped)) fail(messageOf(e));
    return;
  }
  if (revision !== externalRevision) return;
  await o.openNestingSheet('external', { name, bytes: read.bytes, file, parsed: read.document });
}

// The import stage's DXF append and layer review, and the opening with an outside file.
// ctx: the panel's context (panel, layout, state, long, report, toast, escape, render, switchNestLayer, select, nestOptions).
export function createImportStage(ctx) {
  let pending = null;
  let revision = 0;
  const dxfReader = ctx.reader || createDxfReader({ useWorker: globalThis.__nestOnPage !== true });
  const q = (sel) => ctx.panel.querySelector(sel);

  function hideReview() {
    const box = q('[data-import-review]');
    box.hidden = true;
    box.innerHTML = '';
  }

  function setProgress(name) {
    const line = q('[data-import-progress]');
    line.hidden = name === null;
    line.innerHTML = name === null ? '' : ctx.escape('正在读取「' + name + '」…')
      + ' <button type="button" data-nest="import-cancel">取消导入</button>';
  }

  function setNote(title) {
    q('[data-source-note]').textContent = (title ? '已读取「' + title + '」。' : '') + REVIEW_ASK;
  }

  // The layer review for a file (`stageImport`); `file`, when given, is what the worker reads again.
  function stageImport(bytes, title, doc, file) {
    pending = { bytes, file, title, document: doc, rows: layerRows(doc) };
    const box = q('[data-import-review]');
    box.innerHTML = reviewMarkup(pending, ctx.escape);
    box.hidden = false;
    setNote(title);
  }

  function drop() {
    revision += 1;
    pending = null;
    dxfReader.cancel();
    setProgress(null);
    hideReview();
  }

  async function choose(input) {
    drop();
    const mine = revision;
    const file = input.files && input.files[0];
    if (!file) return;
    const name = String(file.name || '');
    try {
      if (file.size > EXTERNAL_MAX_BYTES) throw new Error('DXF 文件超过 20 MB，请先在 CAD 里清理或拆分');
      setProgress(name);
      const read = await dxfReader.read(file);
      if (mine !== revision) return;
      setProgress(null);
      stageImport(read.bytes, name, read.document, file);
    } catch (e) {
      if (mine !== revision || e instanceof ReadDropped) return;
      setProgress(null);
      ctx.report(new Error(messageOf(e) + '（' + name + '）'));
    } finally {
      if (mine === revision) input.value = '';
    }
  }

  async function confirm() {
    if (!pending) throw new Error('请先选择DXF文件');
    const units = q('[data-import-units]');
    if (pending.document.unitsDeclared !== true && !(units && units.checked)) {
      throw new Error('请先用已知尺寸核对原图，并确认按毫米 1:1 导入');
    }
    // Layers left on nothing stay out of the map, so the reader names the first of them.
    const pairs = [];
    for (const select of ctx.panel.querySelectorAll('[data-import-layer]')) {
      const row = pending.rows[Number(select.getAttribute('data-import-layer'))];
      if (row && select.value) pairs.push([row.name, select.value]);
    }
    const args = withDraftPort(dxfArgs(pending, layerMap(pairs)));
    if (!ctx.state.external) args.nestOptions = ctx.nestOptions();
    const ids = await ctx.long('转入 DXF', 'add-dxf', args);
    if (Array.isArray(ids) && ids.length) ctx.select(ids[0]);
    pending = null;
    hideReview();
    if (ctx.state.external) {
      ctx.switchNestLayer('material');
      ctx.toast('已转入 ' + (Array.isArray(ids) ? ids.length : 0) + ' 个图形：先确认板材宽高，再点「下一步」自动排版');
    }
    ctx.render(false);
  }

  // The panel opened with an outside file: straight in when its layers are clear, else the review.
  // The panel's own drawing has a task to itself first.
  async function openExternal(external) {
    await nextTask();
    const map = externalAutoMap(external.parsed);
    const title = external.name || 'DXF';
    if (map) {
      try {
        const ids = await ctx.long('转入 DXF', 'add-dxf', withDraftPort(dxfArgs(external, map)));
        if (Array.isArray(ids) && ids.length) ctx.select(ids[0]);
        ctx.switchNestLayer('material');
        ctx.toast('已转入 ' + (Array.isArray(ids) ? ids.length : 0) + ' 个图形（' + title + '）：先确认板材宽高，再点「下一步」自动排版');
        ctx.render(false);
        return;
      } catch (e) {
        ctx.report(e);
      }
    }
    stageImport(external.bytes, title, external.parsed, external.file);
    ctx.switchNestLayer('import');
    setNote(title);
  }

  async function act(action) {
    if (action === 'import-confirm') await confirm();
    else if (action === 'import-cancel') drop();
    else throw new Error('未知排版操作：' + action);
  }

  return Object.freeze({ choose, stageImport, act, openExternal, dispose: drop, pending: () => pending });
}
