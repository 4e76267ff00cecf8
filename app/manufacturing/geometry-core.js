// SheetGeometryCore: the millimetre geometry core and the DXF reader. The
// geometry is computed by the engine; decoding the file's bytes is the page's
// part, since only the browser's TextDecoder knows the legacy code pages.
import { Engine } from '../platform/engine-client.js';


const TAU = 2 * Math.PI;
const SNIFF_BYTES = 65536;
const SHOWN_NAME_LENGTH = 64;
const FIRST_UTF8_VERSION = 'AC1021'; // R2007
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

// A header variable's value in the head of the file (9, name, code, value),
// read byte for byte; its ASCII letters upper-cased.
function headerValue(lines, name, code) {
  const codeLine = new RegExp('^[ \\t]*0*' + code + '[ \\t]*$');
  const nameLine = new RegExp('^\\' + name + '[ \\t]*$', 'i');
  for (let i = 0; i + 3 < lines.length; i += 1) {
    if (/^[ \t]*0*9[ \t]*$/.test(lines[i]) && nameLine.test(lines[i + 1]) && codeLine.test(lines[i + 2])) {
      return lines[i + 3].replace(/^[ \t]+|[ \t]+$/g, '').replace(/[a-z]+/g, (s) => s.toUpperCase());
    }
  }
  return null;
}

function headLines(view) {
  const head = view.subarray(0, SNIFF_BYTES);
  let text = '';
  for (let i = 0; i < head.length; i += 8192) text += String.fromCharCode.apply(null, head.subarray(i, i + 8192));
  return text.replace(/\r/g, '').split('\n');
}

// A name from the file inside a sentence: controls made visible, cut short.
function shownName(name) {
  const chars = Array.from(name);
  const shown = chars.slice(0, SHOWN_NAME_LENGTH).map((c) => {
    const n = c.codePointAt(0);
    if (n < 0x20) return String.fromCharCode(0x2400 + n);
    if (n === 0x7f) return '\u2421';
    if (n >= 0x80 && n < 0xa0) return '\\u' + n.toString(16).toUpperCase().padStart(4, '0');
    return c;
  }).join('');
  return chars.length > SHOWN_NAME_LENGTH ? shown + '\u2026' : shown;
}

function allAscii(view) {
  for (let i = 0; i < view.length; i += 1) if (view[i] >= 0x80) return false;
  return true;
}

function validUtf8(view) {
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(view);
    return true;
  } catch (e) {
    return false;
  }
}

// R2007 and later files are UTF-8 whatever their code page says; bytes that
// are all ASCII read alike under any code page; a code page outside the
// table is taken as UTF-8 when the bytes are valid UTF-8. The command line
// chooses by the same rules.
function textEncoding(view) {
  const lines = headLines(view);
  const version = headerValue(lines, '$ACADVER', 1);
  if (version !== null && /^AC\d{4}$/.test(version) && version >= FIRST_UTF8_VERSION) {
    return { encoding: 'utf-8', codePage: 'UTF-8' };
  }
  if (allAscii(view)) return { encoding: 'ascii', codePage: 'UTF-8' };
  const codePage = headerValue(lines, '$DWGCODEPAGE', 3);
  if (codePage === null) return { encoding: 'utf-8', codePage: 'UTF-8' };
  if (Object.prototype.hasOwnProperty.call(CODE_PAGES, codePage)) return { encoding: CODE_PAGES[codePage], codePage };
  if (validUtf8(view)) return { encoding: 'utf-8', codePage: 'UTF-8' };
  throw new Error('不支持 DXF 文本编码 ' + shownName(codePage) + '；请另存为 UTF-8 或已支持的 ANSI 编码');
}

function decodeDxfBytes(bytes) {
  const view = byteView(bytes);
  const { encoding, codePage } = textEncoding(view);
  const hasBom = view[0] === 0xef && view[1] === 0xbb && view[2] === 0xbf;
  try {
    return new TextDecoder(encoding === 'ascii' ? 'utf-8' : encoding, { fatal: true, ignoreBOM: true })
      .decode(hasBom ? view.subarray(3) : view);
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
