// The manual machining workflow: millimetre drawings in the manual form and
// the raster PDF writer (computed by the engine, bytes crossing as base64).
import { SheetPathGeometry } from './sheet-geometry.js';
import { Engine } from '../platform/engine-client.js';
import { OVFileDelivery } from '../platform/file-delivery.js';

const CHUNK = 0x8000;

function bytesFromB64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += CHUNK) {
    const end = Math.min(binary.length, i + CHUNK);
    for (let k = i; k < end; k++) bytes[k] = binary.charCodeAt(k);
  }
  return bytes;
}

// JSON has no NaN: a non-finite page size would arrive as null, so it is
// refused here rather than risk it turning into the A4 default.
function pageForEngine(page, toB64) {
  const p = page || {};
  for (const side of ['pw', 'ph']) {
    if (p[side] !== undefined && p[side] !== null && !Number.isFinite(p[side])) throw new Error('PDF 页面尺寸无效');
  }
  const out = { w: p.w, h: p.h, cs: p.cs, filter: p.filter, data: p.data ? toB64(p.data) : '' };
  if (p.pw !== undefined) out.pw = p.pw;
  if (p.ph !== undefined) out.ph = p.ph;
  return out;
}

// engine: {call(entry, args)}; paths: the path-geometry module carrying SheetGeometry;
// toB64: bytes -> base64 text.
function createManualWorkflow(options) {
  const { engine, paths, toB64 } = options || {};
  if (!paths || typeof paths.SheetGeometry !== 'function') throw new Error('请先加载统一图纸几何模块');
  const SheetGeometry = paths.SheetGeometry;
  return Object.freeze({
    mode: 'MANUAL',
    geometry: (g) => new SheetGeometry(g),
    svg: (geometry, opts) => geometry.svg('manual', opts),
    pdf(pages, meta) {
      if (!Array.isArray(pages) || pages.length === 0) throw new Error('PDF 至少需要一页图纸');
      const m = meta || {};
      const answer = engine.call('documents.pdf', {
        pages: pages.map((p) => pageForEngine(p, toB64)),
        meta: { title: m.title === undefined || m.title === null ? '作业单' : String(m.title), date: String(m.date || '') },
      });
      return bytesFromB64(answer.data);
    },
  });
}

const SheetManualWorkflow = createManualWorkflow({
  engine: { call: (entry, args) => Engine.call(entry, args) },
  paths: SheetPathGeometry,
  toB64: (bytes) => OVFileDelivery.bytesB64(bytes),
});

export { createManualWorkflow, bytesFromB64, SheetManualWorkflow };
