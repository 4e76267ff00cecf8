// The nesting workspace's two stored documents, workgroups and drafts: checked
// in full on every read and write, with a pending copy of each write so reads
// see it before the database has confirmed it.
const KEYS = Object.freeze({ selectedGroup: 'sm_nest_group_selected' });
const MAX_PIECES = 500;
// A draft from an outside file has a slot of its own, so it never replaces
// the component workflow's draft.
const EXTERNAL_TAG = 'external-import';
const draftKind = (tag) => (tag === EXTERNAL_TAG ? 'externalDraft' : 'draft');
const isDraftKind = (kind) => kind === 'draft' || kind === 'externalDraft';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isText = (v) => typeof v === 'string';
const isFilledText = (v) => typeof v === 'string' && v !== '';
const isIntIn = (v, lo, hi) => Number.isInteger(v) && v >= lo && v <= hi;

function piecesValid(pieces) {
  if (!Array.isArray(pieces) || pieces.length === 0) return false;
  const ids = new Set();
  let total = 0;
  for (const p of pieces) {
    if (!isObject(p) || !isFilledText(p.id) || ids.has(p.id) || !isFilledText(p.dxf)) return false;
    if (!isIntIn(p.perComponent, 1, MAX_PIECES)) return false;
    ids.add(p.id);
    total += p.perComponent;
  }
  return total <= MAX_PIECES;
}

function itemValid(item) {
  if (!isObject(item) || !isFilledText(item.id) || !isText(item.label)) return false;
  const snap = item.snapshot;
  if (!isObject(snap) || snap.schemaVersion !== 2 || snap.id !== item.id || snap.kind !== 'declared-pieces') return false;
  if (!piecesValid(snap.pieces)) return false;
  return item.requiredSets === undefined || isIntIn(item.requiredSets, 1, 9999);
}

function checkWorkgroups(groups) {
  const ok = Array.isArray(groups) && groups.every((g) => isObject(g) && isFilledText(g.id) && isText(g.name)
    && Array.isArray(g.items) && g.items.every(itemValid));
  if (!ok) throw new Error('工作组结构无效');
}

// The layout reader is the final judge of a draft's project text, when the
// manufacturing module has given it.
let layoutReader = null;

function useLayoutReader(reader) {
  layoutReader = typeof reader === 'function' ? reader : null;
}

function checkProjectText(data) {
  if (!layoutReader) return;
  const layout = layoutReader(data);
  if (layout && typeof layout.free === 'function') layout.free();
}

function checkDraft(draft) {
  const ok = isObject(draft) && isText(draft.tag) && isText(draft.data)
    && (draft.sourceTags === undefined || (Array.isArray(draft.sourceTags) && draft.sourceTags.every(isText)));
  if (!ok) throw new Error('排版工程结构无效');
  checkProjectText(draft.data);
}

function validateRaw(kind, raw) {
  let value;
  try {
    if (!isText(raw)) throw new TypeError('not text');
    value = JSON.parse(raw);
  } catch (_) {
    throw new Error((kind === 'workgroups' ? '工作组' : '排版工程') + '数据损坏');
  }
  if (kind === 'workgroups') checkWorkgroups(value);
  else if (isDraftKind(kind)) checkDraft(value);
  else throw new Error('制造数据类型无效');
  return value;
}

function storage() {
  const s = globalThis.OVStorage;
  if (!s) throw new Error('制造数据尚未加载完成');
  return s;
}

function create(keyValue) {
  const pending = {};
  const versions = {};

  function rawOf(kind) {
    return pending[kind] ? pending[kind].text : storage().manufacturingRaw(kind);
  }

  function read(kind) {
    const raw = rawOf(kind);
    return raw == null ? null : validateRaw(kind, raw);
  }

  function commit(kind, entry) {
    const settle = () => { if (pending[kind] && pending[kind].version === entry.version) delete pending[kind]; };
    let done;
    try {
      const s = storage();
      done = Promise.resolve(entry.runs && typeof s.commitManufacturingRuns === 'function'
        ? s.commitManufacturingRuns(kind, { runs: entry.runs, textOf: entry.textOf, text: () => entry.text })
        : s.commitManufacturingRaw(kind, entry.text));
    } catch (e) {
      done = Promise.reject(e);
    }
    return done.then((r) => { settle(); return r; }, (e) => { settle(); throw e; });
  }

  function holdPending(kind, entry) {
    const version = (versions[kind] || 0) + 1;
    versions[kind] = version;
    entry.version = version;
    pending[kind] = entry;
    return entry;
  }

  // A draft record the engine wrote is stored as it is: it is checked when
  // read, not on its way in.
  const writeText = (kind, text) => commit(kind, holdPending(kind, { text }));

  // A record given as a function that makes its text (a draft of several
  // megabytes) is made and committed in a later task, so the change that
  // saved it returns at once; a read before then makes it there. Writes
  // that come before that task are folded into the newest one.
  const later = {};
  function writeTextLater(kind, makeText) {
    let text = null;
    const entry = holdPending(kind, {
      get text() {
        if (text === null) text = String(makeText());
        return text;
      },
    });
    // A maker that also answers its record in runs lets the store write it
    // without joining it on this thread.
    if (typeof makeText.runs === 'function' && typeof makeText.textOf === 'function') {
      Object.assign(entry, { runs: makeText.runs, textOf: makeText.textOf });
    }
    if (later[kind]) {
      later[kind].entry = entry;
      return later[kind].done;
    }
    const queued = { entry };
    later[kind] = queued;
    queued.done = new Promise((resolve) => setTimeout(resolve, 0)).then(() => {
      delete later[kind];
      // a plain write after these already carries the newer text
      if (pending[kind] !== queued.entry) return undefined;
      return commit(kind, queued.entry);
    });
    return queued.done;
  }

  function write(kind, value) {
    const text = JSON.stringify(value);
    validateRaw(kind, text);
    return writeText(kind, text);
  }

  function readDraft(tag) {
    const draft = read(draftKind(tag));
    return draft && draft.tag === tag ? draft : null;
  }

  function readSelectedGroup() {
    try {
      return keyValue.getItem(KEYS.selectedGroup) || '';
    } catch (_) {
      return '';
    }
  }

  return Object.freeze({
    readWorkgroups: () => read('workgroups') || [],
    writeWorkgroups: (groups) => write('workgroups', groups),
    readDraftAny: () => read('draft'),
    readDraft,
    writeDraft: (draft) => write(draftKind(draft && draft.tag), draft),
    writeDraftText: (tag, text) => (typeof text === 'function' ? writeTextLater(draftKind(tag), text)
      : writeText(draftKind(tag), String(text))),
    readSelectedGroup,
    writeSelectedGroup: (id) => keyValue.setItem(KEYS.selectedGroup, String(id == null ? '' : id)),
  });
}

export const OVManufacturingStore = Object.freeze({ create, KEYS, validateRaw, useLayoutReader });
