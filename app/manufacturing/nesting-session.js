// The nesting session's action interface over a live layout and its state.
// The engine runs each action all-or-nothing and keeps the state before a
// change as a numbered step; this side keeps the undo steps (those numbers,
// or snapshot texts a worker or a page change brought) and autosaves the
// draft, where the newest write started decides the save state.
import { Engine } from '../platform/engine-client.js';
import { withDxfDrawing } from './dxf-drawing.js';


const MAX_UNDO_STEPS = 50;
const MAX_SETS_PER_ADD = 50;
const MAX_BATCH_COPIES = 100;

const call = (entry, args) => Engine.call(entry, args);
const callExact = (entry, args) => Engine.callExact(entry, args);
const quiet = (fn) => (...args) => {
  try {
    fn(...args);
  } catch (_) {
    // A reporting callback must never fail the action that reported.
  }
};

// The engine's draft pieces: a line of JSON, then the texts it sends, each
// as it is (a new large part's text is tens of megabytes, never parsed as JSON).
function draftPieces(args) {
  const text = Engine.callText('session.draftPieces', args);
  const cut = text.indexOf('\n');
  const line = text.slice(0, cut);
  const d = JSON.parse(line);
  const fragments = new Map();
  let at = cut + 1;
  for (const [n, length] of d.sent) {
    fragments.set(Number(n), text.slice(at, at + length));
    at += length;
  }
  // The line's keys come sorted, "sent" last: what stands before it names
  // the record (head, pieces, end) whatever the page already had.
  const record = line.slice(0, line.lastIndexOf(',"sent":['));
  return { head: d.head, pieces: d.pieces, end: d.end, fragments, record };
}

// A snapshot text goes as bytes: a worker's change may bring megabytes of
// new geometry, which as a JSON string would be escaped here and read twice.
// Also the checking worker's way to take a layout onto its own handle.
export function restoredFlags(handle, step) {
  if (typeof step === 'number') return callExact('session.restore', { layout: handle, step });
  if (isChangeBytes(step)) return Engine.callBytes('session.restoreChange', { layout: handle, head: step.head }, step.bytes);
  if (ArrayBuffer.isView(step)) return Engine.callBytes('session.restoreText', { layout: handle }, step);
  if (typeof step !== 'string') return callExact('session.restore', { layout: handle, snapshot: step });
  return Engine.callBytes('session.restoreText', { layout: handle }, new TextEncoder().encode(step));
}

// A change whose new geometry comes as numbers (see changeBytesSince).
const isChangeBytes = (step) => step !== null && typeof step === 'object' && Number.isInteger(step.head)
  && ArrayBuffer.isView(step.bytes);

// {head, bytes}: the change text's head (its length in bytes) and then its
// geometry as float64 numbers, in one buffer a worker hands on uncopied.
// Reading megabytes of number text took the page's engine seconds.
function changeBytesOf(handle, flags, step) {
  return Engine.useNumbers('session.changeNumbers', { layout: handle, flags, step }, (head, numbers) => {
    const text = new TextEncoder().encode(head);
    const bytes = new Uint8Array(text.length + numbers.byteLength);
    bytes.set(text);
    bytes.set(new Uint8Array(numbers.buffer, numbers.byteOffset, numbers.byteLength), text.length);
    return { head: text.length, bytes };
  });
}

const fragmentText = (f) => (typeof f === 'string' ? f : new TextDecoder().decode(f.bytes));

// Random set ids, one per added set or per copy of a single-piece set, drawn
// once per request: the lanes of one request run in several workers add the
// same sets. Ids the args bring already stay.
const newIds = (count, limit) => {
  const n = Number.isInteger(count) && count >= 1 && count <= limit ? count : 0;
  return Array.from({ length: n }, () => String(globalThis.crypto.randomUUID()));
};

function withSetIds(type, args) {
  const a = args || {};
  if (Array.isArray(a.instanceIds)) return a;
  if (type === 'add-component') return Object.assign({}, a, { instanceIds: newIds(a.quantity, MAX_SETS_PER_ADD) });
  if (type === 'batch') return Object.assign({}, a, { instanceIds: newIds(a.options && a.options.count, MAX_BATCH_COPIES) });
  return a;
}

function initState(state) {
  if (!Array.isArray(state.history)) state.history = [];
  if (!(state.sourceTags instanceof Set)) state.sourceTags = new Set(state.sourceTags || []);
  state.projectImported = state.projectImported === true;
  state.autoRan = state.autoRan === true;
  if (state.lastSaved === undefined) state.lastSaved = null;
  if (state.pendingSignature === undefined) state.pendingSignature = null;
  if (!Number.isInteger(state.saveRevision)) state.saveRevision = 0;
  state.saveFailed = state.saveFailed === true;
}

function create(options) {
  const o = options || {};
  const repository = o.repository;
  if (!repository) throw new Error('排版工程仓储未提供');
  const layout = o.layout;
  const state = o.session || {};
  const tag = o.sourceTag;
  const model = o.model;
  const onSaveError = quiet(typeof o.onSaveError === 'function' ? o.onSaveError : () => {});
  const onSaveStatus = quiet(typeof o.onSaveStatus === 'function' ? o.onSaveStatus : () => {});
  // A session whose steps another side keeps (a worker's) writes no draft:
  // writing one serialized the whole layout after every action.
  const autosaves = o.autosave !== false;
  initState(state);

  const flags = () => ({
    sourceTags: [...state.sourceTags], projectImported: state.projectImported, autoRan: state.autoRan,
  });

  function takeFlags(f) {
    state.sourceTags.clear();
    for (const t of f.sourceTags) state.sourceTags.add(t);
    state.projectImported = f.projectImported;
    state.autoRan = f.autoRan;
  }

  // The engine lets a numbered step go only when told.
  function dropSteps(steps) {
    const numbered = steps.filter((s) => typeof s === 'number');
    if (numbered.length) call('session.dropSteps', { steps: numbered });
  }

  function pushHistory(step) {
    state.history.push(step);
    if (state.history.length > MAX_UNDO_STEPS) dropSteps(state.history.splice(0, state.history.length - MAX_UNDO_STEPS));
  }

  // --- autosave ---------------------------------------------------------

  function markSaved(signature) {
    state.lastSaved = signature;
    state.saveFailed = false;
    state.saveState = 'saved';
    onSaveStatus('saved');
  }

  function markFailed(error) {
    state.saveState = 'failed';
    onSaveStatus('failed');
    if (!state.saveFailed) {
      state.saveFailed = true;
      onSaveError(error);
    }
  }

  // Equal to the newest write started, while it is pending or after it
  // was stored: an older stored text never counts, a newer one may be on its way.
  function alreadyWritten(signature) {
    if (state.pendingSignature !== null) return signature === state.pendingSignature;
    return state.saveState === 'saved' && signature === state.lastSaved;
  }

  function draftOf(data, tags) {
    const counts = callExact('session.draftCounts', { handle: layout.handle });
    return {
      tag, at: Date.now(), parts: counts.parts, waiting: counts.waiting, stock: counts.stock,
      sourceTags: tags, autoRan: state.autoRan === true, data,
    };
  }

  // The draft's large texts (each part's geometry, escaped as the record
  // holds it) by the engine's number for them: after a move the engine sends
  // only what changed, and the record is joined here. A text a worker wrote
  // is kept as {bytes, length}: its UTF-8 bytes and its length as a string.
  let fragments = new Map();

  function draftTail() {
    const have = {};
    for (const [n, text] of fragments) have[n] = text.length;
    const d = draftPieces({ layout: layout.handle, flags: flags(), have });
    const next = new Map();
    for (const p of d.pieces) {
      if (typeof p !== 'number') continue;
      next.set(p, d.fragments.has(p) ? d.fragments.get(p) : fragments.get(p));
    }
    fragments = next;
    // The pieces name their texts: equal pieces are an equal record.
    return { signature: d.record, d, textOf: (n) => next.get(n) };
  }

  // Draft texts another engine wrote of parts this layout now holds, as UTF-8
  // bytes (the worker's answer to "add-dxf": a line [[id, entities length,
  // dxf length, entities bytes, dxf bytes]], then the texts): the engine names
  // them by numbers of its own, this side holds them, and no part among them
  // is written again here. Bytes that do not add up are left alone; the next
  // save writes its own.
  function takeDraftTexts(sent) {
    const bytes = ArrayBuffer.isView(sent) ? new Uint8Array(sent.buffer, sent.byteOffset, sent.byteLength) : null;
    const cut = bytes ? bytes.indexOf(10) : -1;
    if (cut < 0) return;
    const given = JSON.parse(new TextDecoder().decode(bytes.subarray(0, cut)));
    const texts = new Map();
    let at = cut + 1;
    const next = (size, length) => {
      const fragment = { bytes: bytes.subarray(at, at + size), length };
      at += size;
      return fragment;
    };
    for (const [id, entities, dxf, entitiesBytes, dxfBytes] of given) texts.set(id, [next(entitiesBytes, entities), next(dxfBytes, dxf)]);
    if (at !== bytes.length) return;
    for (const [id, entities, dxf] of call('session.takeDraftTexts', { layout: layout.handle, parts: given })) {
      fragments.set(entities, texts.get(id)[0]);
      fragments.set(dxf, texts.get(id)[1]);
    }
  }

  // A store that takes record text gets the engine's own: the project text
  // crosses the boundary once and is never escaped again on this side. The
  // store makes the record when it commits, after the change has returned:
  // as runs of text and numbered large texts, or joined into one text.
  function draftWrite() {
    if (typeof repository.writeDraftText === 'function') {
      const { signature, d, textOf } = draftTail();
      let at = null;
      const runs = () => {
        if (at === null) at = Date.now();
        return ['{"tag":' + JSON.stringify(tag) + ',"at":' + at + d.head, ...d.pieces, d.end];
      };
      const text = () => runs().map((r) => (typeof r === 'number' ? fragmentText(textOf(r)) : r)).join('');
      // The store is handed a taken text as its bytes (see takeDraftTexts).
      const contentOf = (n) => { const f = textOf(n); return typeof f === 'string' ? f : f.bytes; };
      return { signature: tag + '\n' + signature, write: () => repository.writeDraftText(tag, Object.assign(text, { runs, textOf: contentOf })) };
    }
    const data = layout.serialize();
    const tags = [...state.sourceTags];
    return {
      signature: JSON.stringify([tag, data, tags, state.autoRan === true]),
      write: () => repository.writeDraft(draftOf(data, tags)),
    };
  }

  // Settles once the draft's write has (undefined when nothing was written
  // or the store answered at once); never rejects.
  function rememberLayout() {
    if (!autosaves) return;
    let signature;
    let write;
    try {
      ({ signature, write } = draftWrite());
      if (alreadyWritten(signature)) return;
    } catch (e) {
      newestSettled();
      markFailed(e);
      return;
    }
    state.saveState = 'saving';
    onSaveStatus('saving');
    let pending;
    try {
      pending = write();
    } catch (e) {
      newestSettled();
      markFailed(e);
      return;
    }
    const revision = ++state.saveRevision;
    if (!pending || typeof pending.then !== 'function') {
      state.pendingSignature = null;
      markSaved(signature);
      return;
    }
    state.pendingSignature = signature;
    const newest = () => state.saveRevision === revision;
    return Promise.resolve(pending).then(() => {
      if (!newest()) return;
      state.pendingSignature = null;
      markSaved(signature);
    }, (e) => {
      if (!newest()) return;
      state.pendingSignature = null;
      markFailed(e);
    });
  }

  // A write that fails before it starts is still the newest word on the draft.
  function newestSettled() {
    state.saveRevision += 1;
    state.pendingSignature = null;
  }

  // --- actions ----------------------------------------------------------

  function engineArgs(type, args) {
    const a = args || {};
    if (type === 'add-component' && !model) throw new Error('构件数据模型未加载');
    if (type === 'add-component' || type === 'batch') return withSetIds(type, a);
    if (type === 'import-project') {
      const source = a.layout;
      return { layout: source && typeof source.handle === 'number' ? { handle: source.handle } : null };
    }
    return a;
  }

  // An "import-project" may bring the project file's bytes: the layout read from them lives for the action.
  function withProject(bytes, use) {
    const { handle } = Engine.callBytes('nesting.deserializeBytes', {}, bytes);
    try {
      return use({ handle });
    } finally {
      call('nesting.free', { handle });
    }
  }

  // report(progress), when given, hears how far a long action ("auto") has come.
  // An "add-dxf" may bring the file's bytes: the engine reads them and the
  // action names the drawing it holds.
  const act = (type, args, report) => actRanked(type, args, report).answer;

  // The action's answer and, when it nested, which lane won and its rank
  // ({lane, rank}, else null): lanes run in several workers are judged by it.
  function actRanked(type, args, report) {
    if (type === 'add-dxf' && args && args.bytes !== undefined) {
      const rest = Object.assign({}, args);
      delete rest.bytes;
      return withDxfDrawing(args.bytes, (drawing) => actRanked(type, Object.assign(rest, { drawing: drawing.handle }), report));
    }
    if (type === 'import-project' && args && args.bytes !== undefined) return withProject(args.bytes, (opened) => actRanked(type, { layout: opened }, report));
    let out;
    try {
      const request = { layout: layout.handle, flags: flags(), type, args: engineArgs(type, args) };
      out = typeof report === 'function'
        ? Engine.callWithProgress('session.act', request, quiet(report))
        : callExact('session.act', request);
    } finally {
      if (typeof layout.changed === 'function') layout.changed();
    }
    takeFlags(out.flags);
    if (out.step !== null) {
      pushHistory(out.step);
      rememberLayout();
    }
    return { answer: out.answer, nest: out.nest || null };
  }

  // How many lanes the engine would search nest options in on this layout;
  // 1 when it cannot say (an engine without lanes).
  function laneCount(options) {
    try {
      const { count } = call('nesting.autoNestLanes', { handle: layout.handle, options });
      return Number.isInteger(count) && count >= 1 ? count : 1;
    } catch (e) {
      return 1;
    }
  }

  // A step: the engine's number for it, or a snapshot text.
  function restore(step) {
    try {
      takeFlags(restoredFlags(layout.handle, step));
    } finally {
      if (typeof layout.changed === 'function') layout.changed();
    }
  }

  function undo() {
    if (state.history.length === 0) return false;
    restore(state.history[state.history.length - 1]);
    dropSteps([state.history.pop()]);
    rememberLayout();
    return true;
  }

  function readLast() {
    const draft = repository.readDraft(tag);
    return draft || null;
  }

  function snapshot() {
    return Engine.callText('session.snapshot', { layout: layout.handle, flags: flags() });
  }

  // The state now as an undo step the engine keeps (for pushHistory).
  const keepStep = () => call('session.keep', { layout: layout.handle, flags: flags() });

  // The snapshot text less the geometry shared with a numbered step: what
  // a layout in the state of that step restores to this one.
  const changeSince = (step) => Engine.callText('session.changeText', { layout: layout.handle, flags: flags(), step });
  // The same with the new geometry as numbers, for the page's engine to copy.
  const changeBytesSince = (step) => changeBytesOf(layout.handle, flags(), step);
  // The whole layout in that form, every part with its geometry: it restores into a layout in any state.
  const snapshotBytes = () => changeBytesOf(layout.handle, flags(), null);

  // A change of the page's own: all-or-nothing and one undo step, like an action.
  function transact(change) {
    const before = snapshot();
    let answer;
    try {
      answer = change();
    } catch (e) {
      restore(before);
      throw e;
    }
    if (snapshot() !== before) {
      pushHistory(before);
      rememberLayout();
    }
    return answer;
  }

  const dropStep = (step) => dropSteps([step]);

  return Object.freeze({
    act, actRanked, laneCount, withSetIds, undo, readLast, rememberLayout, transact, snapshot, restore, pushHistory, keepStep,
    changeSince, changeBytesSince, snapshotBytes, dropStep, takeDraftTexts,
  });
}

const OVNestingSession = Object.freeze({ create });
export { OVNestingSession };
