// Long nesting work off the page thread, with an engine of its own. It takes
// the session's snapshot text, runs one session action on a layout of its own
// and answers the action's answer, the undo step and the snapshot after it;
// the page restores that snapshot and keeps the step.
// It also writes the layout DXF and the device program of a snapshot.
// Messages in: {id, type, args, snapshot} or {id, generate: "dxf" | "program",
// config, snapshot}. Out: {id, progress} while working, then {id, ok: true,
// answer, step, snapshot} (or {id, ok: true, file}) or {id, ok: false, message}.
'use strict';

// A classic worker: the engine's loader is a classic script that leaves its
// factory on the global object, and only importScripts can run it here. The
// page's modules come after it, so their engine is this worker's own.
importScripts('../engine/engine.js');
let Engine = null;
let OVNestingSession = null;
let SheetMachinePaths = null;
const loaded = Promise.all([
  import('../platform/engine-client.js'),
  import('../manufacturing/nesting-session.js'),
  import('../manufacturing/manufacturing-machine.js'),
]).then(([client, session, machine]) => {
  ({ Engine } = client);
  ({ OVNestingSession } = session);
  ({ SheetMachinePaths } = machine);
  return Engine.ready;
});

// The worker keeps no draft: the page autosaves what it takes over.
const NO_DRAFTS = Object.freeze({ writeDraft: () => undefined, readDraft: () => null });

// The machine-path module's view of a layout held by handle.
function layoutView(handle) {
  const state = Engine.call('nesting.state', { handle });
  const placed = Engine.call('nesting.placed', { handle });
  return {
    placed: () => placed, part: (id) => state.parts.find((p) => p.id === id),
    stock: state.stock, commonEdge: state.commonEdge, cutOrder: state.cutOrder,
  };
}

function generate(message, handle) {
  Engine.callExact('session.restore', { layout: handle, snapshot: message.snapshot });
  const layout = SheetMachinePaths.layoutData(layoutView(handle));
  if (message.generate === 'dxf') {
    const data = Engine.callExact('machine.autoDxf', { layout, config: message.config });
    return { id: message.id, ok: true, file: { data, extension: 'dxf', mime: 'application/dxf' } };
  }
  const p = Engine.callExact('machine.export', { layout, config: message.config });
  return { id: message.id, ok: true, file: { data: p.text, extension: p.extension, mime: p.mime } };
}

function run(message) {
  const handle = Engine.call('nesting.create', {}).handle;
  try {
    if (message.generate) return generate(message, handle);
    const layout = { handle, changed: () => {}, serialize: () => Engine.call('nesting.serialize', { handle }) };
    const state = {};
    const session = OVNestingSession.create({ repository: NO_DRAFTS, layout, session: state, sourceTag: 'worker', model: {} });
    session.restore(message.snapshot);
    const answer = session.act(message.type, message.args);
    const step = state.history.length ? state.history[state.history.length - 1] : null;
    return { id: message.id, ok: true, answer, step, snapshot: step === null ? null : session.snapshot() };
  } finally {
    Engine.call('nesting.free', { handle });
  }
}

self.onmessage = (ev) => {
  const message = ev.data || {};
  loaded.then(() => {
    try {
      self.postMessage(run(message));
    } catch (e) {
      self.postMessage({ id: message.id, ok: false, message: e && e.message !== undefined ? String(e.message) : String(e) });
    }
  }, (e) => self.postMessage({ id: message.id, ok: false, message: '计算引擎未能加载：' + String(e && e.message) }));
};
