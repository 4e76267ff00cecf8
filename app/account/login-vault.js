// The browser's login record, encrypted with AES-GCM under a key that cannot
// be exported. Key and sealed record live together in their own IndexedDB
// database, which every tab of the browser reads alike at once (local storage
// reaches another tab's process only later, so a tab could read a record
// another tab had already renewed). Without WebCrypto or IndexedDB the record
// stays in memory only; a record that cannot be decrypted reads as absent
// (logged out).
const DB_NAME = 'orvane-sheetmetal-vault';
const STORE = 'keys';
const KEY_ID = 'member';
const RECORD_ID = 'member-record';
// Where earlier versions kept the sealed record; read until the next write moves it.
const OLD_RECORD_KEY = 'sm_member_sealed';

let memoryOnly = null;

const hasCrypto = () => Boolean(globalThis.crypto && crypto.subtle && globalThis.indexedDB);

function openVault() {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(DB_NAME, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(STORE);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

// One transaction over the store: fn answers a request or a list of them,
// and the promise their results once the transaction has completed.
function vaultRequest(mode, fn) {
  return openVault().then((db) => new Promise((resolve, reject) => {
    const tx = db.transaction(STORE, mode);
    const reqs = fn(tx.objectStore(STORE));
    tx.oncomplete = () => {
      db.close();
      resolve(Array.isArray(reqs) ? reqs.map((r) => r.result) : reqs && reqs.result);
    };
    tx.onabort = () => { db.close(); reject(tx.error); };
  }));
}

async function vaultKey(create) {
  const held = await vaultRequest('readonly', (s) => s.get(KEY_ID));
  if (held || !create) return held || null;
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  await vaultRequest('readwrite', (s) => s.put(key, KEY_ID));
  return key;
}

const toBase64 = (bytes) => btoa(String.fromCharCode(...new Uint8Array(bytes)));
const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

function removeOldRecord() {
  try { localStorage.removeItem(OLD_RECORD_KEY); } catch (_) { /* ignored */ }
}

function oldRecord() {
  try {
    return JSON.parse(localStorage.getItem(OLD_RECORD_KEY) || 'null');
  } catch (_) {
    return null;
  }
}

// Stores the text sealed; renewed: when the session it holds was renewed
// (ms since the epoch, 0 for a record not written by a renewal), kept in clear.
export async function vaultWrite(text, renewed = 0) {
  if (!hasCrypto()) { memoryOnly = { text, renewed }; return; }
  try {
    const key = await vaultKey(true);
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(text));
    const entry = { iv: toBase64(iv), data: toBase64(sealed), renewed };
    await vaultRequest('readwrite', (s) => s.put(entry, RECORD_ID));
    removeOldRecord();
    memoryOnly = null;
  } catch (_) {
    memoryOnly = { text, renewed };
  }
}

// The stored text and when it was renewed, or null.
export async function vaultRead() {
  if (memoryOnly !== null) return memoryOnly;
  if (!hasCrypto()) return null;
  try {
    const [key, entry] = await vaultRequest('readonly', (s) => [s.get(KEY_ID), s.get(RECORD_ID)]);
    const stored = entry || oldRecord();
    if (!key || !stored) return null;
    const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: fromBase64(stored.iv) }, key, fromBase64(stored.data));
    return { text: new TextDecoder().decode(plain), renewed: Number(stored.renewed) || 0 };
  } catch (_) {
    return null;
  }
}

export async function vaultClear() {
  memoryOnly = null;
  removeOldRecord();
  if (!hasCrypto()) return;
  try { await vaultRequest('readwrite', (s) => s.delete(RECORD_ID)); } catch (_) { /* nothing stored */ }
}
