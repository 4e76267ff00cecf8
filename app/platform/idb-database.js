// The page's browser database: every operation opens it, runs one
// transaction and closes it again, so no tab holds it open against an upgrade.

// `names`: the object stores, each keyed by `id`, made on first open.
export function createDatabase(win, name, version, names) {
  function openDb() {
    return new Promise((resolve, reject) => {
      const idb = win.indexedDB;
      if (!idb) { reject(new Error('IndexedDB unavailable')); return; }
      let req;
      try {
        req = idb.open(name, version);
      } catch (e) {
        reject(e);
        return;
      }
      req.onupgradeneeded = () => {
        const db = req.result;
        for (const n of names) if (!db.objectStoreNames.contains(n)) db.createObjectStore(n, { keyPath: 'id' });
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

  return { transact, readAll, readOne };
}

// Steps run one after another, each whether the one before kept its promise or not.
export function chain() {
  let tail = Promise.resolve();
  return (step) => {
    const run = tail.then(() => step(), () => step());
    tail = run.catch(() => {});
    return run;
  };
}
