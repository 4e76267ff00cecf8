// The new-version check with its banner, and the operator notices: list,
// banner, the once-per-start important popup and read reports.
import { api, apiAuth, API_BASE, onDesktopOrigin } from './service-client.js';
import { redrawPage } from './page-redraw.js';
import { APP_VERSION, S, esc } from '../calculator/main-state.js';
import { EX_OV, layerOpen, ovOpen } from '../calculator/main-feedback.js';

const UPD_EVERY_MS = 43200000;
const NOTICE_EVERY_MS = 60000;
const SEEN_MAX = 200;
const NOTICES_KEPT = 30;
export const NOTICE_SEEN_KEY = 'sm_notices_seen';

let UPD = null;
// The version the last drawn banner offered: the one its × dismisses.
let UPD_OFFER = '';
let NOTICES = [];
let popupShown = false;
const reported = new Set();
let lastResumeLoad = null;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const clock = () => (globalThis.performance && performance.now ? performance.now() : Date.now());

function lsGet(key) {
  try { return localStorage.getItem(key); } catch (_) { return null; }
}
function lsSet(key, value) {
  try { localStorage.setItem(key, value); } catch (_) { /* ignored */ }
}

export function verCmp(a, b) {
  const parts = (v) => String(v).split('.').map((p) => parseInt(p, 10) || 0);
  const x = parts(a);
  const y = parts(b);
  for (let i = 0; i < 3; i += 1) {
    const d = (x[i] || 0) - (y[i] || 0);
    if (d) return d > 0 ? 1 : -1;
  }
  return 0;
}

// Only an https link is offered; anything else gives the service's own download path.
function httpsLink(text) {
  try {
    const u = new URL(String(text));
    return u.protocol === 'https:' ? u.href : '';
  } catch (_) {
    return '';
  }
}

export function updUrl(answer) {
  const inShell = Boolean(globalThis.OVDesktop) || onDesktopOrigin();
  const given = httpsLink(inShell ? answer.windows_url : answer.apk_url);
  return given || API_BASE + (inShell ? '/windows-setup.exe' : '/app.apk');
}


// A time stamp in the future (a clock set back) counts as expired.
function checkedRecently() {
  const at = Number(lsGet('sm_upd_at')) || 0;
  const age = Date.now() - at;
  return at > 0 && age >= 0 && age < UPD_EVERY_MS;
}

export async function updCheck() {
  if (checkedRecently()) {
    const cached = lsGet('sm_upd');
    if (cached === null) UPD = null;
    else {
      try {
        const v = JSON.parse(cached);
        if (isObject(v) && typeof v.version === 'string') UPD = { version: v.version, min: String(v.min || ''), url: httpsLink(v.url) || updUrl({}) };
      } catch (_) { /* an unreadable cache leaves UPD as it was */ }
    }
  } else {
    const res = await api('/api/app/version');
    if (!res || res.j.err !== undefined || !res.j.version) return;
    UPD = { version: String(res.j.version), min: res.j.min_version ? String(res.j.min_version) : '', url: updUrl(res.j) };
    lsSet('sm_upd_at', String(Date.now()));
    lsSet('sm_upd', JSON.stringify(UPD));
  }
  if (S.view === 'home') redrawPage();
}

// The banner's ×: the offered version is not offered again.
export function updSkip() {
  lsSet('sm_upd_skip', String(UPD_OFFER || ''));
}

export function updBanner() {
  if (!UPD || verCmp(UPD.version, APP_VERSION) <= 0) return '';
  const must = UPD.min !== '' && verCmp(APP_VERSION, UPD.min) < 0;
  if (!must && lsGet('sm_upd_skip') === UPD.version) return '';
  UPD_OFFER = UPD.version;
  return '<div class="updbar' + (must ? ' must' : '') + '" role="status"><b>新版本 ' + esc(UPD.version) + '</b>'
    + '<span>' + (must ? '当前版本有已知问题，请尽快更新' : '修复与改进已发布，建议更新') + '（本机 ' + esc(APP_VERSION) + '）</span>'
    + '<a class="updgo" href="' + esc(UPD.url) + '" target="_blank" rel="noopener noreferrer">下载更新</a>'
    + (must ? '' : '<button type="button" class="updx" data-updskip aria-label="暂不更新">×</button>') + '</div>';
}

export function noticeClean(raw) {
  if (!Array.isArray(raw)) return [];
  const met = new Set();
  const out = [];
  for (const e of raw) {
    const r = isObject(e) ? e : {};
    const id = Number.isFinite(Number(r.id)) ? Number(r.id) : 0;
    const item = {
      id,
      title: String(r.title === undefined || r.title === null ? '' : r.title).trim(),
      body: String(r.body === undefined || r.body === null ? '' : r.body).trim(),
      audience: r.audience === undefined || r.audience === null ? 'all' : String(r.audience),
      level: r.level === 'important' ? 'important' : 'normal',
      pinned: Boolean(r.pinned),
      updated_at: Number.isFinite(Number(r.updated_at)) ? Number(r.updated_at) : 0,
    };
    if (id === 0 || met.has(id)) continue;
    met.add(id);
    if (!item.title || !item.body || item.title.length > 48 || item.body.length > 240) continue;
    if (item.audience !== 'all' && item.audience !== 'member') continue;
    out.push(item);
  }
  return out.slice(0, NOTICES_KEPT);
}

export const noticeForUser = () => NOTICES;

function seenMap() {
  try {
    const v = JSON.parse(lsGet(NOTICE_SEEN_KEY) || 'null');
    return isObject(v) ? v : {};
  } catch (_) {
    return {};
  }
}

const unseen = (row, seen) => seen[row.id] !== row.updated_at;

export function noticeMarkSeen(rows) {
  const seen = seenMap();
  let changed = false;
  for (const r of rows) {
    if (seen[r.id] !== r.updated_at) { seen[r.id] = r.updated_at; changed = true; }
  }
  if (!changed) return;
  const ids = Object.keys(seen).map(Number).sort((a, b) => a - b);
  for (const id of ids.slice(0, Math.max(0, ids.length - SEEN_MAX))) delete seen[id];
  lsSet(NOTICE_SEEN_KEY, JSON.stringify(seen));
}

export function noticePending() {
  const seen = seenMap();
  const list = noticeForUser();
  return list.filter((n) => n.pinned).concat(list.filter((n) => !n.pinned && unseen(n, seen)));
}

export function noticeReportRead(rows) {
  if (!rows.length || !(S.member && S.member.at)) return;
  const ids = rows.map((r) => r.id).filter((id) => !reported.has(id));
  if (!ids.length) return;
  for (const id of ids) reported.add(id);
  apiAuth('/api/app/notices/read', { method: 'POST', body: JSON.stringify({ ids }) });
}

const tags = (n, important) => (n.pinned ? '<span class="noticepin">置顶</span>' : '')
  + (important ? '<span class="noticeimp">重要</span>' : '');

export function noticeBanner() {
  const pending = noticePending();
  if (!pending.length) return '';
  const n = pending[0];
  const imp = n.level === 'important';
  return '<button type="button" class="noticebar' + (imp ? ' imp' : '') + '" data-notices aria-label="查看运营通知">'
    + '<b>' + tags(n, imp) + esc(n.title) + '</b><span>' + esc(n.body) + '</span>'
    + '<span class="noticemore">' + (pending.length > 1 ? '还有 ' + pending.length + ' 条' : '查看全部') + ' ›</span></button>';
}

const articleHTML = (n, important) => '<article class="noticeitem' + (important ? ' imp' : '') + '">'
  + '<b>' + tags(n, important) + esc(n.title) + '</b><p>' + esc(n.body) + '</p></article>';

export function noticeOpen() {
  const list = noticeForUser();
  noticeMarkSeen(list.filter((n) => !n.pinned));
  noticeReportRead(list);
  if (S.view === 'home') redrawPage();
  ovOpen('运营通知', list.length ? list.map((n) => articleHTML(n, n.level === 'important')).join('')
    : '<p class="vnote">暂时没有适合你的运营通知。</p>');
}

export function noticeMaybePopup() {
  if (popupShown || (typeof EX_OV !== 'undefined' && EX_OV) || layerOpen('account-panel')) return;
  const seen = seenMap();
  const n = noticeForUser().find((x) => x.level === 'important' && unseen(x, seen));
  if (!n) return;
  popupShown = true;
  noticeMarkSeen([n]);
  noticeReportRead([n]);
  if (S.view === 'home') redrawPage();
  ovOpen('重要通知', articleHTML(n, true)
    + '<div class="vfoot"><button type="button" class="btn big" data-noticeok>知道了</button></div>');
}

export async function noticeLoad() {
  const res = await api('/api/app/notices');
  // An answer without a list (unreadable body) keeps what was shown.
  if (!res || res.j.err !== undefined || !Array.isArray(res.j.items)) return;
  const next = noticeClean(res.j.items);
  const changed = JSON.stringify(next) !== JSON.stringify(NOTICES);
  NOTICES = next;
  noticeMaybePopup();
  if (changed && S.view === 'home') redrawPage();
}

// At most one load a minute on resume, by a clock that a changed system time does not move.
export function noticeRefreshSoon() {
  const t = clock();
  if (lastResumeLoad !== null && t - lastResumeLoad < NOTICE_EVERY_MS) return;
  lastResumeLoad = t;
  noticeLoad();
}
