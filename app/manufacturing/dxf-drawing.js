// An outside DXF drawing held in the engine: the file's bytes cross once, as
// a typed array, and the page then asks only for what it shows (counts,
// bounds, a run of entities) or adds the drawing to a layout. Whoever opens
// a drawing frees it; withDxfDrawing (withDxfText for a text the engine
// wrote) does both around one piece of work.
import { Engine } from '../platform/engine-client.js';

const NOT_BYTES = 'DXF 文件字节无效';
const MAPPING_INVALID = '请确认DXF图层用途';

function byteView(bytes) {
  const tag = Object.prototype.toString.call(bytes);
  if (tag === '[object ArrayBuffer]' || tag === '[object SharedArrayBuffer]') return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new Error(NOT_BYTES);
}

function isPlainObject(v) {
  if (!v || typeof v !== 'object' || Array.isArray(v)) return false;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
}

// The operator's mapping as pairs: every own key is its own entry and
// nothing is inherited ("__proto__" included). Absent is no mapping.
function layerPairs(layerMap) {
  if (layerMap === undefined || layerMap === null) return undefined;
  if (!isPlainObject(layerMap)) throw new Error(MAPPING_INVALID);
  return Object.entries(layerMap);
}

// A legacy code page is decoded by the browser (the engine has no tables
// for them) and handed over as UTF-8; the engine still reads it strictly.
function decodedBytes(view, answer) {
  const hasBom = view[0] === 0xef && view[1] === 0xbb && view[2] === 0xbf;
  let text;
  try {
    text = new TextDecoder(answer.decode, { fatal: true, ignoreBOM: true }).decode(hasBom ? view.subarray(3) : view);
  } catch (e) {
    throw new Error('DXF 文本编码与 ' + answer.codePage + ' 不符；请核对来源并重新导出');
  }
  return new TextEncoder().encode(text);
}

class DxfDrawing {
  constructor(engine, summary) {
    this.engine = engine;
    this.handle = summary.handle;
    this.unit = summary.unit;
    this.scale = summary.scale;
    this.unitsDeclared = summary.unitsDeclared;
    this.entityCount = summary.entities;
    this.annotationCount = summary.annotations;
    this.warnings = summary.warnings;
    // [[layer, count]...] in the order the file first names them.
    this.layers = summary.layers;
  }

  ask(entry, args) {
    if (this.handle === null) throw new Error('DXF 图纸不存在或已释放');
    return this.engine.call(entry, Object.assign({ handle: this.handle }, args));
  }

  // The whole document as the reader gives it, mapped when a mapping is given.
  document(layerMap) { return this.ask('sheet.dxfDocument', { pairs: layerPairs(layerMap) }); }
  // {total, entities}: a run of the (mapped) entities, on `layers` when given.
  entities({ layerMap, layers, from, count } = {}) {
    return this.ask('sheet.dxfEntities', { pairs: layerPairs(layerMap), layers, from, count });
  }
  // Bounds of the (mapped) entities on `layers` (all when absent), or null.
  bounds({ layerMap, layers } = {}) { return this.ask('sheet.dxfBounds', { pairs: layerPairs(layerMap), layers }); }
  // The drawing as a part of a layout the engine holds; answers the part.
  addTo(layout, { layerMap, id } = {}) {
    return this.ask('nesting.addDxfDrawing', { layout: layout.handle, pairs: layerPairs(layerMap), id });
  }

  free() {
    if (this.handle === null) return;
    const handle = this.handle;
    this.handle = null;
    try {
      this.engine.call('sheet.dxfFree', { handle });
    } catch (e) {
      // An engine started afresh holds no drawings: nothing is left to free.
    }
  }
}

function openDxfDrawing(bytes, engine = Engine) {
  const view = byteView(bytes);
  let answer = engine.callBytes('sheet.dxfOpen', {}, view);
  if (answer.decode) answer = engine.callBytes('sheet.dxfOpen', { decoded: true }, decodedBytes(view, answer));
  return new DxfDrawing(engine, answer);
}

// A drawing as text the engine wrote: its UTF-8 read as it is, whatever
// code page its header names.
function openDxfText(text, engine = Engine) {
  if (typeof text !== 'string') throw new Error(NOT_BYTES);
  return new DxfDrawing(engine, engine.callBytes('sheet.dxfOpen', { decoded: true }, new TextEncoder().encode(text)));
}

function freedAfter(drawing, work) {
  try {
    return work(drawing);
  } finally {
    drawing.free();
  }
}

const withDxfDrawing = (bytes, work, engine = Engine) => freedAfter(openDxfDrawing(bytes, engine), work);
const withDxfText = (text, work, engine = Engine) => freedAfter(openDxfText(text, engine), work);

// What a layer map and the layer review read of a file, the document freed:
// {unitsDeclared, warnings, layers: [{name, count}...]}.
function dxfReview(bytes, engine = Engine) {
  return withDxfDrawing(bytes, (d) => ({
    unitsDeclared: d.unitsDeclared === true,
    warnings: d.warnings,
    layers: d.layers.map(([name, count]) => ({ name, count })),
  }), engine);
}

export { layerPairs, openDxfDrawing, openDxfText, withDxfDrawing, withDxfText, dxfReview, DxfDrawing };
