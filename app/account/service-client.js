// The page's client of the web service: where it is, one JSON request with a
// hard time limit, how the device identifies itself, where the login record
// is kept, and renewing the session. Tokens never sit in clear in page
// storage: hosts keep the record in their secure store; a plain browser
// keeps it encrypted (login-vault.js), or only in memory.
import { vaultRead, vaultWrite, vaultClear } from './login-vault.js';
import { S, setSignedIn, setSignedOut } from '../calculator/main-state.js';

export const API_TIMEOUT = 9000;
export const DESKTOP_ORIGIN = 'ovsm://app';
export const DESKTOP_SERVICE = 'https://api.orvane.com';
const DEV_ORIGIN = 'http://127.0.0.1:8000';

const mobile = () => globalThis.OVApp || null;
const desktop = () => globalThis.OVDesktop || null;
export const onDesktopOrigin = () => location.origin === DESKTOP_ORIGIN || location.protocol === 'ovsm:';

// A bridge member's answer as text, '' when it is missing or throws.
function bridgeText(bridge, name, ...args) {
  try {
    if (!bridge || typeof bridge[name] !== 'function') return '';
    const v = bridge[name](...args);
    return v === undefined || v === null ? '' : String(v);
  } catch (_) {
    return '';
  }
}

function lsGet(key) {
  try { return localStorage.getItem(key); } catch (_) { return null; }
}
function lsSet(key, value) {
  try { localStorage.setItem(key, value); } catch (_) { /* ignored */ }
}
function lsRemove(key) {
  try { localStorage.removeItem(key); } catch (_) { /* ignored */ }
}

// The service the shell's page policy admits, told at document start (before the bridge module runs).
function shellServiceOrigin() {
  const host = globalThis.__OVSM__;
  return host && typeof host.serviceOrigin === 'string' ? host.serviceOrigin : '';
}

function findApiBase() {
  const fromMobile = bridgeText(mobile(), 'apiBase');
  if (fromMobile) return fromMobile;
  const d = desktop();
  if (d && typeof d.apiBase === 'function') {
    const fromDesktop = bridgeText(d, 'apiBase');
    if (fromDesktop) return fromDesktop;
  }
  if (onDesktopOrigin()) return shellServiceOrigin() || DESKTOP_SERVICE;
  if (location.protocol === 'https:') return location.origin;
  // A page served by the local stand-in talks to it, whatever its port.
  if (location.protocol === 'http:' && location.hostname === '127.0.0.1') return location.origin;
  return DEV_ORIGIN;
}

export const API_BASE = findApiBase();

let authMessage = '';
export const getAuthMessage = () => authMessage;
export const setAuthMessage = (m) => { authMessage = String(m || ''); };

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export async function api(path, options = {}) {
  const headers = Object.assign({ 'Content-Type': 'application/json' }, options.headers || {});
  const ctl = typeof AbortController === 'function' ? new AbortController() : null;
  let timer;
  const deadline = new Promise((resolve) => {
    timer = setTimeout(() => { if (ctl) ctl.abort(); resolve(null); }, API_TIMEOUT);
  });
  const call = (async () => {
    const res = await fetch(API_BASE + path, Object.assign({}, options, { headers }, ctl ? { signal: ctl.signal } : {}));
    let j = {};
    try {
      const parsed = JSON.parse(await res.text());
      if (isObject(parsed)) j = parsed;
    } catch (_) { /* not JSON: an empty object */ }
    if (!res.ok && j.err === undefined) {
      if (j.detail !== undefined) {
        const first = Array.isArray(j.detail) ? j.detail[0] : null;
        j = { err: first && typeof first.msg === 'string' && first.msg ? first.msg : '请求参数不对' };
      }
      if (j.err === undefined) j.err = '请求失败（' + res.status + '）';
    }
    return { ok: res.ok, status: res.status, j };
  })().catch(() => null);
  try {
    return await Promise.race([call, deadline]);
  } finally {
    clearTimeout(timer);
  }
}

export function apiAuth(path, options = {}) {
  const at = (S.member && S.member.at) || '';
  return api(path, Object.assign({}, options, { headers: Object.assign({ Authorization: 'Bearer ' + at }, options.headers || {}) }));
}

/* ---------- device identity ---------- */

let WIN_DEV = '';
// Why the desktop host could not give its device key: its own words, or ''.
let DEVICE_KEY_PROBLEM = '';
export const deviceKeyProblem = () => DEVICE_KEY_PROBLEM;

const hostRefusal = (e) => String((e && typeof e === 'object' ? e.message : e) || '').trim();

async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

const base64Bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));

export async function winDevLoad() {
  const d = desktop();
  if (!d || typeof d.devicePublicKey !== 'function') return;
  try {
    const pub = String((await d.devicePublicKey()) || '');
    if (!pub) return;
    WIN_DEV = 'k' + (await sha256Hex(base64Bytes(pub)));
    DEVICE_KEY_PROBLEM = '';
    lsSet('sm_win_pub', pub);
    lsSet('sm_win_dev', WIN_DEV);
  } catch (e) {
    WIN_DEV = '';
    DEVICE_KEY_PROBLEM = hostRefusal(e);
  }
}

export function devId() {
  const m = mobile();
  const fromMobile = bridgeText(m, 'deviceIdV2') || bridgeText(m, 'deviceId');
  if (fromMobile) return fromMobile;
  if (desktop()) return WIN_DEV;
  const cached = lsGet('sm_win_dev');
  if (cached) return cached;
  try {
    let id = localStorage.getItem('sm_dev');
    if (!id) {
      id = 'dev-' + Math.random().toString(36).slice(2, 10) + Date.now().toString(36);
      localStorage.setItem('sm_dev', id);
    }
    return id;
  } catch (_) {
    return 'dev-browser';
  }
}

export function devModel() {
  const name = bridgeText(mobile(), 'modelName');
  if (name) return name.slice(0, 80);
  return desktop() ? 'windows' : 'android';
}

export const devHwId = () => bridgeText(mobile(), 'hwId');

export function nativeDeviceKey() {
  const fromMobile = bridgeText(mobile(), 'devicePublicKey');
  if (fromMobile) return { public_key: fromMobile, key_alg: 'P-256' };
  if (desktop()) {
    const cached = lsGet('sm_win_pub');
    if (cached) return { public_key: cached, key_alg: 'P-256' };
  }
  return null;
}

export async function nativeDeviceKeyAsync() {
  await winDevLoad();
  const known = nativeDeviceKey();
  if (known) return known;
  const d = desktop();
  if (!d || typeof d.devicePublicKey !== 'function' || typeof d.deviceIdV2 !== 'function') return null;
  try {
    const [pub, id] = await Promise.all([d.devicePublicKey(), d.deviceIdV2()]);
    if (!pub || !id) return null;
    lsSet('sm_win_pub', String(pub));
    lsSet('sm_win_dev', String(id));
    return { public_key: String(pub), key_alg: 'P-256' };
  } catch (_) {
    return null;
  }
}

export function markDevBound() {
  lsSet('sm_dev_bound', devId() || '1');
}

export function devBound() {
  const mark = lsGet('sm_dev_bound');
  return mark !== null && (mark === '1' || mark === devId());
}

/* ---------- login record ---------- */

function parseRecord(text) {
  try {
    const v = JSON.parse(text);
    return isObject(v) ? v : null;
  } catch (_) {
    return null;
  }
}

// What can be read at once: the phone host's secure value; the desktop and a
// plain browser read theirs asynchronously (memberLoad).
export function mLoad() {
  const fromMobile = bridgeText(mobile(), 'secureGet', 'member');
  if (fromMobile) return parseRecord(fromMobile);
  return {};
}

// The stored record, read before the start-up refresh: the desktop's secure
// store, else the browser's encrypted record (an old clear one is moved into it).
export async function memberLoad() {
  if (mobile()) return mLoad() || {};
  const d = desktop();
  if (d || onDesktopOrigin()) {
    lsRemove('sm_member');
    if (!d || typeof d.secureGet !== 'function') return {};
    try {
      return parseRecord(String((await d.secureGet('member')) || '')) || {};
    } catch (_) {
      return {};
    }
  }
  const clear = lsGet('sm_member');
  if (clear !== null) {
    lsRemove('sm_member');
    const old = parseRecord(clear) || {};
    await vaultWrite(JSON.stringify(old));
    return old;
  }
  return (await storedRecord()).record;
}

// The browser's last record write, which a read of the shared record waits for.
let recordWritten = Promise.resolve();

// options.renewal: the record holds tokens a refresh has just given.
export function mStore(state, options = {}) {
  const text = JSON.stringify(state || {});
  const m = mobile();
  const d = desktop();
  if (m && typeof m.secureSet === 'function') {
    try { m.secureSet('member', text); } catch (_) { /* ignored */ }
  }
  if (d && typeof d.secureSet === 'function') {
    // Answers the host's refusal (for the caller that tells the user), never rejects.
    try {
      return Promise.resolve(d.secureSet('member', text)).then(() => '', (e) => hostRefusal(e) || '系统安全存储写入失败');
    } catch (e) {
      return Promise.resolve(hostRefusal(e) || '系统安全存储写入失败');
    }
  }
  if (m || d || onDesktopOrigin()) return Promise.resolve();
  recordWritten = vaultWrite(text, options.renewal ? Date.now() : 0);
  return recordWritten;
}

// A plain browser's tabs keep one record between them; a host keeps its own.
export const recordSharedByTabs = () => !mobile() && !desktop() && !onDesktopOrigin();

// The shared record as stored now, this tab's own pending write included,
// and when a refresh stored it (0 when none did).
async function storedRecord() {
  await recordWritten;
  const entry = await vaultRead();
  return { record: (entry && parseRecord(entry.text)) || {}, renewed: entry ? entry.renewed : 0 };
}

export function clearAuth(reason) {
  mStore(setSignedOut(false));
  setAuthMessage(reason || '登录已失效，请重新短信验证');
}

let refreshing = null;

// A renewal another tab of this browser made this recently serves a tab's
// start-up as its own: tabs opened together renew once between them.
const FRESH_RENEWAL_MS = 30000;

const isToken = (v) => typeof v === 'string' && v !== '';

// Another tab of this browser may have renewed the shared record since this
// tab read it: then its tokens are taken, and the old refresh token, now
// used, is never sent again (the service would end the session). At
// start-up a renewal just made serves too.
async function takeRenewedRecord(rt, atStart) {
  if (!recordSharedByTabs()) return false;
  const { record: stored, renewed } = await storedRecord();
  if (!isToken(stored.at) || !isToken(stored.rt)) return false;
  const fresh = atStart && Date.now() - renewed < FRESH_RENEWAL_MS;
  if (stored.rt === rt && !fresh) return false;
  setSignedIn(Object.assign({ at: stored.at, rt: stored.rt }, stored.phone ? { phone: stored.phone } : {}));
  return true;
}

async function refreshOnce(atStart) {
  setAuthMessage('');
  const member = S.member || {};
  if (!member.rt) { setAuthMessage('请使用短信验证码登录'); return null; }
  if (await takeRenewedRecord(member.rt, atStart)) return true;
  const res = await api('/api/auth/refresh', { method: 'POST', body: JSON.stringify({ refresh_token: member.rt, device_id: devId() }) });
  if (!res) { setAuthMessage('暂时无法连接服务器，请检查网络后重试'); return null; }
  if (typeof res.j.access_token !== 'string' || !res.j.access_token) {
    if (res.status === 401 || res.status === 403) clearAuth(res.j.err);
    else setAuthMessage(res.j.err !== undefined ? String(res.j.err) : '登录状态更新失败');
    return null;
  }
  const now = setSignedIn(Object.assign({ at: res.j.access_token }, isToken(res.j.refresh_token) ? { rt: res.j.refresh_token } : {}));
  await mStore(now, { renewal: true });
  return true;
}

// The tabs of a plain browser renew one at a time, each after the one before
// has stored its tokens. Without Web Locks the tab renews on its own.
async function oneTabAtATime(run) {
  const locks = recordSharedByTabs() && globalThis.navigator ? navigator.locks : null;
  if (!locks || typeof locks.request !== 'function') return run();
  let ran = false;
  try {
    return await locks.request('sm-session-refresh', () => { ran = true; return run(); });
  } catch (e) {
    if (ran) throw e;
    return run();
  }
}

// One refresh at a time: the service takes a second use of a refresh token as a replay.
// options.atStart: the page's start-up asks, which a renewal another tab just made serves.
export function refreshSession(options = {}) {
  if (!refreshing) refreshing = oneTabAtATime(() => refreshOnce(Boolean(options.atStart))).finally(() => { refreshing = null; });
  return refreshing;
}

export { vaultClear };
