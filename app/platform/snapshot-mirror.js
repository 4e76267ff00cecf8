// The local snapshot's lists mirrored into the browser database, and what
// changed queued in the sync outbox when sync is on.

// `db`: createDatabase's operations; `queue`: the chain that orders the writes.
export function createSnapshotMirror(win, db, queue) {
  const { transact, readOne } = db;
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
    return queue(() => mirrorNow(snapshot));
  }

  function remove(kind, id) {
    const entryKind = kind === 'template' ? 'template' : 'record';
    const store = entryKind === 'template' ? 'templates' : 'records';
    const key = String(id);
    const entryId = entryKind + ':' + key;
    return queue(() => transact([store, 'sync_outbox'], 'readwrite', (s) => {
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

  return { payloadForm, outboxEntry, syncEnabled, setSyncEnabled, mirrorSnapshot, remove };
}
