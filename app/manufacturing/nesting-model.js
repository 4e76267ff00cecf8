// Component snapshots and the sets they become on a layout. The engine checks
// and counts; this module makes the JSON copies, the page's random set ids,
// and keeps the caller's parameters in their own key order.
import { Engine } from '../platform/engine-client.js';


const MAX_SETS_PER_ADD = 50;
const callExact = (entry, args) => Engine.callExact(entry, args);

// A JSON round trip: what JSON cannot hold is dropped, non-finite numbers become null.
function jsonCopy(value) {
  const text = JSON.stringify(value);
  return text === undefined ? undefined : JSON.parse(text);
}

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const orDefault = (v, fallback) => (v === undefined ? fallback : v);

// A checked snapshot in its stored key order, holding our parameter copy.
function ordered(s, parameters) {
  return {
    schemaVersion: 2,
    id: s.id,
    componentKey: s.componentKey,
    shapeMode: orDefault(s.shapeMode, null),
    label: s.label,
    material: s.material,
    thickness: s.thickness,
    inputUnit: s.inputUnit,
    parameters,
    calculationVersion: orDefault(s.calculationVersion, ''),
    kind: 'declared-pieces',
    pieces: s.pieces,
  };
}

function createSnapshot(input) {
  const o = input || {};
  const parameters = o.parameters === undefined ? {} : jsonCopy(o.parameters);
  const fields = {
    id: o.id,
    componentKey: o.componentKey,
    shapeMode: orDefault(o.shapeMode, null),
    label: o.label,
    material: orDefault(o.material, ''),
    thickness: orDefault(o.thickness, null),
    inputUnit: orDefault(o.inputUnit, 'mm'),
    calculationVersion: orDefault(o.calculationVersion, ''),
    pieces: o.pieces,
  };
  // The engine checks all but the parameters' content, which stay ours.
  const answer = callExact('model.checkSnapshot', {
    snapshot: Object.assign({}, fields, { parameters: isPlainObject(parameters) ? {} : null }),
  });
  return ordered(Object.assign(fields, { material: answer.material, thickness: answer.thickness, pieces: answer.pieces }),
    parameters);
}

function snapshotOf(item) {
  const snap = callExact('model.snapshotOf', { item: itemWithoutParameters(item) });
  return ordered(snap, jsonCopy(item.snapshot.parameters));
}

// The engine needs only whether the parameters are a plain object.
function itemWithoutParameters(item) {
  if (!isPlainObject(item) || !isPlainObject(item.snapshot)) return item === undefined ? null : item;
  const params = jsonCopy(item.snapshot.parameters);
  return Object.assign({}, item, {
    snapshot: Object.assign({}, item.snapshot, { parameters: isPlainObject(params) ? {} : null }),
  });
}

function newUuid() { return globalThis.crypto.randomUUID(); }

// One id per set; an invalid quantity gets none and the engine refuses it.
function setIds(quantity, newId) {
  const n = Number.isInteger(quantity) && quantity >= 1 && quantity <= MAX_SETS_PER_ADD ? quantity : 0;
  return Array.from({ length: n }, () => String(newId()));
}

function instanceRequests(snapshot, quantity, options) {
  const o = options || {};
  return callExact('model.instanceRequests', {
    snapshot: Object.assign({}, snapshot, { parameters: {} }),
    quantity,
    groupId: orDefault(o.groupId, ''),
    instanceIds: setIds(quantity, o.newId || newUuid),
  });
}

// A live layout is read where it lives; plain layout data travels as a copy.
function layoutArgs(layout) {
  if (layout && typeof layout.handle === 'number') return { handle: layout.handle };
  const l = layout || {};
  return { layout: jsonCopy({ parts: l.parts || [], tray: l.tray || [], componentInstances: l.componentInstances || [] }) };
}

const OVNestingModel = Object.freeze({
  createSnapshot,
  snapshotOf,
  instanceRequests,
  maxSetsPerAdd: (item) => callExact('model.maxSetsPerAdd', { item: itemWithoutParameters(item) }),
  requiredSetsOf: (item) => callExact('model.requiredSetsOf', { item: itemWithoutParameters(item) }),
  productionSummary: (layout) => callExact('model.productionSummary', layoutArgs(layout)),
  workgroupProgress: (layout, groupId, item) => callExact('model.workgroupProgress',
    Object.assign(layoutArgs(layout), { groupId: orDefault(groupId, ''), item: itemWithoutParameters(item) })),
  manufacturingMaterialReview: (layout, machine) => callExact('model.materialReview',
    Object.assign(layoutArgs(layout), { machine: jsonCopy(orDefault(machine, null)) })),
});

export { OVNestingModel };
