// The one manufacturing object, `SheetManufacturing`: the nesting layout the
// engine holds behind a handle, the layout checks and the sheet functions the
// nesting code shares. Members live on the prototype of SheetManufacturing,
// so later modules (machine output, exporters) add theirs there.
import { withDxfText } from './dxf-drawing.js';
import { SheetGeometryCore } from './geometry-core.js';
import { SheetMachineConfig } from './machine-config.js';
import { SheetPathGeometry } from './sheet-geometry.js';
import { Engine } from '../platform/engine-client.js';
import { OVManufacturingStore } from '../platform/manufacturing-store.js';

const core = SheetGeometryCore;
const paths = SheetPathGeometry;

const call = (entry, args) => Engine.call(entry, args);
const callExact = (entry, args) => Engine.callExact(entry, args);

const ManufacturingMode = Object.freeze({ MANUAL: 'MANUAL', AUTO: 'AUTO' });
const FREED = 0;

// Reads are cached until the layout changes; what they answer is a copy,
// so edits go through the methods (or the session's actions).
// Each entity list's drawing in its part's own coordinates: {pathData,
// previewData?}, the SVG path data and, for a huge part, the preview's
// thinned path data; a huge part's pathData is null until someone asks.
const drawnOf = new WeakMap();

// A huge part comes from the view without its entities (they would be one
// long parse): a stand-in keeps its place as the key of its geometry, and
// the entities are read when first asked.
const GEOMETRY = Symbol('geometry');
const geometryOf = (part) => part[GEOMETRY] || part.entities;

function withEntitiesLater(part, stand) {
  Object.defineProperty(part, GEOMETRY, { value: stand });
  Object.defineProperty(part, 'entities', {
    configurable: true,
    enumerable: true,
    get: () => {
      if (stand.entities === null) stand.entities = stand.read();
      return stand.entities;
    },
  });
  return part;
}

// A part without entities has the geometry of a basis part.
function sharingGeometry(part, from) {
  const stand = from[GEOMETRY];
  return stand ? withEntitiesLater(Object.assign({}, part), stand) : Object.assign({ entities: from.entities }, part);
}

// What the view answers per part only moved (see posedPart): pose and matrix.
const POSE_NUMBERS = 11;
const noMinusZero = (v) => (v === 0 ? 0 : v);
const plainCopy = (v) => (v === null || typeof v !== 'object' ? v : JSON.parse(JSON.stringify(v)));

// An outline whose bounds are not read yet keeps the pose they are of:
// [id, angle, dx, dy, mirrorX, mirrorY], as nesting.placedBounds takes it.
const boundsPose = new WeakMap();

function setBounds(placed, b) {
  const [minX, minY, maxX, maxY] = b || [0, 0, 0, 0];
  boundsPose.delete(placed);
  Object.defineProperty(placed, 'bounds', {
    configurable: true, enumerable: true, writable: true, value: { height: maxY - minY, maxX, maxY, minX, minY, width: maxX - minX },
  });
}

// A part the engine answered as only moved since the view's basis:
// {part, placed}, the basis part with its new pose and its outline, as
// the engine's JSON for them would have read (keys in the same order);
// the outline's bounds are read when first asked (readBounds(placed)),
// or a few parts a task before (fillBounds).
function posedPart(was, n, at, readBounds) {
  const transform = {
    angle: noMinusZero(n[at]), dx: noMinusZero(n[at + 1]), dy: noMinusZero(n[at + 2]), mirrorX: n[at + 3] === 1, mirrorY: n[at + 4] === 1,
  };
  const rest = {};
  for (const key of Object.keys(was)) {
    if (key !== 'entities') rest[key] = key === 'transform' ? transform : plainCopy(was[key]);
  }
  const placed = {};
  Object.defineProperty(placed, 'bounds', { configurable: true, enumerable: true, get: () => readBounds(placed) });
  boundsPose.set(placed, [was.id, n[at], n[at + 1], n[at + 2], n[at + 3], n[at + 4]]);
  placed.id = was.id;
  placed.matrix = Array.from(n.subarray(at + 5, at + 11));
  if (was.source !== undefined && was.source !== null) placed.source = plainCopy(was.source);
  return { part: sharingGeometry(rest, was), placed };
}

class NestingLayout {
  constructor(stock) {
    this.handle = call('nesting.create', { stock: stock || { width: 0, height: 0 } }).handle;
    this._view = null;
    this._last = null;
    this._missingPaths = [];
    this._missingBounds = [];
  }

  static deserialize(text) {
    return NestingLayout.fromHandle(call('nesting.deserialize', { text }).handle);
  }

  // A project file's bytes (a Uint8Array) as they are: the engine's reader
  // says what text they hold, as the command line's does, so a file that is
  // not UTF-8 or starts with a byte-order mark is refused on both.
  static deserializeBytes(bytes) {
    return NestingLayout.fromHandle(Engine.callBytes('nesting.deserializeBytes', {}, bytes).handle);
  }

  static fromHandle(handle) {
    const layout = Object.create(NestingLayout.prototype);
    layout.handle = handle;
    layout._view = null;
    layout._last = null;
    layout._missingPaths = [];
    layout._missingBounds = [];
    return layout;
  }

  // The engine keeps the layout until this is called; the owner calls it once.
  free() {
    if (this.handle !== FREED) call('nesting.free', { handle: this.handle });
    this.handle = FREED;
    this._view = null;
    this._last = null;
    this._missingPaths = [];
    this._missingBounds = [];
  }

  // Whoever changes the layout through the engine directly tells it here.
  changed() { this._view = null; }

  // The engine answers what changed since the view read last; unchanged
  // parts (and their placed forms) are that view's own objects.
  view() {
    if (!this._view) this._view = this.readView();
    return this._view;
  }

  readView() {
    const last = this._last || { basis: 0, parts: [], tray: [], placed: [] };
    // Placed forms come as outlines (bounds and the matrix from the part's
    // own coordinates); the entities placed are read only by those who ask
    // for them (placed()). Path data come apart, once per entity list: after
    // "auto" brings hundreds of parts from the tray they are megabytes, read
    // a few parts a task by fillPathData, or all at once by the first reader.
    // A part only moved comes as its pose in numbers (see posedPart).
    // Its outline's bounds come apart, like path data: placing hundreds of
    // parts' arcs for them was most of the view read after "auto".
    const d = Engine.useNumbers('nesting.view', {
      handle: this.handle, basis: last.basis, outlines: true, pathsLater: true, entitiesLater: 'many', poses: true, boundsLater: true,
    }, (value, numbers) => Object.assign(value, { poses: numbers.slice() }));
    let posedAt = 0;
    const readBounds = (p) => this.readBounds(p);
    const posed = (e) => {
      const made = posedPart((e.posedFrom === 'other' ? last.tray : last.parts)[e.posed], d.poses, posedAt, readBounds);
      posedAt += POSE_NUMBERS;
      return made;
    };
    const partOf = (e, from, other) => {
      if ('entitiesOf' in e) return sharingGeometry(e.part, (e.entitiesFrom === 'other' ? other : from)[e.entitiesOf]);
      if (!e.entitiesLater) return e.part;
      const id = e.part.id;
      return withEntitiesLater(e.part, { entities: null, read: () => this.partEntities(id) });
    };
    const parts = [];
    const placed = [];
    const missing = [];
    const given = this._givenPreviews || {};
    this._givenPreviews = null;
    for (const e of d.parts) {
      const moved = typeof e === 'object' && 'posed' in e ? posed(e) : null;
      const part = typeof e === 'number' ? last.parts[e] : (moved ? moved.part : partOf(e, last.parts, last.tray));
      const p = typeof e === 'number' ? last.placed[e] : (moved ? moved.placed : e.placed);
      const key = geometryOf(part);
      parts.push(part);
      placed.push(p);
      if (typeof e !== 'number' && e.entitiesLater && !drawnOf.has(key) && Array.isArray(given[p.id])) {
        drawnOf.set(key, { pathData: null, previewData: given[p.id] });
      }
      if (drawnOf.has(key)) {
        if (typeof e !== 'number') this.drawnInto(p, key);
        continue;
      }
      if (typeof e !== 'number') this.pathDataLater(p, key);
      missing.push([p, key]);
    }
    this._missingPaths = missing;
    this._missingBounds = placed.filter((p) => boundsPose.has(p));
    const tray = d.tray.map((e) => (typeof e === 'number' ? last.tray[e] : partOf(e, last.tray, last.parts)));
    this._last = { basis: d.basis, parts, tray, placed };
    return {
      parts, tray, placed, componentInstances: d.componentInstances, stock: d.stock, machine: d.machine,
      commonEdge: d.commonEdge, gap: d.gap, cutOrder: d.cutOrder,
    };
  }

  // Reads the bounds of up to `count` outlines of this view that lack them;
  // answers how many are still left.
  fillBounds(count) {
    this.view();
    const missing = this._missingBounds.filter((p) => boundsPose.has(p));
    this.boundsInto(missing.slice(0, count));
    this._missingBounds = missing.slice(count).filter((p) => boundsPose.has(p));
    return this._missingBounds.length;
  }

  boundsInto(list) {
    if (!list.length) return;
    const got = this.handle === FREED ? [] : call('nesting.placedBounds', { handle: this.handle, poses: list.map((p) => boundsPose.get(p)) });
    list.forEach((p, i) => setBounds(p, got[i]));
  }

  // An outline's bounds when first asked: with the rest of this view's, or
  // (an outline of an earlier view) alone, of the pose it had.
  readBounds(placed) {
    if (this._missingBounds.includes(placed)) this.fillBounds(Infinity);
    if (boundsPose.has(placed)) this.boundsInto([placed]);
    return placed.bounds;
  }

  // Thinned preview drawings of huge parts ({id: previewData}) made by a
  // worker from the state this layout has just been given: the next view
  // read takes them for those parts instead of thinning them here.
  givePreviews(previews) {
    this._givenPreviews = previews;
    this.changed();
  }

  // A part's entities as they are now ([] for a part no longer there).
  partEntities(id) {
    return this.handle === FREED ? [] : call('nesting.partEntities', { handle: this.handle, id }) || [];
  }

  // A placed form's path data as drawn: a huge part's full path data are
  // read when first asked (the fullscreen editor), its thinned ones at once.
  drawnInto(p, key) {
    const drawn = drawnOf.get(key);
    if (drawn.previewData) p.previewData = drawn.previewData;
    if (drawn.pathData) {
      p.pathData = drawn.pathData;
      return;
    }
    Object.defineProperty(p, 'pathData', {
      configurable: true,
      enumerable: true,
      get: () => {
        if (!drawn.pathData) drawn.pathData = this.fullPathData(p.id);
        return drawn.pathData;
      },
    });
  }

  // The bounds of parts' entities in their own coordinates, by id (null for
  // an id not there), measured where the entities are.
  ownBounds(ids) { return this.handle === FREED ? ids.map(() => null) : call('nesting.ownBounds', { handle: this.handle, ids }); }

  fullPathData(id) {
    return (this.handle === FREED ? null : call('nesting.pathData', { handle: this.handle, ids: [id] })[0]) || [];
  }

  // A placed form whose path data the view left out reads them when first
  // asked; for a huge part, asking for the thinned ones reads only those.
  pathDataLater(p, key) {
    const drawn = () => {
      if (!drawnOf.has(key)) this.fillPathData(Infinity);
      return drawnOf.get(key);
    };
    Object.defineProperty(p, 'pathData', {
      configurable: true,
      enumerable: true,
      get: () => {
        const d = drawn();
        // A placed form of an earlier view: its part's path data as it is now, not kept.
        if (!d) return this.fullPathData(p.id);
        if (!d.pathData) d.pathData = this.fullPathData(p.id);
        return d.pathData;
      },
    });
    Object.defineProperty(p, 'previewData', {
      configurable: true,
      get: () => {
        const d = drawn();
        return d ? d.previewData : undefined;
      },
    });
  }

  // Reads the path data of up to `count` placed parts the view left out;
  // answers how many are still left.
  fillPathData(count) {
    this.view();
    const missing = this._missingPaths.filter(([, key]) => !drawnOf.has(key));
    const now = [];
    const asked = new Set();
    for (const m of missing) {
      if (now.length >= count) break;
      if (!asked.has(m[1])) now.push(m);
      asked.add(m[1]);
    }
    if (now.length) {
      const got = call('nesting.pathData', { handle: this.handle, ids: now.map(([p]) => p.id), preview: true, fullLater: true });
      now.forEach(([, key], i) => {
        const g = got[i];
        if (!g || !(Array.isArray(g.pathData) || (g.pathDataLater && Array.isArray(g.previewData)))) return;
        drawnOf.set(key, g.previewData ? { pathData: g.pathData || null, previewData: g.previewData } : { pathData: g.pathData });
      });
    }
    this._missingPaths = missing.filter(([, key]) => !drawnOf.has(key));
    return this._missingPaths.length;
  }

  get stock() { return Object.assign({}, this.view().stock); }
  set stock(s) { this.edit('nesting.setStock', { width: s && s.width, height: s && s.height }); }
  get parts() { return this.view().parts; }
  get tray() { return this.view().tray; }
  get componentInstances() { return this.view().componentInstances; }
  get machine() { return this.view().machine; }
  set machine(m) { this.edit('nesting.setFields', { machine: m === undefined ? null : m }); }
  get commonEdge() { return this.view().commonEdge; }
  set commonEdge(on) { this.edit('nesting.setFields', { commonEdge: on === true }); }
  get gap() { return this.view().gap; }
  set gap(g) { this.edit('nesting.setFields', { gap: g }); }
  get cutOrder() { return this.view().cutOrder; }

  edit(entry, args, exact) {
    try {
      return (exact ? callExact : call)(entry, Object.assign({ handle: this.handle }, args));
    } finally {
      this.changed();
    }
  }

  part(id) {
    const v = this.view();
    if (!v.byId) v.byId = new Map(v.parts.map((p) => [p.id, p]));
    return v.byId.get(id);
  }
  // The placed parts as drawn: {id, bounds, source, matrix, pathData,
  // previewData?}, the path data in the part's own coordinates (one array per
  // entity list; previewData, thinned for the small preview, for a huge part); an
  // unchanged part keeps its object from one revision to the next.
  outlines() { return this.view().placed.slice(); }
  // The placed parts with their entities, read once per revision. A part whose
  // outline kept its object keeps its placed object too, so a drawing can
  // patch only what changed.
  placed() {
    const v = this.view();
    if (!v.placedParts) {
      const before = this._placedOf || new WeakMap();
      v.placedParts = call('nesting.placed', { handle: this.handle }).map((p, i) => {
        const kept = before.get(v.placed[i]);
        return kept && kept.id === p.id ? kept : p;
      });
      this._placedOf = new WeakMap(v.placed.map((o, i) => [o, v.placedParts[i]]));
    }
    return v.placedParts.slice();
  }
  canPlace(id, dx, dy, options) { return call('nesting.canPlace', { handle: this.handle, id, dx, dy, options: options || {} }); }
  // The pose a turn in place to `angle` gives the part, and whether it may stand there.
  turnCheck(id, angle, options) { return call('nesting.turnCheck', { handle: this.handle, id, angle, options: options || {} }); }
  utilization() { return call('nesting.utilization', { handle: this.handle }); }
  // Readies up to `count` parts' worth of what canPlace and utilization keep
  // per part; answers how much is left (0: all ready; a count of 0 only asks).
  warmChecks(count) { return this.handle === FREED ? 0 : call('nesting.warmChecks', { handle: this.handle, count }); }
  // A huge part's outline is a long task to make: a worker holding the same
  // layout makes it ({items, bytes}, see nesting.hugeOutlines) and this
  // layout takes it; answers how many were taken.
  outlinesWanted() { return this.handle === FREED ? 0 : call('nesting.outlinesWanted', { handle: this.handle }); }
  takeOutlines(given) { return this.handle === FREED ? 0 : Engine.callBytes('nesting.takeOutlines', { handle: this.handle, items: given.items }, given.bytes); }
  // Whether utilization() would measure a huge part again (a long task).
  utilizationCostly() { return this.handle === FREED ? false : call('nesting.utilizationCostly', { handle: this.handle }); }
  addDxf(text, id, layerMap) {
    if (!layerMap) return this.edit('nesting.addDxf', { text, id });
    try {
      return withDxfText(String(text), (drawing) => drawing.addTo(this, { layerMap, id }));
    } finally {
      this.changed();
    }
  }
  apply(id, patch) { return this.edit('nesting.apply', { id, patch }, true); }
  move(id, dx, dy) { return this.edit('nesting.move', { id, dx, dy }, true); }
  rotate(id, angle) { return this.edit('nesting.rotate', { id, angle }, true); }
  mirror(id, axis) { return this.edit('nesting.mirror', { id, axis }); }
  remove(id) { this.edit('nesting.remove', { id }); }
  setCutOrder(order) { this.edit('nesting.setCutOrder', { order: order === undefined ? null : order }); }
  // Takes over another layout's parts, tray, sets, sheet, settings and order.
  replaceContent(other) { this.edit('nesting.copyContent', { from: other.handle }); }
  serialize() { return call('nesting.serialize', { handle: this.handle }); }
}

function isLayout(v) { return v instanceof NestingLayout; }

function Manufacturing() {}
Object.assign(Manufacturing.prototype, {
  ManufacturingMode,
  NestingLayout,
  validateCutLayout: (layout, config) => call('nesting.validateCutLayout', { handle: layout.handle, config: config || {} }),
  overlapReport: (source, options) => call('nesting.overlapReport', Object.assign(
    isLayout(source) ? { handle: source.handle } : { paths: source || [] }, { options: options || {} })),
  SheetGeometry: paths.SheetGeometry,
  DXFProfile: paths.DXFProfile,
  layoutDxf: paths.layoutDxf,
  cuttingPaths: paths.cuttingPaths,
  orderedPaths: paths.orderedPaths,
  parseDxfR12: core.parseDxfR12,
  mapDxfLayers: core.mapDxfLayers,
  segments: core.segments,
  segmentLength: core.segmentLength,
  svgPathData: core.svgPathData,
  svgPathDataList: core.svgPathDataList,
  pathLengths: core.pathLengths,
  transformEntity: core.transformEntity,
  bounds: core.bounds,
  transformPoint: core.tx,
});
Object.defineProperty(Manufacturing.prototype, 'MachineConfig', { value: SheetMachineConfig, enumerable: false });

export const SheetManufacturing = Object.freeze(new Manufacturing());

// Drafts in storage are checked by the layout reader itself.
export function installLayoutReader() {
  OVManufacturingStore.useLayoutReader((data) => NestingLayout.deserialize(data));
}
