// Writes a large stored record off the page thread: the page sends the
// record as runs (texts, or numbers of large texts), this worker joins them,
// puts the record, reads it back in a new transaction and answers whether
// the two are equal. The large texts of the last record are kept, so after a
// move only the texts that changed cross over.
// Another worker may offer large texts directly, through a port the page
// connected ({connect: port, key}; the port brings {bytes}): the page then
// names them by the offer's key and their place in its bytes.
// In: {id, db: {name, version, store}, record: {id, schemaVersion, updatedAt},
// runs, texts: {number: text, its UTF-8 bytes, or {offered, from, size}}}.
// Out: {id, ok: true} or {id, ok: false, message, unwritten} (`unwritten`:
// nothing was stored, the page may write the record itself).
'use strict';

let kept = new Map();

const done = (req) => new Promise((resolve, reject) => {
  req.onsuccess = () => resolve(req.result);
  req.onerror = () => reject(req.error || new Error('IndexedDB request failed'));
});

// The page made the database: a version change here means it is not there.
function openDb(db) {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(db.name, db.version);
    req.onupgradeneeded = () => req.transaction.abort();
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error || new Error('IndexedDB open failed'));
  });
}

function transact(db, store, mode, body) {
  return new Promise((resolve, reject) => {
    const tx = db.transaction([store], mode);
    let outcome;
    tx.oncomplete = () => resolve(outcome);
    tx.onabort = () => reject(tx.error || new Error('IndexedDB transaction failed'));
    const req = body(tx.objectStore(store));
    done(req).then((r) => { outcome = r; }, () => {});
  });
}

class Missing extends Error {}

// Offers by key: {bytes} once they came, {waiting} (their promise) before.
// The page may name an offer before its bytes arrive (they come by another
// port); an offer that never comes leaves the record to the page.
const OFFER_WAIT_MS = 10000;
const offers = new Map();

function offer(key) {
  if (!offers.has(key)) {
    let arrived;
    const waiting = new Promise((resolve) => { arrived = resolve; });
    offers.set(key, { bytes: null, waiting, arrived });
  }
  return offers.get(key);
}

function connect(port, key) {
  port.onmessage = (ev) => {
    const o = offer(key);
    o.bytes = ev.data && ArrayBuffer.isView(ev.data.bytes) ? ev.data.bytes : new Uint8Array(0);
    o.arrived();
    port.close();
  };
}

function offeredBytes(key) {
  const o = offer(key);
  if (o.bytes) return Promise.resolve(o.bytes);
  return Promise.race([o.waiting.then(() => o.bytes), new Promise((resolve) => setTimeout(() => resolve(null), OFFER_WAIT_MS))]);
}

// A large text may come as its UTF-8 bytes (the page never held it as a
// string) or as a place in offered bytes.
async function textOfSent(t) {
  if (ArrayBuffer.isView(t)) return new TextDecoder().decode(t);
  if (!t || typeof t !== 'object' || t.offered === undefined) return t;
  const bytes = await offeredBytes(t.offered);
  if (!bytes || !(t.from >= 0 && t.from + t.size <= bytes.byteLength)) throw new Missing('missing offer ' + t.offered);
  return new TextDecoder().decode(bytes.subarray(t.from, t.from + t.size));
}

async function sentTexts(texts) {
  const out = new Map();
  for (const n of Object.keys(texts)) out.set(Number(n), await textOfSent(texts[n]));
  return out;
}

// Offers a stored record used are held as texts now; older ones were passed over.
function dropUsedOffers(texts) {
  const used = Object.values(texts).filter((t) => t && t.offered !== undefined).map((t) => t.offered);
  if (!used.length) return;
  const newest = Math.max(...used);
  for (const key of [...offers.keys()]) if (key <= newest) offers.delete(key);
}

async function joined(runs, texts) {
  const given = await sentTexts(texts);
  const next = new Map();
  const raw = runs.map((r) => {
    if (typeof r === 'string') return r;
    const text = given.has(r) ? given.get(r) : kept.get(r);
    if (typeof text !== 'string') throw new Missing('missing text ' + r);
    next.set(r, text);
    return text;
  }).join('');
  kept = next;
  return raw;
}

async function write(m) {
  let raw;
  try {
    raw = await joined(m.runs, m.texts || {});
  } catch (e) {
    kept = new Map();
    return { ok: false, unwritten: true, message: e.message };
  }
  let db;
  try {
    db = await openDb(m.db);
  } catch (e) {
    return { ok: false, unwritten: true, message: String(e && e.message) };
  }
  try {
    const record = Object.assign({}, m.record, { raw });
    await transact(db, m.db.store, 'readwrite', (s) => s.put(record));
    const back = await transact(db, m.db.store, 'readonly', (s) => s.get(m.record.id));
    if ((back ? back.raw : null) !== raw) return { ok: false, mismatch: true };
    dropUsedOffers(m.texts || {});
    return { ok: true };
  } catch (e) {
    kept = new Map();
    return { ok: false, message: String(e && e.message) };
  } finally {
    db.close();
  }
}

self.onmessage = (ev) => {
  const m = ev.data;
  if (m.connect) {
    connect(m.connect, m.key);
    return;
  }
  write(m).then((answer) => self.postMessage(Object.assign({ id: m.id }, answer)));
};
