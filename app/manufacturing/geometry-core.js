// SheetGeometryCore: the millimetre geometry core and the DXF reader, both
// computed by the engine (a file's bytes are read through dxf-drawing.js).
import { Engine } from '../platform/engine-client.js';
import { layerPairs, withDxfText } from './dxf-drawing.js';

const TAU = 2 * Math.PI;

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

// ---- reading and layer mapping ---------------------------------------------

// A DXF text read whole, by the same route as a file's bytes.
function parseDxfR12(text) {
  return withDxfText(String(text), (drawing) => drawing.document());
}

// Own entries only, as pairs: a layer called "__proto__" or "toString"
// maps only when the operator mapped it.
function mapDxfLayers(document, mapping) {
  return engine('sheet.mapDxfLayers', { document, pairs: layerPairs(mapping) });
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
  // One call for many: a part's entities, a list of paths.
  svgPathDataList: (entities) => engine('sheet.svgPathDataList', wire({ entities })),
  pathLengths: (paths) => engine('sheet.pathLengths', wire({ paths })),
  positiveAngle: (a) => ((a % TAU) + TAU) % TAU,
  arcInfo: (segment) => measures(segment, [], '').arcInfo,
  along: (segment, t) => measures(segment, [t], '').along[0],
  segmentLength: (segment) => measures(segment, [], '').length,
  segmentEntity: (segment, layer) => measures(segment, [], layer).entity,
  insideContours: (p, contours) => engine('sheet.insideContours', wire({ point: p, contours })),
  parseDxfR12,
  mapDxfLayers,
});

export { SheetGeometryCore };
