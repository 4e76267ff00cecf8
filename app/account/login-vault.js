// The browser's login record, encrypted with AES-GCM under a key that cannot
// be exported and lives in its own IndexedDB database. Without WebCrypto or
// IndexedDB the record stays in memory only; a record that cannot be
// decrypted reads as absent (logged out).
const DB_NAME = 'orvane-sheetmetal-vault';
const STORE = 'keys';
const KEY_ID = 'member';
const RECORD_KEY = 'sm_member_sealed';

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

function keyRequest(mode, fn) {
  return openVault().then((db) => new Promise((resolve, reject) => {
    const tx = db.transaction(STORE, mode);
    const req = fn(tx.objectStore(STORE));
    tx.oncomplete = () => { db.close(); resolve(req ? req.result : undefined); };
    tx.onabort = () => { db.close(); reject(tx.error); };
  }));
}

async function vaultKey(create) {
  const held = await keyRequest('readonly', (s) => s.get(KEY_ID));
  if (held || !create) return held || null;
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  await keyRequest('readwrite', (s) => s.put(key, KEY_ID));
  return key;
}

const toBase64 = (bytes) => btoa(String.fromCharCode(...new Uint8Array(bytes)));
const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

export async function vaultWrite(text) {
  if (!hasCrypto()) { memoryOnly = text; return; }
  try {
    const key = await vaultKey(true);
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(text));
    localStorage.setItem(RECORD_KEY, JSON.stringify({ iv: toBase64(iv), data: toBase64(sealed) }));
    memoryOnly = null;
  } catch (_) {
    memoryOnly = text;
  }
}

export async function vaultRead() {
  if (memoryOnly !== null) return memoryOnly;
  if (!hasCrypto()) return null;
  try {
    const stored = JSON.parse(localStorage.getItem(RECORD_KEY) || 'null');
    if (!stored) return null;
    const key = await vaultKey(false);
    if (!key) return null;
    const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: fromBase64(stored.iv) }, key, fromBase64(stored.data));
    return new TextDecoder().decode(plain);
  } catch (_) {
    return null;
  }
}

export function vaultClear() {
  memoryOnly = null;
  try { localStorage.removeItem(RECORD_KEY); } catch (_) { /* ignored */ }
}
