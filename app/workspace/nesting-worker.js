// Long nesting work off the page thread, with an engine of its own. It takes
// the session's snapshot text, runs one session action on a layout of its own
// and answers the action's answer, the undo step and the snapshot after it;
// the page restores that snapshot and keeps the step.
// It also writes the layout DXF and the device program of a snapshot.
// Messages in: {id, type, args, snapshot} or {id, generate: "dxf" | "program",
// config, snapshot}; "trial" answers the device program's CUT machine paths
// after a dry run of the export. Out: {id, progress} while working, then {id,
// ok: true, answer, step, snapshot} (or {id, ok: true, file} or {id, ok: true,
// value}) or {id, ok: false, message}. {id, read: bytes} decodes and parses a
// DXF file and answers {text, document: {unitsDeclared, warnings, layers}}.
'use strict';

// The page's scripts export through `module` when it exists, so the worker
// picks up the engine door and the session without their page-wide set-up.
self.module = { exports: {} };
importScripts('../engine/engine.js');
importScripts('../engine-client.js');
const { createEngine } = self.module.exports;
self.module = { exports: {} };
importScripts('../nesting-session.js');
const OVNestingSession = self.module.exports;
self.module = { exports: {} };
importScripts('../geometry-core.js');
delete self.module;
importScripts('../manufacturing-machine.js');

self.Engine = createEngine(self.SheetmetalEngine, { locateFile: (file) => '../engine/' + file });

// The worker keeps no draft: the page autosaves what it takes over.
const NO_DRAFTS = Object.freeze({ writeDraft: () => undefined, readDraft: () => null });

// The machine-path module's view of a layout held by handle.
function layoutView(handle) {
  const state = self.Engine.call('nesting.state', { handle });
  const placed = self.Engine.call('nesting.placed', { handle });
  return {
    placed: () => placed, part: (id) => state.parts.find((p) => p.id === id),
    stock: state.stock, commonEdge: state.commonEdge, cutOrder: state.cutOrder,
  };
}

function generate(message, handle) {
  self.Engine.callExact('session.restore', { layout: handle, snapshot: message.snapshot });
  const layout = self.SheetMachinePaths.layoutData(layoutView(handle));
  if (message.generate === 'dxf') {
    const data = self.Engine.callExact('machine.autoDxf', { layout, config: message.config });
    return { id: message.id, ok: true, file: { data, extension: 'dxf', mime: 'application/dxf' } };
  }
  const p = self.Engine.callExact('machine.export', { layout, config: message.config });
  if (message.generate === 'trial') {
    // The program above is thrown away: it is made so that every check of the export applies.
    const paths = self.Engine.callExact('machine.machinePaths', { layout, config: message.config });
    return { id: message.id, ok: true, value: paths.filter((x) => x.layer === 'CUT' && x.segments && x.segments.length > 0) };
  }
  return { id: message.id, ok: true, file: { data: p.text, extension: p.extension, mime: p.mime } };
}

// What the layer map and the review read; the entities stay here.
function readDxf(message) {
  const text = self.SheetGeometryCore.decodeDxfBytes(new Uint8Array(message.read));
  const doc = self.SheetGeometryCore.parseDxfR12(text);
  const counts = new Map();
  for (const e of doc.entities) counts.set(e.layer, (counts.get(e.layer) || 0) + 1);
  const layers = [...counts].map(([name, count]) => ({ name, count }));
  return { id: message.id, ok: true, value: { text, document: { unitsDeclared: doc.unitsDeclared === true, warnings: doc.warnings || [], layers } } };
}

function run(message) {
  if (message.read) return readDxf(message);
  const handle = self.Engine.call('nesting.create', {}).handle;
  try {
    if (message.generate) return generate(message, handle);
    const layout = { handle, changed: () => {}, serialize: () => self.Engine.call('nesting.serialize', { handle }) };
    const state = {};
    const session = OVNestingSession.create({ repository: NO_DRAFTS, layout, session: state, sourceTag: 'worker', model: {} });
    session.restore(message.snapshot);
    const answer = session.act(message.type, message.args);
    const step = state.history.length ? state.history[state.history.length - 1] : null;
    return { id: message.id, ok: true, answer, step, snapshot: step === null ? null : session.snapshot() };
  } finally {
    self.Engine.call('nesting.free', { handle });
  }
}

self.onmessage = (ev) => {
  const message = ev.data || {};
  self.Engine.ready.then(() => {
    try {
      self.postMessage(run(message));
    } catch (e) {
      self.postMessage({ id: message.id, ok: false, message: e && e.message !== undefined ? String(e.message) : String(e) });
    }
  }, (e) => self.postMessage({ id: message.id, ok: false, message: '计算引擎未能加载：' + String(e && e.message) }));
};
