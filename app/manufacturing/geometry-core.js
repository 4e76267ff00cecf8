// SheetGeometryCore: the millimetre geometry core and the DXF reader. The
// geometry is computed by the engine; decoding the file's bytes is the page's
// part, since only the browser's TextDecoder knows the legacy code pages.
import { Engine } from '../platform/engine-client.js';


const TAU = 2 * Math.PI;
const SNIFF_BYTES = 65536;
const CODE_PAGES = {
  ANSI_936: 'gbk',
  ANSI_932: 'shift_jis',
  ANSI_949: 'euc-kr',
  ANSI_950: 'big5',
  ANSI_65001: 'utf-8',
  UTF8: 'utf-8',
  'UTF-8': 'utf-8',
};
for (let n = 1250; n <= 1258; n += 1) CODE_PAGES['ANSI_' + n] = 'windows-' + n;

function engine(entry, args) {
  return Engine.call(entry, args);
}

// JSON has no NaN or infinities; sent as text they fail the engine's number
// checks instead of turning into null (which would read as "absent").
function wire(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 'NaN';
  if (Array.isArray(value)) return value.map(wire);
  if (value && typeof value === 'object') {
    const out = {};
    for (const [k, v] of Object.entries(value)) out[k] = wire(v);
    return out;
  }
  return value;
}

function measures(segment, ts, layer) {
  return engine('sheet.segmentMeasures', wire({ segment, ts, layer }));
}

// ---- decoding --------------------------------------------------------------

function byteView(bytes) {
  const tag = Object.prototype.toString.call(bytes);
  if (tag === '[object ArrayBuffer]' || tag === '[object SharedArrayBuffer]') return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new Error('DXF 文件字节无效');
}

// $DWGCODEPAGE's value in the head of the file, read byte for byte.
function declaredCodePage(view) {
  const head = view.subarray(0, SNIFF_BYTES);
  let text = '';
  for (let i = 0; i < head.length; i += 8192) text += String.fromCharCode.apply(null, head.subarray(i, i + 8192));
  const lines = text.replace(/\r/g, '').split('\n');
  for (let i = 0; i + 3 < lines.length; i += 1) {
    if (/^[ \t]*0*9[ \t]*$/.test(lines[i]) && /^\$DWGCODEPAGE[ \t]*$/i.test(lines[i + 1])
      && /^[ \t]*0*3[ \t]*$/.test(lines[i + 2])) {
      return lines[i + 3].trim().toUpperCase();
    }
  }
  return null;
}

function decodeDxfBytes(bytes) {
  const view = byteView(bytes);
  const codePage = declaredCodePage(view) ?? 'UTF-8';
  if (!Object.prototype.hasOwnProperty.call(CODE_PAGES, codePage)) {
    throw new Error('不支持 DXF 文本编码 ' + codePage + '；请另存为 UTF-8 或已支持的 ANSI 编码');
  }
  const hasBom = view[0] === 0xef && view[1] === 0xbb && view[2] === 0xbf;
  try {
    return new TextDecoder(CODE_PAGES[codePage], { fatal: true, ignoreBOM: true }).decode(hasBom ? view.subarray(3) : view);
  } catch (e) {
    throw new Error('DXF 文本编码与 ' + codePage + ' 不符；请核对来源并重新导出');
  }
}

// ---- reading and layer mapping ---------------------------------------------

function parseDxfR12(text) {
  return engine('sheet.parseDxfR12', { text });
}

function isPlainObject(v) {
  if (!v || typeof v !== 'object' || Array.isArray(v)) return false;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
}

// Own entries only, as pairs: a layer called "__proto__" or "toString"
// maps only when the operator mapped it.
function mapDxfLayers(document, mapping) {
  if (!isPlainObject(mapping)) throw new Error('请确认DXF图层用途');
  return engine('sheet.mapDxfLayers', { document, pairs: Object.entries(mapping) });
}

const SheetGeometryCore = Object.freeze({
  TAU,
  rad: (degrees) => degrees * Math.PI / 180,
  deg: (radians) => radians * 180 / Math.PI,
  point: (x, y) => engine('sheet.point', wire({ x, y })),
  rotate: (p, a) => engine('sheet.tx', wire({ point: p, transform: { angle: a } })),
  tx: (p, transform) => engine('sheet.tx', wire({ point: p, transform: transform || {} })),
  transformEntity: (entity, transform) => engine('sheet.transformEntity', wire({ entity, transform: transform || {} })),
  bounds: (entities) => engine('sheet.bounds', wire({ entities: Array.isArray(entities) ? entities : [] })),
  segments: (entity) => engine('sheet.segments', wire({ entity })),
  svgCoord: (n) => engine('sheet.svgCoord', wire({ n })),
  svgPathData: (entity) => engine('sheet.svgPathData', wire({ entity })),
  positiveAngle: (a) => ((a % TAU) + TAU) % TAU,
  arcInfo: (segment) => measures(segment, [], '').arcInfo,
  along: (segment, t) => measures(segment, [t], '').along[0],
  segmentLength: (segment) => measures(segment, [], '').length,
  segmentEntity: (segment, layer) => measures(segment, [], layer).entity,
  insideContours: (p, contours) => engine('sheet.insideContours', wire({ point: p, contours })),
  decodeDxfBytes,
  parseDxfR12,
  mapDxfLayers,
});

export { SheetGeometryCore };
