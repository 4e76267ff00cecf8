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
import { chain, createDatabase } from '../platform/idb-database.js';
import { createSnapshotMirror } from '../platform/snapshot-mirror.js';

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

  const { transact, readAll, readOne } = createDatabase(win, DB_NAME, DB_VERSION, STORES);
  const onStorageChain = chain();
  const onManufacturingChain = chain();

  const {
    payloadForm, outboxEntry, syncEnabled, setSyncEnabled, mirrorSnapshot, remove,
  } = createSnapshotMirror(win, { transact, readOne }, onStorageChain);
  const uuid = () => win.crypto.randomUUID();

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
