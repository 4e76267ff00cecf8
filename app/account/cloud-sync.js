// The cloud-sync scheduler OVCloudSync (one run at a time, one more queued,
// runs after a quiet 1400 ms) and the page's wiring of it: status line,
// toasts, the account panel's switch, and handing pulled lists to the page.
import { API_BASE, API_TIMEOUT, devId, refreshSession } from './service-client.js';
import { redrawPage } from './page-redraw.js';
import { S, snapshotOf, takeSyncedCollections } from '../calculator/main-state.js';
import { toast } from '../calculator/main-feedback.js';
import { recordTime } from '../calculator/file-names.js';
import { OVAppStore } from '../platform/app-store.js';

const SOON_MS = 1400;
const RECORDS_KEPT = 60;
const TEMPLATES_KEPT = 200;
const LOGIN_LOST = '登录已失效，请重新登录';

function newestFirst(items, keep) {
  return items.map((item, i) => ({ item, i, t: OVAppStore.timeStamp(item) }))
    .sort((a, b) => (b.t - a.t) || (a.i - b.i)).slice(0, keep).map((e) => e.item);
}

// Hours and minutes on the 24-hour clock the page's records use, not the
// browser's locale (an English one reads "03:56 PM").
function twoDigitTime() {
  return recordTime(new Date()).slice(11);
}

function loginLost() {
  const e = new Error(LOGIN_LOST);
  e.loginLost = true;
  return e;
}

// options: storage, auth, refreshAuth, baseUrl, deviceId, status, toast,
// applyCollections, and localMark (text that changes with every local edit of
// the lists: a run whose lists predate an edit must not replace them).
function create(o) {
  let timer = 0;
  let running = false;
  let again = false;
  const auth = () => o.auth() || {};
  const mark = () => (typeof o.localMark === 'function' ? o.localMark() : '');

  async function runOnce(storage) {
    const args = () => ({ baseUrl: o.baseUrl, token: auth().at, deviceId: o.deviceId(), account: auth().phone || null });
    if (!auth().at) {
      await o.refreshAuth();
      if (!auth().at) throw loginLost();
    }
    try {
      return await storage.syncNow(args());
    } catch (e) {
      if (!e || e.status !== 401) throw e;
      if (await o.refreshAuth()) return storage.syncNow(args());
      throw auth().rt ? e : loginLost();
    }
  }

  async function sync(show = false) {
    const storage = o.storage();
    if (!storage) return null;
    if (running) { again = true; return null; }
    running = true;
    o.status('正在同步…');
    const before = mark();
    try {
      await storage.ready;
      const out = await runOnce(storage);
      if (out.disabled) {
        o.status('云同步已关闭，本机数据不受影响');
        return out;
      }
      if (Array.isArray(out.records) && Array.isArray(out.templates) && mark() === before) {
        o.applyCollections(newestFirst(out.records, RECORDS_KEPT), newestFirst(out.templates, TEMPLATES_KEPT));
      }
      o.status(out.conflicts ? '同步完成，保留了 ' + out.conflicts + ' 个冲突副本' : '已同步 · ' + twoDigitTime());
      if (show) o.toast(out.conflicts ? '同步完成，冲突内容已另存副本' : '云同步完成', false);
      return out;
    } catch (e) {
      o.status(e && e.loginLost ? LOGIN_LOST : '暂未同步，将在联网后自动重试');
      if (show) o.toast(e && e.message ? e.message : '云同步失败，本机数据不受影响', true);
      return null;
    } finally {
      running = false;
      if (again) { again = false; soon(); }
    }
  }

  function soon() {
    if (!o.storage() || !auth().rt) return;
    clearTimeout(timer);
    timer = setTimeout(() => { timer = 0; sync(false); }, SOON_MS);
  }

  return Object.freeze({ sync, soon });
}

export const OVCloudSync = Object.freeze({ create });

/* ---------- the page's wiring ---------- */

export function cloudStatus(text) {
  const line = document.getElementById('vsyncstatus');
  if (line) line.textContent = text;
}

function applyCollections(records, templates) {
  takeSyncedCollections(records, templates);
  if (['home', 'log', 'tpl'].includes(S.view)) redrawPage();
}

const storage = () => globalThis.OVStorage || null;

export const CLOUD_SYNC = create({
  storage,
  auth: () => S.member,
  refreshAuth: () => refreshSession(),
  baseUrl: API_BASE,
  deviceId: () => devId(),
  status: cloudStatus,
  toast: (text, isError) => toast(text, isError),
  applyCollections,
  localMark: () => JSON.stringify([S.log, S.tpl]),
});

export const cloudSoon = () => CLOUD_SYNC.soon();
export const cloudSync = (show) => CLOUD_SYNC.sync(show);

export function forgetSyncAccount() {
  const st = storage();
  if (st && typeof st.forgetSyncCursor === 'function') st.forgetSyncCursor().catch(() => {});
}

function withTimeLimit(promise, ms) {
  let timer;
  return Promise.race([promise, new Promise((resolve, reject) => { timer = setTimeout(() => reject(new Error('timeout')), ms); })])
    .finally(() => clearTimeout(timer));
}

function paintSync(on) {
  const toggle = document.getElementById('vsynctoggle');
  const now = document.getElementById('vsyncnow');
  if (!toggle || !now) return;
  toggle.textContent = on ? '关闭云同步' : '开启云同步';
  now.hidden = !on;
  cloudStatus(on ? '已开启：工程记录与模板会加密同步' : '默认关闭：所有工程数据只保留在本机');
}

export async function loadSyncControls() {
  const box = document.getElementById('vsyncbox');
  const toggle = document.getElementById('vsynctoggle');
  const now = document.getElementById('vsyncnow');
  if (!box || !toggle || !now) return;
  toggle.disabled = true;
  let on;
  try {
    on = await withTimeLimit((async () => {
      const st = storage();
      if (!st) throw new Error('no storage');
      await st.ready;
      return st.syncEnabled();
    })(), API_TIMEOUT);
  } catch (_) {
    if (!document.contains(box)) return;
    cloudStatus('暂时无法读取本机同步设置，请重试；工程数据不会删除');
    toggle.textContent = '重试读取设置';
    toggle.disabled = false;
    toggle.onclick = () => loadSyncControls();
    now.hidden = true;
    return;
  }
  if (!document.contains(box)) return;
  toggle.disabled = false;
  paintSync(on);
  now.onclick = () => cloudSync(true);
  toggle.onclick = async () => {
    toggle.disabled = true;
    try {
      const st = storage();
      on = await st.setSyncEnabled(!on);
      paintSync(on);
      if (on) {
        await st.mirrorSnapshot(snapshotOf());
        await st.queueUnsynced();
        cloudSync(true);
      }
    } catch (_) {
      cloudStatus('同步设置暂未完成，请重试；本机数据不受影响');
    } finally {
      toggle.disabled = false;
    }
  };
}
