// Writes a large stored record off the page thread: the page sends the
// record as runs (texts, or numbers of large texts), this worker joins them,
// puts the record, reads it back in a new transaction and answers whether
// the two are equal. The large texts of the last record are kept, so after a
// move only the texts that changed cross over.
// In: {id, db: {name, version, store}, record: {id, schemaVersion, updatedAt},
// runs, texts: {number: text or its UTF-8 bytes}}.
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

// A large text may come as its UTF-8 bytes: the page never held it as a string.
const textOfSent = (t) => (ArrayBuffer.isView(t) ? new TextDecoder().decode(t) : t);

function joined(runs, texts) {
  const next = new Map();
  const raw = runs.map((r) => {
    if (typeof r === 'string') return r;
    const text = Object.prototype.hasOwnProperty.call(texts, r) ? textOfSent(texts[r]) : kept.get(r);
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
    raw = joined(m.runs, m.texts || {});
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
    return (back ? back.raw : null) === raw ? { ok: true } : { ok: false, mismatch: true };
  } catch (e) {
    kept = new Map();
    return { ok: false, message: String(e && e.message) };
  } finally {
    db.close();
  }
}

self.onmessage = (ev) => {
  const m = ev.data;
  write(m).then((answer) => self.postMessage(Object.assign({ id: m.id }, answer)));
};
