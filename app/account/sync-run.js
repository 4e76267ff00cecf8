// One cloud-sync run over the browser database: push the outbox in batches,
// apply the service's verdicts, pull the changes made elsewhere page by page,
// and answer the stored records and templates. Used by OVStorage.syncNow.

export const SYNC_REQUEST_MS = 60000;
export const PUSH_BATCH = 100;
export const PULL_LIMIT = 200;
export const INCOMPLETE = '同步响应不完整，稍后将自动重试';
const NO_CONNECTION = '连不上同步服务，稍后将自动重试';
const TIMED_OUT = '同步服务没有及时响应，稍后将自动重试';
const CURSOR_ID = 'sync_cursor';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const storeOf = (kind) => (kind === 'template' ? 'templates' : 'records');

export function publicForm(item) {
  const out = {};
  for (const k of Object.keys(item)) if (!k.startsWith('__')) out[k] = item[k];
  return out;
}

function failure(message, status) {
  const e = new Error(message);
  e.fromSync = true;
  if (status !== undefined) e.status = status;
  return e;
}

// A sync request with its own time limit; the service's refusal carries its status.
async function request(fetchImpl, url, init, limitMs) {
  const ctl = typeof AbortController === 'function' ? new AbortController() : null;
  let timer;
  const deadline = new Promise((resolve, reject) => {
    timer = setTimeout(() => { if (ctl) ctl.abort(); reject(failure(TIMED_OUT)); }, limitMs);
  });
  try {
    const res = await Promise.race([fetchImpl(url, Object.assign({}, init, ctl ? { signal: ctl.signal } : {})), deadline]);
    const text = await Promise.race([res.text(), deadline]);
    let j = null;
    try {
      const parsed = JSON.parse(text);
      if (isObject(parsed)) j = parsed;
    } catch (_) { /* not JSON */ }
    if (!res.ok) throw failure(j && typeof j.err === 'string' && j.err ? j.err : '同步服务返回 ' + res.status, res.status);
    // An accepted request whose answer cannot be read must not pass for an empty one.
    if (!j) throw failure(INCOMPLETE);
    return j;
  } catch (e) {
    if (e && e.fromSync) throw e;
    throw failure(NO_CONNECTION);
  } finally {
    clearTimeout(timer);
  }
}

// Two outbox entries are the same change by change_id, else by time and payload.
function sameChange(a, b) {
  if (a.change_id || b.change_id) return a.change_id === b.change_id;
  return a.created_at === b.created_at && JSON.stringify(a.payload) === JSON.stringify(b.payload);
}

const validResult = (r) => isObject(r) && Number.isFinite(Number(r.rev));

export function createSyncRun(db) {
  const { transact, readAll, readOne, syncEnabled, payloadForm } = db;

  function storedCopy(fields, id, rev, conflict) {
    const copy = Object.assign({}, fields, { id, __syncRev: rev, sync_conflict: conflict });
    copy.__localHash = JSON.stringify(payloadForm(copy));
    copy.__syncHash = copy.__localHash;
    return copy;
  }

  function applyPushResults(sent, results) {
    return transact(['records', 'templates', 'sync_outbox'], 'readwrite', (s) => {
      sent.forEach((change, i) => {
        const result = results[i];
        if (!validResult(result)) return;
        const rev = Number(result.rev) || 0;
        const conflict = result.conflict === true;
        const current = s.sync_outbox.get(change.id);
        current.onsuccess = () => {
          const newer = current.result;
          const replaced = Boolean(newer) && !sameChange(newer, change);
          if (replaced && !conflict) s.sync_outbox.put(Object.assign({}, newer, { base_rev: rev }));
          if (!replaced) s.sync_outbox.delete(change.id);
          if (change.deleted) return;
          const store = s[storeOf(change.kind)];
          const key = String(change.record_id);
          const local = store.get(key);
          local.onsuccess = () => {
            const copy = local.result;
            if (!copy) return;
            if (replaced) {
              if (!conflict) store.put(Object.assign({}, copy, { __syncRev: rev }));
              return;
            }
            const storedId = result.stored_id !== undefined && result.stored_id !== null && result.stored_id !== ''
              ? String(result.stored_id) : key;
            store.delete(key);
            store.put(storedCopy(copy, storedId, rev, conflict));
          };
        };
      });
    });
  }

  // The outbox is read in the same transaction, so a save made while the
  // page was being fetched is not overwritten by it.
  function applyPulled(changes) {
    let lowestSkipped = null;
    return transact(['records', 'templates', 'sync_outbox'], 'readwrite', (s) => {
      const queued = s.sync_outbox.getAll();
      queued.onsuccess = () => {
        const pending = new Set((queued.result || []).map((e) => e.kind + ':' + String(e.record_id)));
        for (const c of Array.isArray(changes) ? changes : []) {
          if (!isObject(c)) continue;
          if (pending.has(c.kind + ':' + String(c.id))) {
            const cur = Number(c.cursor);
            if (cur > 0 && (lowestSkipped === null || cur < lowestSkipped)) lowestSkipped = cur;
            continue;
          }
          if (c.kind !== 'record' && c.kind !== 'template') continue;
          const id = String(c.id);
          const store = s[storeOf(c.kind)];
          if (c.deleted === true) { store.delete(id); continue; }
          store.put(storedCopy(isObject(c.payload) ? c.payload : {}, id, Number(c.rev) || 0, id.includes(':conflict:')));
        }
      };
      return () => lowestSkipped;
    });
  }

  // The cursor belongs to the account it was pulled for; another account starts at 0.
  async function readCursor(account) {
    const rec = await readOne('meta', CURSOR_ID);
    if (!rec || (rec.account !== undefined && rec.account !== account)) return 0;
    const n = Number(rec.value);
    return Number.isFinite(n) ? n : 0;
  }

  const writeCursor = (value, account) => transact(['meta'], 'readwrite', (s) => {
    s.meta.put({ id: CURSOR_ID, value, account, updated_at: Date.now() });
  });

  async function push(post) {
    let pushed = 0;
    let conflicts = 0;
    for (;;) {
      const outbox = await readAll('sync_outbox');
      if (!outbox.length) return { pushed, conflicts };
      outbox.sort((a, b) => (Number(a.created_at) || 0) - (Number(b.created_at) || 0));
      const batch = outbox.slice(0, PUSH_BATCH);
      const changes = batch.map((e) => ({
        id: String(e.record_id), kind: e.kind, base_rev: Number(e.base_rev) || 0, payload: e.deleted ? null : e.payload,
        deleted: e.deleted === true,
      }));
      const answer = await post(changes);
      const results = Array.isArray(answer.results) ? answer.results : [];
      await applyPushResults(batch, results);
      pushed += results.length;
      conflicts += results.filter((r) => isObject(r) && r.conflict === true).length;
      // A short list, or entries without a revision, would resend the same changes for ever.
      if (results.length !== batch.length || !results.every(validResult)) throw failure(INCOMPLETE);
    }
  }

  async function pull(get, account) {
    let cursor = await readCursor(account);
    let lowestSkipped = null;
    for (;;) {
      const answer = await get(cursor);
      const changes = Array.isArray(answer.changes) ? answer.changes : [];
      const skipped = await applyPulled(changes);
      if (skipped !== null && (lowestSkipped === null || skipped < lowestSkipped)) lowestSkipped = skipped;
      const next = Number(answer.cursor);
      const from = cursor;
      if (Number.isFinite(next) && next !== 0) cursor = next;
      await writeCursor(lowestSkipped === null ? cursor : Math.min(cursor, lowestSkipped - 1), account);
      if (answer.has_more !== true) return cursor;
      // More pages promised, yet nothing new or no step forward: stop instead of asking again.
      if (!changes.length || !(cursor > from)) throw failure(INCOMPLETE);
    }
  }

  async function syncNow({ baseUrl, token, deviceId, account, fetchImpl, requestMs = SYNC_REQUEST_MS }) {
    if (!(await syncEnabled())) return { disabled: true };
    if (!token || !deviceId) throw failure('登录后才能同步');
    const doFetch = fetchImpl || globalThis.fetch.bind(globalThis);
    const base = String(baseUrl || '').replace(/\/+$/, '');
    const headers = { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token };
    const post = (changes) => request(doFetch, base + '/api/v2/sync', { method: 'POST', headers, body: JSON.stringify({ device_id: deviceId, changes }) }, requestMs);
    const get = (cursor) => request(doFetch, base + '/api/v2/sync?cursor=' + cursor + '&limit=' + PULL_LIMIT, { method: 'GET', headers }, requestMs);
    const { pushed, conflicts } = await push(post);
    const cursor = await pull(get, account === undefined ? null : account);
    const [records, templates] = await Promise.all([readAll('records'), readAll('templates')]);
    return { disabled: false, pushed, conflicts, cursor, records: records.map(publicForm), templates: templates.map(publicForm) };
  }

  // Switching sync on: every copy never synced, or changed since its last sync, goes out.
  function queueUnsynced(newEntry) {
    return transact(['records', 'templates', 'sync_outbox'], 'readwrite', (s) => {
      const lists = { record: s.records.getAll(), template: s.templates.getAll() };
      const queued = s.sync_outbox.getAll();
      // Requests finish in order: when the outbox is read, both lists are too.
      queued.onsuccess = () => {
        const have = new Set((queued.result || []).map((e) => e.id));
        for (const kind of ['record', 'template']) {
          for (const copy of lists[kind].result || []) {
            const id = String(copy.id);
            const payload = payloadForm(copy);
            if (have.has(kind + ':' + id) || copy.__syncHash === JSON.stringify(payload)) continue;
            s.sync_outbox.put(newEntry(kind, id, payload, Number(copy.__syncRev) || 0));
          }
        }
      };
    });
  }

  const forgetCursor = () => transact(['meta'], 'readwrite', (s) => { s.meta.delete(CURSOR_ID); });

  return { syncNow, queueUnsynced, forgetCursor };
}
