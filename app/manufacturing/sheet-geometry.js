// Millimetre drawings (`SheetGeometry`), export profiles, the DXF writer and
// the cutting-path operations. The engine computes; this module only turns
// page layouts into plain data and engine answers into page objects.
import { Engine } from '../platform/engine-client.js';

const call = (entry, args) => Engine.call(entry, args);
const profileName = (p, absent) => (p === undefined ? absent : typeof p === 'string' ? p : p && p.name);

// A PartLayout as data: its placed parts and, for the part lookup, the
// sources of the stored parts (a failing lookup counts as none).
function layoutData(layout) {
  const placed = (layout && typeof layout.placed === 'function' && layout.placed()) || [];
  const data = {
    placed: placed.map((p) => ({ id: p.id, entities: p.entities || [], bounds: p.bounds, source: p.source })),
  };
  if (layout && typeof layout.part === 'function') {
    data.parts = placed.map((p) => {
      try {
        const stored = layout.part(p.id);
        return { id: p.id, source: stored ? stored.source : null };
      } catch (e) {
        return { id: p.id, source: null };
      }
    });
  }
  return data;
}

function DXFProfile(name) {
  if (!(this instanceof DXFProfile)) return new DXFProfile(name);
  const p = call('sheet.dxfProfile', { name: name === undefined ? 'auto' : name });
  this.name = p.name;
  this.onlyLayers = p.onlyLayers;
  this.includeText = p.includeText;
  Object.freeze(this);
}
DXFProfile.prototype.filter = function (entities) {
  const list = entities || [];
  return this.onlyLayers ? list.filter((e) => this.onlyLayers.includes(e.layer)) : list.slice();
};

const computed = Symbol('computed');

class SheetGeometry {
  constructor(options, answer) {
    const o = options || {};
    const g = answer && answer[computed] ? answer
      : call('sheet.geometry', { unit: o.unit, entities: o.entities || [], annotations: o.annotations || [] });
    this.unit = 'mm';
    this.entities = answer && answer[computed] ? g.entities : (o.entities || []).slice();
    this.annotations = answer && answer[computed] ? g.annotations : (o.annotations || []).slice();
    this.outerContour = g.outerContour;
    this.holes = g.holes;
    this.bendLines = g.bendLines;
    this.marks = g.marks;
  }

  layout(profile) {
    const entities = new DXFProfile(profileName(profile, 'manual')).filter(this.entities);
    return { placed: () => [{ id: 'sheet', entities }] };
  }

  // Notes are read now, so a builder may set them after construction.
  svg(profile, options) {
    return call('sheet.svg', {
      entities: this.entities,
      annotations: this.annotations,
      profile: profileName(profile, 'manual'),
      strokeWidth: options && options.strokeWidth !== undefined ? options.strokeWidth : 0.2,
    });
  }
}

// An engine answer as a page SheetGeometry, without computing it again.
function adopt(answer) {
  return answer ? new SheetGeometry(null, Object.assign({ [computed]: true }, answer)) : null;
}

const api = {
  SheetGeometry,
  DXFProfile,
  layoutDxf: (layout, config) => call('sheet.layoutDxf', { layout: layoutData(layout), config: config || {} }),
  overlappingRanges: (a, b, tolerance) => call('sheet.overlappingRanges', { a, b, tolerance }),
  lineOverlap: (a, b, tolerance) => call('sheet.lineOverlap', { a, b, tolerance }),
  cuttingPaths: (layout, config) => call('sheet.cuttingPaths', { layout: layoutData(layout), config: config || {} }),
  orderedPaths: (layout, config) => call('sheet.orderedPaths', { layout: layoutData(layout), config: config || {} }),
  orientPaths: (paths, startCorner) => call('sheet.orientPaths', { paths: paths || [], startCorner }),
};
Object.defineProperty(api, 'adopt', { value: adopt });

export const SheetPathGeometry = Object.freeze(api);
