// The machine-path members of the manufacturing object: kerf compensation,
// fragment clean-up, machine paths and their box, computed by the engine.
// They join SheetManufacturing when the page starts (attachMachinePaths).
import { SheetMachineConfig } from './machine-config.js';
import { SheetManufacturing } from './sheet-manufacturing.js';
import { Engine } from '../platform/engine-client.js';

const NO_LAYOUT = '设备导出需要SheetGeometry或排版工程';

const call = (entry, args) => Engine.callExact(entry, args);

function plainStock(stock) {
  if (!stock || typeof stock !== 'object') return undefined;
  return { width: stock.width, height: stock.height };
}

// A lookup that fails counts as no stored part.
function storedSource(layout, id) {
  if (typeof layout.part !== 'function') return null;
  try {
    const stored = layout.part(id);
    return stored && stored.source ? stored.source : null;
  } catch (e) {
    return null;
  }
}

// Any PartLayout as the engine's plain form: its placed parts with their
// sources (the cut order keeps a component set together through them),
// its sheet, common-edge switch and manual order.
function layoutData(layout) {
  const placed = layout && typeof layout.placed === 'function' ? layout.placed() : null;
  if (!Array.isArray(placed) || placed.length === 0) throw new Error(NO_LAYOUT);
  const parts = placed.map((p) => {
    const part = { id: p.id, entities: p.entities || [] };
    const source = p.source || storedSource(layout, p.id);
    if (source) part.source = source;
    return part;
  });
  const data = { parts, commonEdge: layout.commonEdge === true };
  const stock = plainStock(layout.stock);
  if (stock) data.stock = stock;
  if (Array.isArray(layout.cutOrder)) data.cutOrder = layout.cutOrder.slice();
  return data;
}

const members = {
  compensatedPaths: (layout, config) => call('machine.compensatedPaths', { layout: layoutData(layout), config: config || {} }),
  machinePaths: (layout, config) => call('machine.machinePaths', { layout: layoutData(layout), config: config || {} }),
  cleanCutPaths: (paths, shortest) => call('machine.cleanCutPaths', { paths: paths || [], shortest }),
  pathBounds: (paths) => call('machine.pathBounds', { paths: paths || [] }),
};

function attach(target, more) {
  if (!target || (typeof target !== 'object' && typeof target !== 'function')) return;
  // A frozen object takes its members through its prototype, when that is its own.
  let host = target;
  if (!Object.isExtensible(host)) {
    const proto = Object.getPrototypeOf(target);
    if (!proto || proto === Object.prototype || proto === Function.prototype || !Object.isExtensible(proto)) return;
    host = proto;
  }
  for (const [name, value] of Object.entries(more)) {
    if (name in target) continue;
    Object.defineProperty(host, name, { value, enumerable: true });
  }
}

function extend(more) {
  attach(SheetManufacturing, more);
}

// The page's start-up joins these members to the manufacturing object.
export function attachMachinePaths() {
  const extra = Object.assign({}, members);
  if (typeof SheetMachineConfig === 'function') extra.MachineConfig = SheetMachineConfig;
  extend(extra);
}

export const SheetMachinePaths = Object.freeze(Object.assign({ layoutData, extend }, members));
