// The one reader and writer of the local snapshot "sm10". Several pages may be
// open at once; each write keeps the records and templates the other pages
// added and honours the ones they deleted. Other fields: the last write wins.

const KEY = 'sm10';
const FIELDS = Object.freeze(['unit', 'big', 'theme', 'manufacturingMode', 'modeChosen', 'projectName', 'material',
  'machine', 'machineTemplates', 'cutStartCorner', 'vals', 'log', 'tpl', 'done', 'wo', 'rot']);
const CAPS = Object.freeze({ log: 60, tpl: 200 });
const MERGED = Object.keys(CAPS);

// Ids this page last saw in storage, per merged list.
const seen = { log: new Set(), tpl: new Set() };

const idOf = (item) => (item && typeof item === 'object' && item.id != null ? String(item.id) : '');
const listOf = (snap, key) => (snap && Array.isArray(snap[key]) ? snap[key] : []);

// Creation time of an item: its `at`, else the milliseconds that start its id
// ("r1712345678901" and its conflict copy "r1712345678901:conflict:…" alike).
function timeStamp(item) {
  const at = item && item.at != null ? Number(item.at) : 0;
  if (Number.isFinite(at) && at !== 0) return at;
  const m = /^[rt](\d{10,})/.exec(idOf(item));
  return m ? Number(m[1]) : 0;
}

function newestFirst(items, cap) {
  return items.map((item, i) => ({ item, i, t: timeStamp(item) }))
    .sort((a, b) => b.t - a.t || a.i - b.i)
    .slice(0, cap)
    .map((e) => e.item);
}

function storedExtras(stored, known, skip) {
  const taken = new Set();
  return stored.filter((item) => {
    const id = idOf(item);
    if (!id || known.has(id) || skip.has(id) || taken.has(id)) return false;
    taken.add(id);
    return true;
  });
}

// Items of this page's list that another page deleted since this page saw them.
function withoutDeletedElsewhere(mine, stored, key) {
  const live = new Set(stored.map(idOf).filter(Boolean));
  return (Array.isArray(mine) ? mine : []).filter((item) => {
    const id = idOf(item);
    return id && (!seen[key].has(id) || live.has(id));
  });
}

// This page's list against the stored one: drop what another page deleted,
// add what other pages made, newest first when anything was added.
function reconcile(mine, stored, key) {
  const kept = withoutDeletedElsewhere(mine, stored, key);
  const extra = storedExtras(stored, new Set(kept.map(idOf)), new Set());
  return extra.length ? newestFirst(kept.concat(extra), CAPS[key]) : kept;
}

// A replacing write (delete, undo, cloud pull) is this page's list as given,
// except that a page that has not caught up yet neither brings back what
// another page deleted nor drops what another page added: both would undo
// a choice the user made elsewhere.
function replaceList(mine, stored, key) {
  const kept = withoutDeletedElsewhere(mine, stored, key);
  const extra = storedExtras(stored, new Set(kept.map(idOf)), seen[key]);
  return extra.length ? newestFirst(kept.concat(extra), CAPS[key]) : kept;
}

function rememberSeen(snap) {
  for (const key of MERGED) seen[key] = new Set(listOf(snap, key).map(idOf).filter(Boolean));
}

function read() {
  let text;
  try {
    text = globalThis.localStorage.getItem(KEY);
  } catch (_) {
    return null;
  }
  if (typeof text !== 'string') return null;
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch (_) {
    return null;
  }
}

function hydrate(state) {
  const stored = read();
  if (stored) {
    for (const f of FIELDS) if (stored[f] !== undefined && stored[f] !== null) state[f] = stored[f];
  }
  rememberSeen(stored);
  return state;
}

// Deletions are only ever read from a stored snapshot that can be read: a
// missing or damaged one says nothing about what the user deleted.
function refreshCollections(state) {
  const stored = read();
  if (!stored) return state;
  for (const key of MERGED) state[key] = reconcile(state[key], listOf(stored, key), key);
  rememberSeen(stored);
  return state;
}

function mirror(copy) {
  const storage = globalThis.OVStorage;
  if (!storage || typeof storage.mirrorSnapshot !== 'function') return Promise.resolve();
  try {
    return Promise.resolve(storage.mirrorSnapshot(copy));
  } catch (e) {
    return Promise.reject(e);
  }
}

function write(snapshot, replace = false) {
  const stored = read();
  const copy = Object.assign({}, snapshot);
  for (const key of MERGED) {
    if (!stored) continue;
    const storedList = listOf(stored, key);
    copy[key] = replace ? replaceList(copy[key], storedList, key) : reconcile(copy[key], storedList, key);
  }
  globalThis.localStorage.setItem(KEY, JSON.stringify(copy));
  rememberSeen(copy);
  return { snapshot: copy, mirrored: mirror(copy) };
}

export const OVAppStore = Object.freeze({ KEY, FIELDS, timeStamp, read, hydrate, refreshCollections, write });
