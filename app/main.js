// Main page logic: views and the render loop, host detection, file names,
// events and start-up. Plain page-level functions over the shared state `S`
// (main-state.js); geometry comes from the engine through `Engine.call`.
'use strict';

/* ---------- views ---------- */

const FLOW_VIEW = OVComponentFlowView.create({
  getStep: () => FLOW_STEP,
  setStep: (i) => { FLOW_STEP = i; },
  isResultValid: () => FLOW_RESULT_VALID,
  componentName: () => (pageOf(S.cur) || {}).name || '',
  escape: esc,
  validate: () => calcOutput(S.cur, true).err,
  showError: (err) => toast(err[0] + '：' + err[1], 1),
});
function applyFlowStep() { FLOW_VIEW.apply(); }
function moveFlow(delta) { FLOW_VIEW.move(delta); }
function flowStages() { return FLOW_VIEW.stages(); }

// The catalogue: one block of tiles per family. Records, templates and the
// outside-file entry join it from their own modules.
function pageArt() {
  const g = globalThis;
  return { BRAND: g.BRAND || {}, ICON: g.ICON || {}, METAL_DEFS: g.METAL_DEFS || '' };
}

function catalogueHTML() {
  return pageArt().METAL_DEFS + familiesHTML();
}

function familiesHTML() {
  const icons = pageArt().ICON;
  let h = '<div class="cats compact">';
  CATS.forEach(([cat, title], n) => {
    const pages = Array.from(PAGES.values()).filter((p) => p.cat === cat);
    h += '<div class="sechead"><span class="sh-idx">' + String(n + 1).padStart(2, '0') + '</span><span class="sh-tt">' + esc(title)
      + '</span><span class="sh-ct">' + pages.length + '</span><span class="sh-rule"></span></div><div class="menu">'
      + pages.map((p) => '<button type="button" class="item" data-go="' + esc(p.k) + '" title="' + esc(p.name + ' · ' + p.desc)
        + '"><span class="ic"><svg viewBox="0 0 100 70" aria-hidden="true">' + (icons[p.icon] || '') + '</svg></span>'
        + '<span class="nm">' + esc(p.name) + '</span><span class="ds">' + esc(p.desc) + '</span></button>').join('')
      + '</div>';
  });
  return h + '</div>';
}

function viewHTML(view) {
  if (view === 'calc') return page(S.cur);
  if (view === 'log' && hasAction('logPage')) return globalThis.logPage();
  if (view === 'tpl' && hasAction('tplPage')) return globalThis.tplPage();
  return hasAction('home') ? globalThis.home() : catalogueHTML();
}

function titleHTML() {
  let h;
  if (S.view === 'calc') {
    const p = pageOf(S.cur) || { name: '', desc: '' };
    h = '<span class="page-name">' + esc(p.name) + '</span><span class="k">' + esc(p.desc) + '</span>';
  } else if (S.view === 'log') {
    h = '工程记录';
  } else if (S.view === 'tpl') {
    h = '模板库';
  } else if (isDesktopShell()) {
    h = '形态库<span class="k">选择构件开始计算</span>';
  } else {
    const brand = pageArt().BRAND;
    const mark = brand.markInverse || brand.mark;
    h = '<span class="brand">' + (mark ? '<img src="' + esc(mark) + '" alt="">' : '')
      + (brand.wordLight ? '<img src="' + esc(brand.wordLight) + '" alt="沃岚钣金">' : '沃岚钣金') + '</span>';
  }
  return h + '<span class="workmode-badge" aria-label="当前' + workModeName() + '">' + workModeShort() + '</span>';
}

function drawInto() {
  const root = document.documentElement;
  const app = $('#app');
  if (S.view === 'calc') document.body.setAttribute('data-flow-page', '');
  else {
    document.body.removeAttribute('data-flow-page');
    if (app) app.removeAttribute('data-flow-kind');
  }
  applyShell();
  ensureRail();
  root.setAttribute('data-theme', S.theme || '');
  root.setAttribute('data-big', S.big ? '1' : '');
  syncSystemBars();
  const unitl = $('#unitl');
  if (unitl) unitl.textContent = U().toUpperCase();
  const big = $('#big');
  if (big) big.classList.toggle('on', !!S.big);
  const back = $('#back');
  if (back) back.hidden = S.view === 'home';
  const navbtn = $('#navbtn');
  if (navbtn) navbtn.hidden = !NAV;
  if (NAV) NAV.markActive();
  const title = $('#title');
  if (title) title.innerHTML = titleHTML();
  if (app) app.innerHTML = viewHTML(S.view);
  if (S.view === 'calc') {
    applyFlowStep();
    try { syncTriInputs(S.cur); } catch (e) { /* the page stays drawn */ }
  }
}

function bindFigures() {
  try {
    if (hasAction('bindFig')) globalThis.bindFig();
  } catch (e) { /* a figure without interaction is still a figure */ }
}

function crashScreen(err) {
  try {
    const app = $('#app');
    const p = pageOf(S.cur);
    app.innerHTML = '<div class="sect"><div class="alert"><b>这个页面打不开了</b>「' + esc(p ? p.name : '首页') + '」渲染出错：'
      + esc(err && err.message !== undefined ? err.message : String(err)) + '<br>请截图发给客服；先回首页用别的构件，别的模块不受影响。</div>'
      + '<button type="button" class="save-btn" data-view="home">回到首页</button></div>';
  } catch (e) { /* nothing more to show */ }
}

function draw() {
  try {
    drawInto();
  } catch (e) {
    crashScreen(e);
    return;
  }
  bindFigures();
}

function redraw() {
  const y = window.scrollY;
  try {
    $('#app').innerHTML = page(S.cur);
    applyFlowStep();
  } catch (e) {
    crashScreen(e);
    return;
  }
  try { syncTriInputs(S.cur); } catch (e) { /* the page stays drawn */ }
  window.scrollTo(0, y);
  bindFigures();
}

function refresh() {
  if (S.view !== 'calc') return;
  if (!$('#pout')) {
    redraw();
    return;
  }
  let out;
  try {
    out = calcOutput(S.cur, true);
    FLOW_RESULT_VALID = !out.err;
    $('#plive').innerHTML = liveHTML(S.cur, out);
    $('#pfig').innerHTML = figuresHTML(S.cur, out);
    $('#pout').innerHTML = resultsHTML(S.cur, out);
    applyFlowStep();
  } catch (e) {
    crashScreen(e);
    return;
  }
  try { syncTriInputs(S.cur, out); } catch (e) { /* the page stays drawn */ }
  bindFigures();
}

function renderSoon(mode) {
  RF_MODE = mode;
  if (RF_T) return;
  const run = () => {
    RF_T = 0;
    if (RF_MODE === 1) redraw();
    else refresh();
  };
  RF_T = (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : setTimeout(run, 60)) || 1;
}
function refreshSoon() { renderSoon(0); }
function redrawSoon() { renderSoon(1); }

function elApply(k) {
  S.rot.el = elClamp(el0(k));
}

function go(view, k) {
  if (view === 'calc' && S.view !== 'calc') CALC_RETURN = S.view === 'log' || S.view === 'tpl' ? S.view : 'home';
  S.view = view;
  S.cur = k === undefined ? null : k;
  FLOW_STEP = 0;
  if (k !== undefined) elApply(k);
  draw();
  window.scrollTo(0, 0);
  if (view === 'calc' && k !== undefined) saveSoon();
}

function goBack() {
  if (S.view === 'calc' && FLOW_STEP > 0) moveFlow(-1);
  else if (S.view === 'calc') go(CALC_RETURN);
  else go('home');
}

function syncSystemBars() {
  const app = globalThis.OVApp;
  if (!app || typeof app.systemBars !== 'function') return;
  const cs = getComputedStyle(document.documentElement);
  const bar = cs.getPropertyValue('--bar-a').trim();
  const ground = cs.getPropertyValue('--ground').trim();
  if (!/^#[0-9a-fA-F]{6}$/.test(bar) || !/^#[0-9a-fA-F]{6}$/.test(ground)) return;
  const ch = (i) => parseInt(ground.slice(i, i + 2), 16) / 255;
  const light = 0.2126 * ch(1) + 0.7152 * ch(3) + 0.0722 * ch(5) > 0.5;
  const key = bar + ground + light;
  if (key === SYS_BARS) return;
  SYS_BARS = key;
  try { app.systemBars(bar, ground, light); } catch (e) { /* the host keeps its colours */ }
}

function updateProjectSummary() {
  const small = $('#pin .project-meta summary small');
  if (small) small.textContent = projectSummaryText();
}

/* ---------- host detection ---------- */

function isDesktopHost() {
  try {
    if (globalThis.OVDesktop) return true;
  } catch (e) { /* counts as absent */ }
  try {
    return location.protocol === 'ovsm:' && location.host === 'app';
  } catch (e) {
    return false;
  }
}

function applyShell() {
  if (isDesktopHost()) document.documentElement.setAttribute('data-shell', 'desktop');
}
applyShell();

function isDesktopShell() {
  return document.documentElement.getAttribute('data-shell') === 'desktop';
}

function waitDesktopBridge(limit = 1500) {
  if (globalThis.OVDesktop) return Promise.resolve(true);
  if (!isDesktopHost()) return Promise.resolve(false);
  return new Promise((resolve) => {
    const start = Date.now();
    const poll = () => {
      if (globalThis.OVDesktop) resolve(true);
      else if (Date.now() - start >= limit) resolve(!!globalThis.OVDesktop);
      else setTimeout(poll, 40);
    };
    setTimeout(poll, 40);
  });
}

// The bridge may appear after start-up; the shell marker set then still
// needs its rail, or the page would be left without a menu. Once shown, a
// forced close is final.
let RAIL_SHOWN = false;
function ensureRail() {
  if (RAIL_SHOWN || !isDesktopShell() || !NAV || $('.navdrawer')) return;
  RAIL_SHOWN = true;
  NAV.open();
  NAV.asSidebar();
}

// The bridge module runs after the document is parsed, before DOMContentLoaded;
// a page drawn earlier (a cached engine is quick) must look again then.
function documentParsed() {
  if (document.readyState !== 'loading') return Promise.resolve();
  return new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve, { once: true }));
}

async function platformInit() {
  applyShell();
  await documentParsed();
  await waitDesktopBridge();
  const was = isDesktopShell();
  applyShell();
  ensureRail();
  // The title bar reads differently in the shell.
  if (!was && isDesktopShell() && ENGINE_OK) draw();
}

/* ---------- file names ---------- */

const NAME_BYTES_MAX = 180;
const EXT_RESERVE = 16;
function utf8Length(s) {
  let n = 0;
  for (const ch of s) {
    const c = ch.codePointAt(0);
    n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return n;
}

// Cut at whole characters (never inside a surrogate pair) so that the name
// and its extension stay within what the desktop save command accepts.
function safeName(name, ext) {
  let base = String(name === undefined || name === null ? '' : name)
    .replace(/[\\/:*?"<>|\r\n\t]+/g, '_').replace(/\s+/g, '_');
  let tail = ext === undefined || ext === null ? '' : String(ext);
  if (!tail) {
    const m = /\.[A-Za-z0-9]{1,8}$/.exec(base);
    if (m) {
      tail = m[0];
      base = base.slice(0, -tail.length);
    }
  }
  const budget = NAME_BYTES_MAX - (tail ? utf8Length(tail) : EXT_RESERVE);
  const chars = Array.from(base).slice(0, 60);
  while (chars.length && utf8Length(chars.join('')) > budget) chars.pop();
  return chars.join('') + tail;
}

function stamp() {
  return recordTime(new Date()).slice(5);
}

/* ---------- events ---------- */

function closestAttr(target, sel) {
  return target && target.closest ? target.closest(sel) : null;
}

function tickRow(el) {
  const k = S.cur;
  if (!k) return;
  const on = el.classList.toggle('done');
  const key = doneKey(k, el.getAttribute('data-done'));
  if (on) S.done[key] = 1;
  else delete S.done[key];
  if (Object.keys(S.done).length > 600) {
    S.done = {};
    for (const row of document.querySelectorAll('#pout [data-done].done')) S.done[doneKey(k, row.getAttribute('data-done'))] = 1;
  }
  saveSoon();
}

const CLICK_RULES = [
  ['[data-flow]', (el) => moveFlow(el.getAttribute('data-flow') === 'back' ? -1 : 1)],
  ['#navbtn', () => { if (NAV) NAV.open(); }],
  ['[data-extdxf-open]', (el, ev) => { ev.preventDefault(); const f = $('#extdxf'); if (f) f.click(); }],
  ['[data-view]', (el, ev) => { ev.preventDefault(); go(el.getAttribute('data-view')); }],
  ['[data-updskip]', () => {
    try { localStorage.setItem('sm_upd_skip', String(globalThis.UPD_OFFER || '')); } catch (e) { /* ignored */ }
    draw();
  }],
  ['[data-noticeok]', () => ovClose()],
  ['[data-notices]', () => { if (hasAction('noticeOpen')) globalThis.noticeOpen(); }],
  ['[data-go]', (el) => go('calc', el.getAttribute('data-go'))],
  ['#roll', () => { if (hasAction('animate')) globalThis.animate(S.cur, (S.tau[S.cur] || 0) <= 0.5 ? 1 : 0); }],
  ['#resetv', () => { S.rot.yaw = -0.62; S.rot.el = elClamp(el0(S.cur)); save(); redraw(); }],
  ['#zoomb', () => { if (hasAction('zoom')) globalThis.zoom($('#sheet')); }],
  ['#zoomb2', () => { if (hasAction('zoom')) globalThis.zoom($('#sheet2')); }],
  ['#savebtn', () => { if (hasAction('addLog')) globalThis.addLog(); }],
  ['#nestbtn', () => { if (isAutoManufacturing() && hasAction('openNestingSheet')) globalThis.openNestingSheet(); }],
  ['#workgroupbtn', () => { if (hasAction('openAddToWorkgroupSheet')) globalThis.openAddToWorkgroupSheet(); }],
  ['#dxfbtn', () => { if (exportSupported('component-dxf') && hasAction('openDxfSheet')) globalThis.openDxfSheet(); }],
  ['#pdfbtn', () => { if (hasAction('openPdfSheet')) globalThis.openPdfSheet(); }],
  ['#tplbtn', () => { if (hasAction('tplSave')) globalThis.tplSave(); }],
  ['[data-tplopen]', (el) => { if (hasAction('tplOpen')) globalThis.tplOpen(el.getAttribute('data-tplopen')); }],
  ['[data-tpldel]', (el) => { if (hasAction('tplDelete')) globalThis.tplDelete(el.getAttribute('data-tpldel')); }],
  ['[data-open]', (el) => { if (hasAction('openLog')) globalThis.openLog(el.getAttribute('data-open')); }],
  ['[data-del]', (el) => { if (hasAction('delLog')) globalThis.delLog(el.getAttribute('data-del')); }],
  ['[data-done]', (el) => tickRow(el)],
];

function onClick(ev) {
  if (!ENGINE_OK) return;
  for (const [sel, act] of CLICK_RULES) {
    const el = closestAttr(ev.target, sel);
    if (el) {
      act(el, ev);
      return;
    }
  }
}

function onFieldInput(input) {
  const id = input.getAttribute('data-f');
  if (input.validity && input.validity.badInput) toastThrottled('这个数填得不对，请只输入数字；修正前不会生成交付结果', 1);
  S.vals[id] = input.value;
  if (S.cur === 'v7') triLinkField(id);
  saveSoon();
  markFieldValidity(input);
  if (input.hasAttribute('data-re')) redrawSoon();
  else refreshSoon();
}

function onInput(ev) {
  if (!ENGINE_OK) return;
  const t = ev.target;
  if (!t || !t.hasAttribute) return;
  if (t.hasAttribute('data-list-search')) {
    const q = t.value.trim().toLowerCase();
    for (const row of document.querySelectorAll('#app .rec[data-search]')) {
      row.hidden = q !== '' && !row.getAttribute('data-search').includes(q);
    }
  } else if (t.hasAttribute('data-mode-select')) {
    S.vals[S.cur + '_mode'] = t.value;
    save();
    redraw();
  } else if (t.hasAttribute('data-project-name')) {
    S.projectName = t.value;
    updateProjectSummary();
    saveSoon();
  } else if (t.hasAttribute('data-project-material')) {
    S.material = t.value;
    S.machine = S.material && S.machine ? Object.assign({}, S.machine, { material: S.material }) : S.machine;
    const live = globalThis.NEST_SESSION;
    if (live && live.layout) live.layout.machine = S.machine ? JSON.parse(JSON.stringify(S.machine)) : null;
    updateProjectSummary();
    saveSoon();
  } else if (t.hasAttribute('data-note')) {
    const rec = S.log.find((r) => r && r.id === t.getAttribute('data-note'));
    if (rec) rec.note = t.value;
    const row = t.closest('.rec');
    if (row) row.setAttribute('data-search', (row.getAttribute('data-search') || '') + ' ' + t.value.toLowerCase());
    saveSoon();
  } else if (t.hasAttribute('data-tplnm')) {
    const tpl = S.tpl.find((r) => r && r.id === t.getAttribute('data-tplnm'));
    if (tpl) tpl.name = t.value;
    saveSoon();
  } else if (t.hasAttribute('data-f')) {
    onFieldInput(t);
  }
}

function onExtDxfChange(ev) {
  const input = ev.target;
  if (!input || input.id !== 'extdxf') return;
  const file = input.files && input.files[0];
  input.value = '';
  if (file && hasAction('openExternalDxfFile')) globalThis.openExternalDxfFile(file);
}

function systemTheme() {
  return window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

function switchUnit() {
  const unit = S.unit;
  const vals = S.vals;
  const next = (unit + 1) % UNITS.length;
  try {
    convertUnit(next);
  } catch (e) {
    S.unit = unit;
    S.vals = vals;
    toast(e.message, 1);
    return;
  }
  if (!save()) {
    S.unit = unit;
    S.vals = vals;
    toast('单位没有切换：本机存储空间不足', 1);
    return;
  }
  draw();
  toast('单位已切到 ' + U() + '，长度数值已同步换算，构件实际尺寸保持不变。');
}

const BAR_ACTIONS = {
  back: () => goBack(),
  big: () => { S.big = S.big ? 0 : 1; save(); draw(); },
  theme: () => { S.theme = (S.theme || systemTheme()) === 'dark' ? 'light' : 'dark'; save(); draw(); },
  unitb: () => switchUnit(),
};

function installHandlers() {
  document.addEventListener('click', onClick);
  const app = $('#app');
  if (app) app.addEventListener('input', onInput);
  document.addEventListener('change', onExtDxfChange);
  for (const id of Object.keys(BAR_ACTIONS)) {
    const b = document.getElementById(id);
    if (b) b.addEventListener('click', () => { if (ENGINE_OK) BAR_ACTIONS[id](); });
  }
}

/* ---------- start-up ---------- */

window.addEventListener('storage', onStorage);

const NAV = globalThis.OVNavShell ? OVNavShell.create({
  model: () => ({
    mark: pageArt().BRAND.mark, view: S.view, mode: S.manufacturingMode, unit: U().toUpperCase(),
    modeName: workModeName(), modeHint: workModeHint(), version: APP_VERSION,
    status: S.member && S.member.phone ? '查看账号状态' : '登录 / 注册',
    statusLabel: S.member && S.member.phone ? '查看账号状态' : '登录 / 注册',
  }),
  beforeOpen: toastRemove,
  isDesktop: isDesktopShell,
  onView: (v) => go(v),
  onMode: (m) => setManufacturingMode(m),
  onNotices: () => { if (hasAction('noticeOpen')) globalThis.noticeOpen(); },
  onAccount: () => { if (hasAction('openAccountPanel')) globalThis.openAccountPanel(); },
  escape: esc,
}) : null;

document.addEventListener('keydown', onPageKey);
platformInit();
installHandlers();
// The rail needs no engine, so it is there from the first paint.
ensureRail();

function linkParameters() {
  try {
    const q = new URLSearchParams(location.search);
    const k = q.get('screen');
    const p = k !== null && PAGES.has(k) ? PAGES.get(k) : null;
    if (!p || !p.ready) return;
    S.view = 'calc';
    S.cur = k;
    elApply(k);
    if (q.get('solid') === '1' && p.solid) S.tau[k] = 1;
  } catch (e) { /* an unusable link leaves the catalogue */ }
}

function engineFailed(err) {
  document.documentElement.dataset.engine = 'failed';
  const app = $('#app');
  if (app) {
    app.innerHTML = '<div class="sect"><div class="alert"><b>计算引擎没有加载</b>请关闭后重新打开；仍然不行请截图发给客服。'
      + '<br><small>' + esc(err && err.message !== undefined ? err.message : String(err)) + '</small></div></div>';
  }
}

// Instantiating WebAssembly is asynchronous, so the first view waits for it.
Engine.ready.then(() => {
  loadCatalogue();
  ENGINE_OK = true;
  document.documentElement.dataset.engine = 'ready';
  linkParameters();
  window.__back = pageBack;
  draw();
  if ($('#app') && $('.bar')) setTimeout(() => { try { modePromptMaybe(); } catch (e) { /* offered next time */ } }, 0);
}).catch(engineFailed);
