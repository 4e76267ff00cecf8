// The page's bridge module, run after the document has been parsed. OVDesktop
// turns page calls into the shell's native commands and hands back their
// answers as promises; it exists only when the shell offers its invoke
// function, elsewhere callers fall back. OVStorage (below) exists everywhere.
// Both are page-wide: the shell and the phone host look for them there.
import '../platform/compat.js';
import { OVAppStore } from '../platform/app-store.js';
import { Engine } from '../platform/engine-client.js';
import { OVManufacturingStore } from '../platform/manufacturing-store.js';
import { createSyncRun } from '../account/sync-run.js';
import { createRecordWriter } from '../platform/record-writer.js';

// The shell names the service its page policy admits; the program's is this one.
const SERVICE_ORIGIN = (() => {
  const host = window.__OVSM__;
  return host && typeof host.serviceOrigin === 'string' && host.serviceOrigin ? host.serviceOrigin : 'https://api.orvane.com';
})();

const hostInvoke = (() => {
  const host = window.__OVSM__;
  if (host && host.core && typeof host.core.invoke === 'function') return host.core.invoke;
  const internals = window.__OVSM_INTERNALS__;
  if (internals && typeof internals.invoke === 'function') return internals.invoke;
  return null;
})();

if (hostInvoke) {
  window.OVDesktop = Object.freeze({
    apiBase: () => SERVICE_ORIGIN,
    deviceIdV2: () => hostInvoke('device_id_v2', {}),
    devicePublicKey: () => hostInvoke('device_public_key', {}),
    signDeviceChallenge: (message) => hostInvoke('sign_device_challenge', { message }),
    secureGet: (key) => hostInvoke('secure_get', { key }),
    secureSet: (key, value) => hostInvoke('secure_set', { key, value }),
    secureDelete: (key) => hostInvoke('secure_delete', { key }),
    saveFile: (name, bytes, mime) => hostInvoke('save_file', { name, bytes, mime }),
  });
}

// OVStorage: the browser database beside the local snapshot. Every operation
// opens the database, runs one transaction and closes it again; two promise
// chains order the writes (snapshot mirror and removals; manufacturing commits).
// `stores`: the snapshot store, the manufacturing store and the engine.
function createStorage(win, stores) {
  const DB_NAME = 'orvane-sheetmetal';
  const DB_VERSION = 2;
  const STORES = ['settings', 'records', 'templates', 'sync_outbox', 'meta'];
  const META_IDS = {
    workgroups: 'manufacturing_workgroups_current',
    draft: 'manufacturing_draft_current',
    externalDraft: 'manufacturing_draft_external',
  };
  const KINDS = Object.keys(META_IDS);

  function openDb() {
    return new Promise((resolve, reject) => {
      const idb = win.indexedDB;
      if (!idb) { reject(new Error('IndexedDB unavailable')); return; }
      let req;
      try {
        req = idb.open(DB_NAME, DB_VERSION);
      } catch (e) {
        reject(e);
        return;
      }
      req.onupgradeneeded = () => {
        const db = req.result;
        for (const name of STORES) if (!db.objectStoreNames.contains(name)) db.createObjectStore(name, { keyPath: 'id' });
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error || new Error('IndexedDB open failed'));
    });
  }

  // body(stores) issues its requests at once and may return a function that
  // reads the outcome once the transaction has completed.
  async function transact(names, mode, body) {
    const db = await openDb();
    return new Promise((resolve, reject) => {
      let settled = false;
      const finish = (fn, value) => {
        if (settled) return;
        settled = true;
        db.close();
        fn(value);
      };
      let tx;
      let outcome;
      try {
        tx = db.transaction(names, mode);
        const stores = {};
        for (const n of names) stores[n] = tx.objectStore(n);
        tx.oncomplete = () => finish(resolve, typeof outcome === 'function' ? outcome() : outcome);
        tx.onabort = () => finish(reject, tx.error || new Error('IndexedDB transaction failed'));
        outcome = body(stores);
      } catch (e) {
        try { if (tx) tx.abort(); } catch (_) { /* already over */ }
        finish(reject, e);
      }
    });
  }

  const readAll = (store) => transact([store], 'readonly', (s) => {
    const r = s[store].getAll();
    return () => r.result || [];
  });
  const readOne = (store, id) => transact([store], 'readonly', (s) => {
    const r = s[store].get(id);
    return () => (r.result === undefined ? null : r.result);
  });

  function chain() {
    let tail = Promise.resolve();
    return (step) => {
      const run = tail.then(() => step(), () => step());
      tail = run.catch(() => {});
      return run;
    };
  }
  const onStorageChain = chain();
  const onManufacturingChain = chain();

  const uuid = () => win.crypto.randomUUID();
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const payloadForm = (item) => {
    const out = {};
    for (const k of Object.keys(item)) if (!k.startsWith('__') && k !== 'sync_conflict') out[k] = item[k];
    return out;
  };
  const outboxEntry = (kind, id, payload, baseRev) => ({
    id: kind + ':' + id, change_id: uuid(), record_id: id, kind, payload, base_rev: baseRev,
    deleted: payload === null, created_at: Date.now(), attempts: 0,
  });

  function settingsRecord(snap) {
    const or = (v, d) => (v === undefined || v === null ? d : v);
    return {
      id: 'app',
      value: {
        unit: snap.unit, big: snap.big, theme: snap.theme, vals: or(snap.vals, {}),
        manufacturingMode: snap.manufacturingMode, modeChosen: Boolean(snap.modeChosen),
        projectName: or(snap.projectName, ''), material: or(snap.material, ''), machine: or(snap.machine, null),
        machineTemplates: or(snap.machineTemplates, []), done: or(snap.done, {}), wo: or(snap.wo, null),
        rot: or(snap.rot, null),
      },
      updated_at: Date.now(),
    };
  }

  function syncEnabled() {
    return readOne('meta', 'sync_enabled').then((r) => Boolean(r && r.value === true));
  }

  function setSyncEnabled(on) {
    const value = Boolean(on);
    return transact(['meta'], 'readwrite', (s) => { s.meta.put({ id: 'sync_enabled', value, updated_at: Date.now() }); })
      .then(() => value);
  }

  async function mirrorList(list, store, kind, syncOn) {
    const [stored, outbox] = await transact([store, 'sync_outbox'], 'readonly', (s) => {
      const a = s[store].getAll();
      const b = s.sync_outbox.getAll();
      return () => [a.result || [], b.result || []];
    });
    const previous = new Map(stored.map((it) => [String(it.id), it]));
    const queued = new Map(outbox.map((e) => [e.id, e]));
    const copies = [];
    const entries = [];
    const undeleted = [];
    for (const item of Array.isArray(list) ? list : []) {
      if (!isObject(item)) continue;
      const id = item.id === undefined || item.id === null || item.id === '' ? uuid() : String(item.id);
      const prev = previous.get(id) || null;
      let rev = (prev && Number(prev.__syncRev)) || 0;
      // A record brought back after its synced deletion was queued (undo):
      // the deletion must not go out, and the record keeps its revision.
      const pending = queued.get(kind + ':' + id);
      if (pending && pending.deleted === true) {
        undeleted.push(pending.id);
        if (!prev) rev = Number(pending.base_rev) || 0;
      }
      const copy = Object.assign({}, item, { id, __syncRev: rev });
      // What the service last held of this copy: switching sync on sends what differs.
      if (prev && prev.__syncHash !== undefined) copy.__syncHash = prev.__syncHash;
      copy.sync_conflict = Boolean(item.sync_conflict || (prev && prev.sync_conflict));
      const payload = payloadForm(copy);
      copy.__localHash = JSON.stringify(payload);
      if (syncOn && (!prev || prev.__localHash !== copy.__localHash)) entries.push(outboxEntry(kind, id, payload, rev));
      copies.push(copy);
    }
    await transact([store, 'sync_outbox'], 'readwrite', (s) => {
      for (const key of undeleted) s.sync_outbox.delete(key);
      for (const c of copies) s[store].put(c);
      for (const e of entries) s.sync_outbox.put(e);
    });
  }

  async function mirrorNow(snap) {
    const syncOn = await syncEnabled();
    await transact(['settings'], 'readwrite', (s) => { s.settings.put(settingsRecord(snap)); });
    await mirrorList(snap.log, 'records', 'record', syncOn);
    await mirrorList(snap.tpl, 'templates', 'template', syncOn);
  }

  function mirrorSnapshot(snapshot) {
    if (!isObject(snapshot)) return Promise.resolve();
    return onStorageChain(() => mirrorNow(snapshot));
  }

  function remove(kind, id) {
    const entryKind = kind === 'template' ? 'template' : 'record';
    const store = entryKind === 'template' ? 'templates' : 'records';
    const key = String(id);
    const entryId = entryKind + ':' + key;
    return onStorageChain(() => transact([store, 'sync_outbox'], 'readwrite', (s) => {
      const item = s[store].get(key);
      const entry = s.sync_outbox.get(entryId);
      entry.onsuccess = () => {
        const prev = item.result;
        // A second removal (from a page that had not caught up) keeps the queued deletion.
        if (!prev && entry.result && entry.result.deleted === true) return;
        s[store].delete(key);
        s.sync_outbox.delete(entryId);
        const rev = (prev && Number(prev.__syncRev)) || 0;
        if (rev > 0) s.sync_outbox.put(outboxEntry(entryKind, key, null, rev));
      };
    }));
  }

  // Manufacturing records: cached raw texts, loaded once by `ready`.
  const cache = { workgroups: null, draft: null, externalDraft: null };
  const setAside = [];
  let loaded = false;

  function validate(kind, raw) {
    const store = stores.manufacturing;
    if (store && typeof store.validateRaw === 'function') store.validateRaw(kind, raw);
  }

  // A damaged record moves to an id of its own, kept untouched for rescue,
  // so one bad record never locks the workspace out of storage.
  async function setRecordAside(kind, record, message) {
    const at = Date.now();
    const id = record.id + ':damaged:' + at + ':' + uuid().slice(0, 8);
    await transact(['meta'], 'readwrite', (s) => {
      s.meta.put(Object.assign({}, record, { id, setAsideFrom: record.id, setAsideAt: at, setAsideReason: message }));
      s.meta.delete(record.id);
    });
    setAside.push({ kind, id, message });
  }

  async function loadKind(kind) {
    const record = await readOne('meta', META_IDS[kind]);
    if (!record) return;
    try {
      if (typeof record.raw !== 'string') throw new Error('制造数据结构无效：' + kind);
      validate(kind, record.raw);
      cache[kind] = record.raw;
    } catch (e) {
      await setRecordAside(kind, record, e && e.message ? e.message : String(e));
    }
  }

  const ready = (async () => {
    const appStore = stores.app;
    const snap = appStore && typeof appStore.read === 'function' ? appStore.read() : null;
    if (snap) {
      try {
        await mirrorSnapshot(snap);
      } catch (e) {
        if (win.console) win.console.warn('IndexedDB snapshot mirror deferred', e);
      }
    }
    // Checking a draft needs the layout reader, which runs in the engine.
    if (stores.engine && stores.engine.ready) await stores.engine.ready;
    for (const kind of KINDS) await loadKind(kind);
    loaded = true;
  })();
  ready.catch(() => {});

  function manufacturingRaw(kind) {
    if (!loaded) throw new Error('制造数据尚未加载完成');
    if (!KINDS.includes(kind)) throw new Error('制造数据类型无效');
    // a draft written in runs is joined when it is first read
    if (typeof cache[kind] === 'function') cache[kind] = cache[kind]();
    return cache[kind];
  }

  async function storeRaw(kind, raw) {
    const id = META_IDS[kind];
    // Drafts are the engine's own text, checked when they are read (ready);
    // workgroups are checked on their way in too.
    if (raw !== null && kind === 'workgroups') validate(kind, raw);
    const updatedAt = Date.now();
    await transact(['meta'], 'readwrite', (s) => {
      if (raw === null) s.meta.delete(id);
      else s.meta.put({ id, schemaVersion: 1, raw, updatedAt });
    });
    const back = await readOne('meta', id);
    if ((back ? back.raw : null) !== raw) throw new Error('制造数据保存回读不一致：' + kind);
    cache[kind] = raw;
    return { kind, updatedAt };
  }

  function commitManufacturingRaw(kind, raw) {
    if (!KINDS.includes(kind) || (raw !== null && typeof raw !== 'string')) {
      return Promise.reject(new Error('制造数据写入参数无效'));
    }
    return ready.then(() => onManufacturingChain(() => storeRaw(kind, raw)));
  }

  // A draft of several megabytes as runs of text and numbers of large texts
  // (`draft.runs()`, `draft.textOf(n)`; `draft.text()` joins it): the record
  // writer worker joins, stores and reads it back, so the page thread never
  // copies the whole text. Where no worker can write, it is joined and
  // stored here. The same record, byte for byte, either way.
  const recordWriter = createRecordWriter(win, { name: DB_NAME, version: DB_VERSION, store: 'meta' });
  function commitManufacturingRuns(kind, draft) {
    if (kind === 'workgroups' || !KINDS.includes(kind) || !draft || typeof draft.runs !== 'function'
      || typeof draft.textOf !== 'function' || typeof draft.text !== 'function') {
      return Promise.reject(new Error('制造数据写入参数无效'));
    }
    return ready.then(() => onManufacturingChain(async () => {
      const updatedAt = Date.now();
      let written;
      try {
        written = await recordWriter.write({ id: META_IDS[kind], schemaVersion: 1, updatedAt }, draft.runs(), draft.textOf);
      } catch (e) {
        throw e.mismatch ? new Error('制造数据保存回读不一致：' + kind) : e;
      }
      if (!written) return storeRaw(kind, draft.text());
      cache[kind] = draft.text;
      return { kind, updatedAt };
    }));
  }

  const syncRun = createSyncRun({ transact, readAll, readOne, syncEnabled, payloadForm });

  return Object.freeze({
    ready,
    mirrorSnapshot,
    syncNow: (options) => syncRun.syncNow(options),
    queueUnsynced: () => onStorageChain(() => syncRun.queueUnsynced(outboxEntry)),
    forgetSyncCursor: () => syncRun.forgetCursor(),
    manufacturingStatus: () => ({ ready: loaded }),
    manufacturingRaw,
    commitManufacturingRaw,
    commitManufacturingRuns,
    // A port for a worker to offer the record writer a draft's large texts itself, or null.
    draftTextPort: () => recordWriter.textPort(),
    // Damaged records set aside while loading, each answered once.
    manufacturingSetAside: () => setAside.splice(0, setAside.length),
    remove,
    syncEnabled,
    setSyncEnabled,
  });
}

window.OVStorage = createStorage(window, { app: OVAppStore, manufacturing: OVManufacturingStore, engine: Engine });
