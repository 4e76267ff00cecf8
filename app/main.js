// Main page logic: views and the render loop, events and start-up. Plain page-level functions over the shared state `S`
// (main-state.js); geometry comes from the engine through `Engine.call`.
// The page's one composition root: importing a page module starts nothing; startPage (at the end) hands each part
// what it needs and starts listeners, timers and the engine.
// Every page module, in the order the page has always loaded them.
import './platform/compat.js';
import './platform/engine-client.js';
import './manufacturing/postprocessors.js';
import './manufacturing/machine-config.js';
import './platform/kernel.js';
import './documents/export-formats.js';
import './platform/file-delivery.js';
import './platform/manufacturing-store.js';
import './calculator/page-art.js';
import './platform/app-store.js';
import './calculator/nav-shell.js';
import './calculator/component-flow-view.js';
import './calculator/panel-host.js';
import './calculator/main-state.js';
import './calculator/main-feedback.js';
import './calculator/main-component.js';
import './manufacturing/geometry-core.js';
import './manufacturing/sheet-geometry.js';
import './figures/drawing-adapter.js';
import './manufacturing/manual-workflow.js';
import './documents/work-order.js';
import './manufacturing/sheet-manufacturing.js';
import './manufacturing/nesting-session.js';
import './manufacturing/nesting-model.js';
import './manufacturing/manufacturing-machine.js';
import './manufacturing/workflows.js';
import './manufacturing/nesting-simulate.js';
import './documents/work-order-panel.js';
import './lists/list-entries.js';
import './lists/records-list.js';
import './lists/templates-list.js';
import './calculator/home-view.js';
import './documents/export-panel.js';
import './figures/figure-interaction.js';
import './figures/figure-viewer.js';
import './figures/figure-page.js';
import { ACTION } from './calculator/actions.js';
import { OVComponentFlowView } from './calculator/component-flow-view.js';
import { catalogueHTML, home, pageArt } from './calculator/home-view.js';
import { FLOW_RESULT_VALID, calcOutput, convertUnit, doneKey, exportSupported, figuresHTML, hasAction, liveHTML, loadCatalogue, markFieldValidity, markResultValid, offerActions, offerExportFormats, page, projectSummaryText, resultsHTML, runAction, syncTriInputs, triLinkField, useCatalogue } from './calculator/main-component.js';
import { markRunRefusal, showFigures } from './figures/figure-hold.js';
import { modePromptMaybe, onPageKey, ovClose, pageBack, registerLayer, toast, toastRemove, toastThrottled, toastWithdraw } from './calculator/main-feedback.js';
import {
  $, APP_VERSION, PAGES, ROT0, S, U, UNITS, el0, elClamp, esc, installRenderLoop, isAutoManufacturing, liveNestingSession, markDone, onStorage,
  pageOf, replaceDone, save, saveSoon, setFieldText, setManufacturingMode, setProjectMaterial, setProjectName, setRoll, setTheme,
  setUnitValues, setViewAngles, showView, toggleBigText, useMachineConfig, workModeHint, workModeName, workModeShort,
} from './calculator/main-state.js';
import { OVNavShell } from './calculator/nav-shell.js';
import { OVExportFormats } from './documents/export-formats.js';
import { SheetMachineConfig } from './manufacturing/machine-config.js';
import { openDxfSheet } from './documents/export-panel.js';
import { openPdfSheet } from './documents/work-order-panel.js';
import { animate, bindFig, zoom } from './figures/figure-page.js';
import { filterListRows } from './lists/list-entries.js';
import { addLog, delLog, homeRecordsHTML, logPage, openLog } from './lists/records-list.js';
import { homeTemplatesHTML, tplDelete, tplOpen, tplPage, tplSave } from './lists/templates-list.js';
import { Engine } from './platform/engine-client.js';
import { applyShell, isDesktopShell, waitDesktopBridge } from './platform/host.js';
import { installLayoutReader } from './manufacturing/sheet-manufacturing.js';
import { attachMachinePaths } from './manufacturing/manufacturing-machine.js';
import { attachWorkflows } from './manufacturing/workflows.js';
import { startNesting } from './workspace/nesting-ui.js';
import { startAccount } from './account/account-start.js';
import { BUILT_CATALOGUE } from './engine/catalogue.js';


/* ---------- views ---------- */

let ENGINE_OK = false;
export let FLOW_STEP = 0;
let CALC_RETURN = 'home';
let RF_T = 0;
let RF_MODE = 0;
// The field typed into last: it carries a refusal of the run it caused.
let LAST_FIELD = null;
let SYS_BARS = '';
// The title's and view's markup the last draw set: the engine's first draw is
// left out when it would set the same as the draw before the engine.
let LAST_DRAWN = null;
// What was tapped on the page before the engine was ready: it acts when it is.
let HELD_CLICK = null;
let MODE_PROMPTED = false;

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

function viewHTML(view) {
  if (view === 'calc') return page(S.cur);
  if (view === 'log' && hasAction(ACTION.LOG_PAGE)) return logPage();
  if (view === 'tpl' && hasAction(ACTION.TPL_PAGE)) return tplPage();
  return hasAction(ACTION.HOME) ? home() : catalogueHTML();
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

// The title's and the view's markup as a draw would set them now.
function drawnMarkup() {
  return { title: titleHTML(), view: viewHTML(S.view) };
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
  const markup = drawnMarkup();
  if (title) title.innerHTML = markup.title;
  if (app) app.innerHTML = markup.view;
  LAST_DRAWN = markup.title + '\u0000' + markup.view;
  if (S.view === 'calc') {
    applyFlowStep();
    try { syncTriInputs(S.cur); } catch (e) { /* the page stays drawn */ }
  }
}

function bindFigures() {
  try {
    if (hasAction(ACTION.BIND_FIG)) bindFig();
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

export function refresh() {
  if (S.view !== 'calc') return;
  if (!$('#pout')) {
    redraw();
    return;
  }
  let out;
  try {
    out = calcOutput(S.cur, true);
    markResultValid(!out.err);
    $('#plive').innerHTML = liveHTML(S.cur, out);
    showFigures($('#pfig'), figuresHTML(S.cur, out), out.err);
    markRunRefusal(LAST_FIELD, !!out.err);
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
  setViewAngles(S.rot.yaw, elClamp(el0(k)));
}

function go(view, k) {
  if (view === 'calc' && S.view !== 'calc') CALC_RETURN = S.view === 'log' || S.view === 'tpl' ? S.view : 'home';
  showView(view, k);
  FLOW_STEP = 0;
  if (k !== undefined) elApply(k);
  draw();
  // The desktop layout scrolls its main column, not the window.
  window.scrollTo(0, 0);
  $('#app').scrollTop = 0;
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
  if (!was && isDesktopShell() && (ENGINE_OK || LAST_DRAWN !== null)) draw();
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
  markDone(key, on);
  if (Object.keys(S.done).length > 600) {
    replaceDone([...document.querySelectorAll('#pout [data-done].done')].map((row) => doneKey(k, row.getAttribute('data-done'))));
  }
  saveSoon();
}

const CLICK_RULES = [
  ['[data-flow]', (el) => moveFlow(el.getAttribute('data-flow') === 'back' ? -1 : 1)],
  ['#navbtn', () => { if (NAV) NAV.open(); }],
  ['[data-extdxf-open]', (el, ev) => { ev.preventDefault(); const f = $('#extdxf'); if (f) f.click(); }],
  ['[data-view]', (el, ev) => { ev.preventDefault(); go(el.getAttribute('data-view')); }],
  ['[data-updskip]', () => {
    if (hasAction(ACTION.UPD_SKIP)) runAction(ACTION.UPD_SKIP);
    draw();
  }],
  ['[data-noticeok]', () => ovClose()],
  ['[data-notices]', () => { if (hasAction(ACTION.NOTICE_OPEN)) runAction(ACTION.NOTICE_OPEN); }],
  ['[data-go]', (el) => go('calc', el.getAttribute('data-go'))],
  ['#roll', () => { if (hasAction(ACTION.ANIMATE)) animate(S.cur, (S.tau[S.cur] || 0) <= 0.5 ? 1 : 0); }],
  ['#resetv', () => { setViewAngles(ROT0.yaw, elClamp(el0(S.cur))); save(); redraw(); }],
  ['#zoomb', () => { if (hasAction(ACTION.ZOOM)) zoom($('#sheet')); }],
  ['#zoomb2', () => { if (hasAction(ACTION.ZOOM)) zoom($('#sheet2')); }],
  ['#savebtn', () => { if (hasAction(ACTION.ADD_LOG)) addLog(); }],
  ['#nestbtn', () => { if (isAutoManufacturing() && hasAction(ACTION.OPEN_NESTING_SHEET)) runAction(ACTION.OPEN_NESTING_SHEET); }],
  ['#workgroupbtn', () => { if (hasAction(ACTION.OPEN_ADD_TO_WORKGROUP)) runAction(ACTION.OPEN_ADD_TO_WORKGROUP); }],
  ['#dxfbtn', () => { if (exportSupported('component-dxf') && hasAction(ACTION.OPEN_DXF_SHEET)) openDxfSheet(); }],
  ['#pdfbtn', () => { if (hasAction(ACTION.OPEN_PDF_SHEET)) openPdfSheet(); }],
  ['#tplbtn', () => { if (hasAction(ACTION.TPL_SAVE)) tplSave(); }],
  ['[data-tplopen]', (el) => { if (hasAction(ACTION.TPL_OPEN)) tplOpen(el.getAttribute('data-tplopen')); }],
  ['[data-tpldel]', (el) => { if (hasAction(ACTION.TPL_DELETE)) tplDelete(el.getAttribute('data-tpldel')); }],
  ['[data-open]', (el) => { if (hasAction(ACTION.OPEN_LOG)) openLog(el.getAttribute('data-open')); }],
  ['[data-del]', (el) => { if (hasAction(ACTION.DEL_LOG)) delLog(el.getAttribute('data-del')); }],
  ['[data-done]', (el) => tickRow(el)],
];

function onClick(ev) {
  if (!ENGINE_OK) {
    HELD_CLICK = ev.target;
    return;
  }
  for (const [sel, act] of CLICK_RULES) {
    const el = closestAttr(ev.target, sel);
    if (el) {
      act(el, ev);
      return;
    }
  }
}

// Only while what was tapped is still on the page: a draw since replaced it.
function actOnHeldClick() {
  const target = HELD_CLICK;
  HELD_CLICK = null;
  if (target && target.isConnected) onClick({ target, preventDefault() {} });
}

const DIGITS_ONLY = '这个数填得不对，请只输入数字；修正前不会生成交付结果';

function onFieldInput(input) {
  const id = input.getAttribute('data-f');
  if (input.validity && input.validity.badInput) toastThrottled(DIGITS_ONLY, 1);
  else toastWithdraw(DIGITS_ONLY);
  setFieldText(id, input.value);
  LAST_FIELD = input;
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
    filterListRows(t, t.value);
  } else if (t.hasAttribute('data-mode-select')) {
    setFieldText(S.cur + '_mode', t.value);
    save();
    redraw();
  } else if (t.hasAttribute('data-project-name')) {
    setProjectName(t.value);
    updateProjectSummary();
    saveSoon();
  } else if (t.hasAttribute('data-project-material')) {
    setProjectMaterial(t.value);
    const live = liveNestingSession();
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
  if (!file) return;
  if (hasAction(ACTION.OPEN_EXTERNAL_DXF)) runAction(ACTION.OPEN_EXTERNAL_DXF, file);
  else toast('外文件转入失败：排版模块没有加载', 1);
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
    setUnitValues(unit, vals);
    toast(e.message, 1);
    return;
  }
  if (!save()) {
    setUnitValues(unit, vals);
    toast('单位没有切换：本机存储空间不足', 1);
    return;
  }
  draw();
  toast('单位已切到 ' + U() + '，长度数值已同步换算，构件实际尺寸保持不变。');
}

const BAR_ACTIONS = {
  back: () => goBack(),
  big: () => { toggleBigText(); save(); draw(); },
  theme: () => { setTheme((S.theme || systemTheme()) === 'dark' ? 'light' : 'dark'); save(); draw(); },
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

let NAV = null;

function createNav() {
  return OVNavShell.create({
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
  onNotices: () => { if (hasAction(ACTION.NOTICE_OPEN)) runAction(ACTION.NOTICE_OPEN); },
  onAccount: () => { if (hasAction(ACTION.OPEN_ACCOUNT_PANEL)) runAction(ACTION.OPEN_ACCOUNT_PANEL); },
  escape: esc,
  });
}

function linkParameters() {
  try {
    const q = new URLSearchParams(location.search);
    const k = q.get('screen');
    const p = k !== null && PAGES.has(k) ? PAGES.get(k) : null;
    if (!p || !p.ready) return;
    showView('calc', k);
    elApply(k);
    if (q.get('solid') === '1' && p.solid) setRoll(k, 1);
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

// The catalogue needs no engine: drawn at once from the engine's catalogue as
// built, it shows while the engine compiles, and what is tapped on it acts
// once the engine is ready. A view that needs the engine (a link to a
// component) waits for it.
function drawBeforeEngine() {
  if (S.view !== 'home' || linkedScreen() !== null) return;
  useCatalogue(BUILT_CATALOGUE);
  draw();
  promptMode();
}

function linkedScreen() {
  try {
    return new URLSearchParams(location.search).get('screen');
  } catch (e) {
    return null;
  }
}

// In the task of the draw before it, so that the question comes in the same
// frame as the view: a later one changed the screen after the catalogue was shown.
function promptMode() {
  if (MODE_PROMPTED || !$('#app') || !$('.bar')) return;
  MODE_PROMPTED = true;
  try { modePromptMaybe(); } catch (e) { /* offered next time */ }
}

// Instantiating WebAssembly is asynchronous: views that need the engine wait for it.
function firstDraw() {
  Engine.ready.then(() => {
    loadCatalogue();
    ENGINE_OK = true;
    document.documentElement.dataset.engine = 'ready';
    linkParameters();
    window.__back = pageBack;
    const drawn = drawnMarkup();
    if (LAST_DRAWN !== drawn.title + '\u0000' + drawn.view) draw();
    actOnHeldClick();
    promptMode();
  }).catch(engineFailed);
}

// The modules above the calculator offer their actions; the views below ask for them.
function wireParts() {
  attachMachinePaths();
  attachWorkflows();
  useMachineConfig(SheetMachineConfig);
  installLayoutReader();
  installRenderLoop({ draw, redraw, go, goBack, ready: () => ENGINE_OK });
  offerExportFormats(OVExportFormats);
  offerActions({
    [ACTION.HOME]: home, [ACTION.LOG_PAGE]: logPage, [ACTION.TPL_PAGE]: tplPage, [ACTION.ADD_LOG]: addLog,
    [ACTION.OPEN_LOG]: openLog, [ACTION.DEL_LOG]: delLog, [ACTION.TPL_SAVE]: tplSave, [ACTION.TPL_OPEN]: tplOpen,
    [ACTION.TPL_DELETE]: tplDelete, [ACTION.HOME_TEMPLATES]: homeTemplatesHTML, [ACTION.HOME_RECORDS]: homeRecordsHTML,
    [ACTION.BIND_FIG]: bindFig, [ACTION.ANIMATE]: animate, [ACTION.ZOOM]: zoom,
    [ACTION.OPEN_DXF_SHEET]: openDxfSheet, [ACTION.OPEN_PDF_SHEET]: openPdfSheet,
  });
}

function startPage() {
  wireParts();
  applyShell();
  window.addEventListener('storage', onStorage);
  NAV = createNav();
  registerLayer('navigation', () => !!NAV.element(), () => NAV.close());
  document.addEventListener('keydown', onPageKey);
  platformInit();
  installHandlers();
  // The rail needs no engine, so it is there from the first paint.
  ensureRail();
  firstDraw();
  // The parts that once were modules of their own still start on their own: one that fails leaves the others,
  // and its error is reported as an uncaught one.
  startPart(startNesting);
  startPart(startAccount);
  drawBeforeEngine();
}

function startPart(start) {
  try {
    start();
  } catch (e) {
    setTimeout(() => { throw e; }, 0);
  }
}

startPage();
