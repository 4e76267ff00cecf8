// Long nesting work off the page thread, with an engine of its own. It takes
// the session's snapshot (its geometry as numbers, or text), runs one session action on a layout of its own
// and answers the action's answer and, when it changed the layout, the
// snapshot after it less the geometry the page's layout already holds; the
// page keeps its state as the undo step and restores that snapshot.
// It also writes the layout DXF and the device program of a snapshot.
// Messages in: {id, type, args, snapshot} (`snapshot` the whole layout as
// {head, bytes}, see snapshotBytes, or its text), {id, generate: "dxf" | "program",
// config, snapshot} (the same forms) or {id, check: true, since, snapshot} (the checks alone,
// of a layout the worker keeps: `snapshot` is what changed since request
// `since`, or the whole layout when `since` is null, either with its geometry
// as numbers), or {id, outlines: true, since, snapshot} (the same, answering
// the outlines of its huge parts as {items, bytes} instead of checks);
// "trial" answers the device program's CUT machine paths after a dry run of
// the export. Out: {id, progress} while working, then {id, ok: true, answer,
// nest, changed, snapshot, checks} (`nest`: the winning lane and its rank when
// the action nested, else null; a request may name the lanes it runs in its
// nest options) (or {id, ok: true, file} or {id, ok: true, value})
// or {id, ok: false, message}; a file's data come as its UTF-8 bytes,
// handed over uncopied (a layout DXF of tens of megabytes taken as a string
// and encoded again cost the page a long task); `snapshot` comes as {head, bytes}, the
// change's head text and its new geometry as numbers (changeBytesSince), and an
// "add-dxf" also answers `draftTexts`, the new parts' draft texts as bytes
// (see draftTextsOf), and `draftTextsOffered` when its args' `draftPort`
// took them to the record writer too, and `previews`, the thinned preview
// drawings of its huge parts ({id: previewData}). `checks` are what the preview shows
// of the new layout (cut paths as the preview draws them, overlap report,
// path lengths, common-edge saving, and the utilization of a layout the page
// takes over), so the page computes none of them; they come as JSON text,
// one string the page reads when it takes them rather than thousands of
// small objects decoded the moment the answer arrives (those of an action's
// layout of many paths as several texts, see checksSent). {id, read: bytes}
// reads a DXF file through the engine and answers {bytes, document: {unitsDeclared, warnings, layers}},
// the bytes handed back; {id, read: file} reads the file here first, as does
// an "add-dxf" whose args bring `file` instead of `bytes`.
'use strict';

// A classic worker: the engine's loader is a classic script that leaves its
// factory on the global object, and only importScripts can run it here. The
// page's modules come after it, so their engine is this worker's own.
importScripts('../engine/engine.js');

// The page posts its compiled engine ({engineModule}) as the worker starts;
// one that does not come within ENGINE_WAIT_MS, comes as null or cannot be
// read here leaves the worker to compile its own.
const ENGINE_WAIT_MS = 5000;
let takeModule = null;
const givenModule = new Promise((resolve) => {
  takeModule = resolve;
  setTimeout(() => resolve(null), ENGINE_WAIT_MS);
});
self.onmessageerror = () => takeModule(null);

let Engine = null;
let OVNestingSession = null;
let restoredFlags = null;
let SheetMachinePaths = null;
let dxfReview = null;
let shownPaths = null;
let checksSent = null;
const loaded = import('../platform/engine-module.js').then((m) => m.takeCompiledEngine(givenModule)).then(() => Promise.all([
  import('../platform/engine-client.js'),
  import('../manufacturing/nesting-session.js'),
  import('../manufacturing/manufacturing-machine.js'),
  import('../manufacturing/dxf-drawing.js'),
  import('./nesting-drawing.js'),
  import('./nesting-checks-pieces.js'),
]).then(([client, session, machine, drawing, preview, pieces]) => {
  ({ Engine } = client);
  ({ OVNestingSession, restoredFlags } = session);
  ({ SheetMachinePaths } = machine);
  ({ dxfReview } = drawing);
  ({ shownPaths } = preview);
  ({ checksSent } = pieces);
  return Engine.ready;
}));

// The worker keeps no draft: the page autosaves what it takes over.
const NO_DRAFTS = Object.freeze({ writeDraft: () => undefined, readDraft: () => null });

// The machine-path module's view of a layout held by handle.
function layoutView(handle) {
  const state = Engine.call('nesting.state', { handle });
  const placed = Engine.call('nesting.placed', { handle });
  return {
    placed: () => placed, part: (id) => state.parts.find((p) => p.id === id),
    stock: state.stock, commonEdge: state.commonEdge, cutOrder: state.cutOrder, machine: state.machine,
  };
}

function generate(message, handle) {
  restoredFlags(handle, message.snapshot);
  const layout = SheetMachinePaths.layoutData(layoutView(handle));
  if (message.generate === 'dxf') {
    const data = Engine.callExact('machine.autoDxf', { layout, config: message.config });
    return { id: message.id, ok: true, file: { data: utf8(data), extension: 'dxf', mime: 'application/dxf' } };
  }
  const p = Engine.callExact('machine.export', { layout, config: message.config });
  if (message.generate === 'trial') {
    // The program above is thrown away: it is made so that every check of the export applies.
    const paths = Engine.callExact('machine.machinePaths', { layout, config: message.config });
    return { id: message.id, ok: true, value: paths.filter((x) => x.layer === 'CUT' && x.segments && x.segments.length > 0) };
  }
  return { id: message.id, ok: true, file: { data: utf8(p.text), extension: p.extension, mime: p.mime } };
}

// A file is read here, off the page; a file that changed or went away
// since it was chosen gets the product's sentence, not the browser's.
const FILE_UNREADABLE = '文件无法读取（可能已被改动或移走），请重新选择';

function fileBytes(file) {
  return file.arrayBuffer().then(undefined, () => { throw new Error(FILE_UNREADABLE); });
}

// What the layer map and the review read; the entities stay in the engine.
// The read brings a file or its bytes.
async function readDxf(message) {
  const bytes = message.read instanceof ArrayBuffer ? message.read : await fileBytes(message.read);
  return { id: message.id, ok: true, value: { bytes, document: dxfReview(bytes) } };
}

// An "add-dxf" or an "import-project" may send the file chosen before
// instead of its bytes: they are read here, never on the page.
async function withFileRead(message) {
  const args = message.args;
  if (!args || !(args.file instanceof Blob) || args.bytes !== undefined) return message;
  const rest = Object.assign({}, args, { bytes: new Uint8Array(await fileBytes(args.file)) });
  delete rest.file;
  return Object.assign({}, message, { args: rest });
}

// A read's bytes, a change and draft texts go back to the page without a copy.
const movedOf = (answer) => [answer.value && answer.value.bytes, answer.snapshot && answer.snapshot.bytes, answer.draftTexts,
  answer.outlines && answer.outlines.bytes, answer.file && answer.file.data]
  .map((b) => (ArrayBuffer.isView(b) ? b.buffer : b)).filter((b) => b instanceof ArrayBuffer);

function outputConfig(state) {
  const config = Object.assign({}, state.machine || {}, { commonEdge: state.commonEdge === true });
  if (Array.isArray(state.cutOrder)) config.cutOrder = state.cutOrder.slice();
  return config;
}

const cutOnly = (paths) => paths.filter((p) => p.layer === 'CUT');
const pathLengths = (paths) => Engine.call('sheet.pathLengths', { paths });

function checksOf(handle) {
  const view = layoutView(handle);
  if (view.placed().length === 0) return null;
  const config = outputConfig(view);
  const out = { paths: [], error: null, overlap: { report: [], error: null }, lengths: [], saving: null };
  let paths = [];
  try {
    paths = cutOnly(SheetMachinePaths.compensatedPaths(view, config));
  } catch (e) {
    out.error = String(e.message);
  }
  try {
    out.overlap.report = Engine.call('nesting.overlapReport', { paths, options: { allowSharedEdges: view.commonEdge === true } });
  } catch (e) {
    out.overlap.error = String(e.message);
  }
  out.lengths = pathLengths(paths);
  if (view.commonEdge === true) {
    try {
      const total = (list) => pathLengths(list).reduce((n, l) => n + l, 0);
      const without = cutOnly(SheetMachinePaths.compensatedPaths(view, Object.assign({}, config, { commonEdge: false })));
      out.saving = total(without) - total(paths);
    } catch (e) {
      out.saving = null;
    }
  }
  out.paths = shownPaths(paths, view.machine);
  return out;
}

// A layout the page takes over whole comes with its utilization; one it
// cannot get here the page computes itself.
function withUtilization(checks, handle) {
  if (checks === null) return null;
  try {
    checks.utilization = Engine.call('nesting.utilization', { handle });
  } catch (e) {
    delete checks.utilization;
  }
  return checks;
}

// The engine makes a layout's checks with its utilization in one call, the
// paths never leaving it; null when the kerf is drawn (the route above).
function engineChecks(handle) {
  try {
    return Engine.callText('nesting.previewChecks', { handle });
  } catch (e) {
    return null;
  }
}

// Checks that cannot be made here are made by the page ("null").
function routeChecks(handle, taken) {
  let checks;
  try {
    checks = checksOf(handle);
  } catch (e) {
    checks = null;
  }
  return taken ? withUtilization(checks, handle) : checks;
}

const engineChecksOf = (handle, taken) => (taken ? engineChecks(handle) : null);

function checksMade(handle, taken) {
  const made = engineChecksOf(handle, taken);
  return typeof made === 'string' ? JSON.parse(made) : routeChecks(handle, taken);
}

function checksText(handle, taken) {
  const made = engineChecksOf(handle, taken);
  return typeof made === 'string' ? made : JSON.stringify(routeChecks(handle, taken));
}

// The checks' own layout, kept from one request to the next: a request says
// which one it follows (`since`) and brings what changed since then, or the
// whole snapshot (`since` null).
const checked = { handle: null, id: null };

// Brings the kept layout to the request's state; a refusal when the request
// does not follow the last one taken.
function follow(message) {
  if (message.since !== null && (checked.handle === null || checked.id !== message.since)) {
    return { id: message.id, ok: false, message: '检查请求不连续' };
  }
  if (checked.handle === null) checked.handle = Engine.call('nesting.create', {}).handle;
  checked.id = null;
  restoredFlags(checked.handle, message.snapshot);
  checked.id = message.id;
  return null;
}

// The checks come with the utilization: the page need not measure a huge part again.
function check(message) {
  return follow(message) || { id: message.id, ok: true, checks: checksText(checked.handle, true) };
}

// {id, outlines: true, since, snapshot}: the outlines of the kept layout's
// huge parts, {items, bytes} (see nesting.hugeOutlines), for the page's
// engine to take instead of making them in a long task.
function hugeOutlines(message) {
  return follow(message) || Engine.useNumbers('nesting.hugeOutlines', { handle: checked.handle }, (items, numbers) => (
    { id: message.id, ok: true, outlines: { items, bytes: new Uint8Array(new Float64Array(numbers).buffer) } }));
}

// Large texts go to the page as UTF-8 bytes it is handed, not copied: a
// string of tens of megabytes costs the page seconds to take from a message.
const utf8 = (text) => new TextEncoder().encode(text);

// A drawing just added may be a single part of tens of megabytes: its draft
// texts are written here, off the page, and the page's engine takes them
// (session.takeDraftTexts) instead of writing it again. Null when they cannot
// be made here: the page then writes its own.
function draftTextsOf(type, answer, handle) {
  const ids = newPartIds(type, answer, handle);
  if (ids.length === 0) return null;
  try {
    return Engine.useText('session.partDraftTexts', { layout: handle, ids, asBytes: true }, (_, bytes) => bytes.slice());
  } catch (e) {
    return null;
  }
}

// An "add-dxf" may bring a port to the record writer: the draft texts are
// offered there directly (a copy made here, off the page), so the page hands
// the writer their place in the bytes it is answered instead of 110 MB.
function offerDraftTexts(port, bytes) {
  if (!port) return false;
  try {
    if (bytes) port.postMessage({ bytes });
    return bytes !== null;
  } catch (e) {
    return false;
  } finally {
    port.close();
  }
}

// The parts an action brought: those an "add-dxf" names, or every part of an imported project.
function newPartIds(type, answer, handle) {
  if (type === 'add-dxf') return Array.isArray(answer) ? answer : [];
  if (type !== 'import-project') return [];
  return Engine.call('nesting.partIds', { handle });
}

// A huge new part's thinned preview drawing is made here too: thinning it
// cost the page a long task. {id: previewData} of the added parts that are
// huge, or null.
function previewsOf(type, answer, handle) {
  const ids = newPartIds(type, answer, handle);
  if (ids.length === 0) return null;
  try {
    const got = Engine.call('nesting.pathData', { handle, ids, preview: true, fullLater: true });
    const previews = {};
    ids.forEach((id, i) => {
      if (got[i] && got[i].pathDataLater && Array.isArray(got[i].previewData)) previews[id] = got[i].previewData;
    });
    return previews;
  } catch (e) {
    return null;
  }
}

function withoutPort(message) {
  const args = message.args;
  if (!args || args.draftPort === undefined) return { message, port: null };
  const rest = Object.assign({}, args);
  delete rest.draftPort;
  return { message: Object.assign({}, message, { args: rest }), port: args.draftPort || null };
}

function run(sent) {
  const { message, port } = withoutPort(sent);
  try {
    return runAction(message, port);
  } finally {
    if (port) port.close();
  }
}

function runAction(message, port) {
  if (message.check) return check(message);
  if (message.outlines) return hugeOutlines(message);
  const handle = Engine.call('nesting.create', {}).handle;
  try {
    if (message.generate) return generate(message, handle);
    const layout = { handle, changed: () => {}, serialize: () => Engine.call('nesting.serialize', { handle }) };
    const state = {};
    const session = OVNestingSession.create({
      repository: NO_DRAFTS, autosave: false, layout, session: state, sourceTag: 'worker', model: {},
    });
    session.restore(message.snapshot);
    const report = (p) => self.postMessage({ id: message.id, progress: { placed: p.placed, total: p.total, pass: p.pass, passes: p.passes } });
    const { answer, nest } = session.actRanked(message.type, message.args, report);
    // The page's layout is in the state the step holds: it takes the change
    // less the geometry it already has, and keeps its own undo step.
    const step = state.history.length ? state.history[state.history.length - 1] : null;
    if (step === null) return { id: message.id, ok: true, answer, nest, changed: false, snapshot: null, checks: null };
    const draftTexts = draftTextsOf(message.type, answer, handle);
    return {
      id: message.id, ok: true, answer, nest, changed: true, snapshot: session.changeBytesSince(step), checks: checksSent(checksMade(handle, true)),
      draftTexts, draftTextsOffered: offerDraftTexts(port, draftTexts), previews: previewsOf(message.type, answer, handle),
    };
  } finally {
    Engine.call('nesting.free', { handle });
  }
}

const failure = (id, e) => ({ id, ok: false, message: e && e.message !== undefined ? String(e.message) : String(e) });

self.onmessage = (ev) => {
  const message = ev.data || {};
  if ('engineModule' in message) {
    takeModule(message.engineModule);
    return;
  }
  loaded.then(() => {
    const answered = message.read ? readDxf(message) : withFileRead(message).then(run);
    return answered.then((answer) => self.postMessage(answer, movedOf(answer)), (e) => self.postMessage(failure(message.id, e)));
  }, (e) => self.postMessage({ id: message.id, ok: false, message: '计算引擎未能加载：' + String(e && e.message) }));
};
