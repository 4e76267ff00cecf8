// The nesting panel: the live session, its opening (draft restore, the
// current component), stages, fields, tray, the in-panel confirmation and
// the wiring of view, gestures, actions and long work.
import {
  componentPieces, componentLabel, componentSnapshot, componentTag, PANEL_WORDING,
} from './nesting-pieces.js';
import {
  createSettings, machineStageMarkup, processStageMarkup, cornerLabel, defaultCorner, plainCopy, withOwnCommands,
} from './nesting-settings.js';
import {
  manufacturingStore, storageReady, createLibrary, templatesMarkup, renderTemplates, errorText, openAddToWorkgroupSheet,
  takeSetAside, setAsideText,
} from './nesting-workgroups.js';
import { OVNestingView, exceedsSheet } from './nesting-view.js';
import { OVNestingGestures } from './nesting-gestures.js';
import { createActions } from './nesting-actions.js';
import { createLongWork, createChecker, WorkStopped } from './nesting-work.js';
import { OVNestingFullscreen } from './nesting-fullscreen.js';
import { createImportStage, openExternalDxfFile, withDraftPort } from './nesting-import.js';
import { OVNestingSimulate } from '../manufacturing/nesting-simulate.js';
import { S, draw, esc, save, useNestingSession } from '../calculator/main-state.js';
import { EX_OV, ovOpen, registerLayer, toast } from '../calculator/main-feedback.js';
import { offerActions } from '../calculator/main-component.js';
import { ACTION } from '../calculator/actions.js';
import { OVNestingModel } from '../manufacturing/nesting-model.js';
import { OVNestingSession } from '../manufacturing/nesting-session.js';
import { SheetMachineConfig } from '../manufacturing/machine-config.js';
import { SheetManufacturing } from '../manufacturing/sheet-manufacturing.js';
import { OVExportFormats } from '../documents/export-formats.js';

const STOCK = Object.freeze({ width: 1500, height: 3000 });
const PROJECT_MAX_BYTES = 64 * 1024 * 1024;
const CURRENT_TAG = 'current-project';
const EXTERNAL_TAG = 'external-import';
const PRESETS = [[1000, 2000], [1220, 2440], [1250, 2500], [1500, 3000], [1500, 6000], [2000, 4000], [1000, 6000]];

// [id, title, progress, next, back]
const STAGES = Object.freeze({
  main: ['② 摆放并核对', '步骤 2 / 3 · 摆放并核对', 'export', 'material'],
  material: ['① 材料与排列规矩', '步骤 1 / 3 · 材料尺寸', 'main', null],
  export: ['③ 选择交付文件', '步骤 3 / 3 · 选择交付文件', null, 'main'],
  machine: ['④ 选择设备与材料', '步骤 4 / 5 · 选择设备与材料', 'process', 'export'],
  process: ['⑤ 核对切割参数', '步骤 5 / 5 · 核对切割参数', null, 'machine'],
  tools: ['', '进阶工具 · 按需使用', null, 'main'],
  import: ['', '导入图形或工程 · 按需使用', null, 'tools'],
});
const NEXT_NAMES = { main: '摆放并核对', export: '选择交付文件', process: '核对切割参数' };
const TALL_PREVIEW = new Set(['main', 'process', 'tools', 'import']);

export let NEST_SESSION = null;

/* ---------- the in-panel confirmation ---------- */

let ASK = null;

export function nestAsk(message, options) {
  const o = options || {};
  if (ASK) ASK.answer(false);
  return new Promise((resolve) => {
    const layer = document.createElement('div');
    layer.className = 'nestask';
    layer.innerHTML = '<div class="nestask-box" role="dialog" aria-modal="true"><p></p><div class="nest-row">'
      + '<button type="button" class="nest-primary" data-ask="ok"></button><button type="button" data-ask="cancel"></button></div></div>';
    layer.querySelector('p').textContent = String(message);
    layer.querySelector('[data-ask="ok"]').textContent = o.ok || '继续';
    layer.querySelector('[data-ask="cancel"]').textContent = o.cancel || '取消';
    const answer = (yes) => {
      if (ASK && ASK.layer === layer) ASK = null;
      layer.remove();
      resolve(yes);
    };
    layer.addEventListener('click', (ev) => {
      const b = ev.target.closest && ev.target.closest('[data-ask]');
      if (b) answer(b.getAttribute('data-ask') === 'ok');
    });
    ASK = { layer, answer };
    document.body.appendChild(layer);
    layer.querySelector('[data-ask="ok"]').focus();
  });
}

/* ---------- opening ---------- */

function newSession() {
  return {
    layout: new SheetManufacturing.NestingLayout(STOCK), history: [], sourceTags: new Set(), projectImported: false,
    restoreChecked: false, restored: false, autoRan: false, layer: 'material', groupId: '', approxIds: new Set(),
  };
}

function dropSession() {
  if (NEST_SESSION && NEST_SESSION.layout) NEST_SESSION.layout.free();
  NEST_SESSION = null;
}

const hasContent = (layout) => layout.parts.length + layout.tray.length > 0;

function offerStart(count, stock) {
  ovOpen('选择这次排版怎么开始', '<p class="exnote">检测到上次排版：' + count + ' 件'
    + (stock && stock.width > 0 && stock.height > 0 ? ' · 板材 ' + stock.width + ' × ' + stock.height + ' mm' : '')
    + '。请选择是否继续，避免把当前构件误加到旧工程。</p>'
    + '<div class="nest-choice"><button type="button" class="vbtn big" data-start="continue">继续上次排版</button>'
    + '<button type="button" class="vbtn big ghost" data-start="new">新建排版，只用当前参数</button></div>');
  const panel = EX_OV;
  panel.addEventListener('click', (ev) => {
    const b = ev.target.closest && ev.target.closest('[data-start]');
    if (!b) return;
    const choice = b.getAttribute('data-start');
    if (choice === 'new') dropSession();
    openNestingSheet(choice);
  });
}

// Damaged stored records were moved aside when storage loaded; say so once.
function reportSetAside() {
  const aside = takeSetAside();
  if (!aside.length) return;
  toast(aside.map((a) => setAsideText(a.kind) + a.message).join('；'), 1);
}

export async function openNestingSheet(intent, external) {
  for (const el of document.querySelectorAll('.nestfs')) el.remove();
  if (!globalThis.OVStorage.manufacturingStatus().ready) {
    try {
      await storageReady();
    } catch (e) {
      toast('排版存储检查失败：' + errorText(e), 1);
      return;
    }
  }
  reportSetAside();
  try {
    manufacturingStore.readWorkgroups();
    let prepared = null;
    if (!external) prepared = componentPieces(PANEL_WORDING);
    if (!intent && !external) {
      const live = NEST_SESSION;
      if (live && hasContent(live.layout)) {
        offerStart(live.layout.parts.length + live.layout.tray.length, live.layout.stock);
        return;
      }
      if (!live) {
        const draft = manufacturingStore.readDraft(CURRENT_TAG);
        if (draft) {
          offerStart(draft.parts, draft.stock);
          return;
        }
      }
    }
    if (external || !NEST_SESSION) {
      dropSession();
      NEST_SESSION = newSession();
      if (external) NEST_SESSION.external = true;
    }
    openPanel(NEST_SESSION, intent, external, prepared);
  } catch (e) {
    toast('排版失败：' + errorText(e), 1);
  }
}

function sessionActions(state, tag) {
  return OVNestingSession.create({
    layout: state.layout, session: state, sourceTag: tag, repository: manufacturingStore, model: OVNestingModel,
    onSaveError: (e) => toast('自动保存失败：' + (e && e.message ? e.message : '请释放本机存储空间，并导出排版工程备份'), 1),
    onSaveStatus: (s) => { if (state.onSaveStatus) state.onSaveStatus(s); },
  });
}

// Copies a stored draft into the live layout; no undo step.
function restoreDraft(state, draft) {
  const stored = SheetManufacturing.NestingLayout.deserialize(draft.data);
  try {
    state.layout.replaceContent(stored);
  } finally {
    stored.free();
  }
  state.sourceTags = new Set(draft.sourceTags || []);
  state.autoRan = draft.autoRan === true;
  state.restored = true;
}

function openPanel(state, intent, external, prepared) {
  const layout = state.layout;
  const tag = state.external ? EXTERNAL_TAG : CURRENT_TAG;
  if (!layout.machine && S.machine) {
    try {
      layout.machine = plainCopy(new SheetMachineConfig(S.machine));
    } catch (_) {
      // Settings the configuration refuses stay out of the layout; the device stage shows defaults.
    }
  }
  const session = sessionActions(state, tag);
  if (!state.restoreChecked) {
    state.restoreChecked = true;
    if (!state.external && intent !== 'new' && !hasContent(layout) && layout.componentInstances.length === 0) {
      try {
        const draft = session.readLast();
        if (draft) restoreDraft(state, draft);
      } catch (e) {
        state.restoreChecked = false;
        throw new Error('无法恢复排版自动保存，原始数据未覆盖：' + errorText(e));
      }
    }
  }
  const ws = buildPanel(state, session, tag);
  const addNow = !state.external && !state.restored && !state.projectImported && prepared
    && !state.sourceTags.has(componentTag(prepared.pieces));
  ws.switchNestLayer(state.autoRan && !addNow ? 'main' : 'material');
  if (addNow) ws.addOpening(prepared);
  if (external) ws.openExternal(external);
}

/* ---------- the panel ---------- */

// The trial run's paths without a worker: the export runs first so that its checks apply.
function trialPathsOnPage(layout, config) {
  OVExportFormats.generate('nesting-program', { api: SheetManufacturing, layout, config });
  return SheetManufacturing.machinePaths(layout, config).filter((p) => p.layer === 'CUT' && p.segments && p.segments.length > 0);
}

function stageMarkup() {
  const presetOptions = '<option value="">选择常用规格…</option>' + PRESETS.map(([w, h], i) => '<option value="' + i + '">'
    + w + ' × ' + h + ' mm</option>').join('');
  const num = (key, label, value, extra) => '<label class="fld"><span class="lb">' + label + '</span><input id="nest-' + key
    + '" type="number" inputmode="decimal" step="any" value="' + value + '"' + (extra || '') + '></label>';
  const formats = OVExportFormats.list('nesting', 'AUTO').map((f) => '<button type="button" data-nest="' + f.action + '"'
    + (f.action === 'dxf' ? ' class="nest-primary"' : '') + '>' + esc(f.label) + ' · ' + esc(f.hint) + '</button>').join('');
  return '<section data-stage="main" hidden>'
    + '<div class="nest-row"><button type="button" data-nest="fullscreen">全屏调整排版</button><button type="button" data-nest="undo">撤销上一步</button></div>'
    + '<div class="nest-row"><button type="button" data-nest="delete-selected">删除板上选中的下料片</button>'
    + '<button type="button" data-nest="delete-component" hidden>删除选中的整套构件</button></div>'
    + '<p class="exnote">已按材料规格自动排版。双击上方板材全屏调整；单指拖构件，重叠或出板会弹回。调整后自动保存。</p>'
    + '<div data-wg-library></div>'
    + '<details class="nest-block"><summary>切割顺序 · 框选共边</summary><p class="exnote">切割顺序按套分组：一套（或半套）切完再切下一套；套与套按先下后上、同排从左到右。每套先切中间（内部开线/孔），再切外边；中间段和外边段内部也按先下后上、从左到右。共边产生的分叉保持断开。此处编号 = 图上编号 = TXT 的 PATH 编号；每行的「提前 / 推后」可手动改顺序（随排版工程保存）。</p>'
    + '<label class="nest-switch"><input type="checkbox" id="nest-pick"> 框选共边（多选）</label>'
    + '<div class="nest-row"><button type="button" data-nest="share-edges" data-share-label>共边贴紧（0 件）</button><button type="button" data-nest="pick-clear">清空</button></div>'
    + '<p class="exnote">打开「框选共边」后在板上点选多个零件（拖动仍是移动），再点「共边贴紧」，把直边贴成一条线、一起切一刀。</p>'
    + '<ol class="nest-order-list" data-cut-order></ol></details>'
    + '<button type="button" class="nest-link" data-nest="layer-tools">更多工具<small>批量、剪切与导入工程</small></button></section>'
    + '<section data-stage="material" hidden>'
    + '<label class="fld"><span class="lb">常用板尺寸（点一下同时填宽和高，也可以直接改下面）</span><select id="nest-preset">' + presetOptions + '</select></label>'
    + num('width', '板宽', STOCK.width) + num('length', '板长', STOCK.height)
    + num('gap', '零件间距（mm）', 0, ' min="0"')
    + '<p class="exnote">样例之间留这么多（板边不留空，贴边排最省料；要留边就把样例往里拖）。0 表示允许紧贴，切割时应不小于割缝宽度。</p>'
    + '<label class="nest-switch"><input type="checkbox" id="nest-rotate" checked> 自动排版允许旋转 90°<small>旋转通常能排得更满；关闭则保持样例当前方向</small></label></section>'
    + '<section data-stage="export" hidden>' + formats
    + '<label class="nest-switch"><input type="checkbox" id="nest-commonEdge"> 共边切割<small>开启后 DXF 与设备文件同步使用共边路径。</small></label></section>'
    + '<section data-stage="machine" hidden>' + machineStageMarkup(esc, templatesMarkup()) + '</section>'
    + '<section data-stage="process" hidden>' + processStageMarkup(esc) + '</section>'
    + '<section data-stage="tools" hidden>'
    + '<details class="nest-block"><summary>批量制造</summary><p class="exnote">以选中的零件为原件复制；复制件随后与板上、待放组件一起重新排版，一次撤销可全部去掉，单次最多 100 件。</p>'
    + num('batchCount', '新增数量（不含原件）', 5, ' step="1"') + num('batchColumns', '每行列数（含原件）', 3, ' step="1"')
    + num('batchStepX', 'X 步距（mm）', 200) + num('batchStepY', 'Y 步距（mm）', 200)
    + '<button type="button" data-nest="batch">生成批量零件组</button></details>'
    + '<details class="nest-block" data-split-block><summary>几何剪切：按直线分成两组</summary><p class="exnote">输入板材坐标中的线上一点与方向角：0°水平、90°竖直。闭合轮廓补齐剪切边，保留孔洞；开线只分段。操作会改变下料形状，可撤销。预览中的虚线为剪切线。</p>'
    + num('splitX', '剪切线经过 X（mm）', 750) + num('splitY', '剪切线经过 Y（mm）', 1500) + num('splitAngle', '剪切线方向（°）', 90)
    + '<button type="button" data-nest="split">按直线剪开当前零件组</button></details>'
    + '<button type="button" class="nest-link" data-nest="layer-import">导入 DXF / 排版工程<small>追加图形或恢复保存的工程</small></button></section>'
    + '<section data-stage="import" hidden><p class="exnote" data-source-note></p>'
    + filePick('追加 DXF R12（毫米）', '选择 DXF 文件', 'accept=".dxf" data-dxf-file')
    + '<p class="exnote" data-import-progress hidden></p><div class="nest-block" data-import-review hidden></div>'
    + filePick('打开排版工程（替换当前排版，可撤销）', '选择工程文件', 'accept=".json,application/json" data-project-file')
    + '<button type="button" data-nest="add-current" data-add-current>加入当前完整构件 1 套</button></section>';
}

// A file field in the page's own words: the browser's button would read in
// the browser's language ("Choose File"), so the input stays in the label,
// focusable but unseen, and the label shows a button of ours.
function filePick(label, button, inputAttributes) {
  return '<label class="fld filepick"><span class="lb">' + label + '</span><input type="file" ' + inputAttributes + '>'
    + '<span class="filebtn" aria-hidden="true">' + button + '</span></label>';
}

function panelMarkup() {
  return '<div class="nest-ws"><p class="nest-alert" role="alert" data-nest-alert hidden></p><p class="nest-progress" role="status" data-nest-progress></p>'
    + '<div class="nest-busy" data-nest-busy hidden><span data-busy-text></span><button type="button" data-busy-stop>停止</button></div>'
    + '<p class="nest-summary" data-nest-summary hidden></p>'
    + '<p class="nest-save"><span data-save-line>排版尚未保存</span> <button type="button" data-save-retry hidden>重试自动保存</button></p>'
    + '<div class="nest-preview" data-nest-preview role="img" aria-label="排版预览，双击全屏，单指拖动构件" title="双击全屏；单指拖构件；重叠或出板会弹回"></div>'
    + '<details class="nest-tray" data-nest-tray hidden><summary data-tray-title></summary><ul data-tray-list></ul></details></div>'
    + '<div class="nest-stages">' + stageMarkup() + '</div>'
    + '<p class="nest-status" role="status" data-nest-status></p>'
    + '<div class="nest-nextbar" data-next-bar data-toast-clear><button type="button" class="nest-primary" data-next></button></div>';
}

const SAVE_TEXT = { saving: '正在自动保存…', saved: '排版已自动保存', failed: '自动保存失败，请重试或导出排版工程备份' };

function buildPanel(state, session, tag) {
  const layout = state.layout;
  ovOpen('制造排版 · 毫米 1:1', panelMarkup());
  const panel = EX_OV;
  panel.setAttribute('data-kind', 'nesting');
  const field = (key) => panel.querySelector('#nest-' + key);
  const picked = new Set();
  let selected = layout.parts[0] ? layout.parts[0].id : null;
  let lastTrayCount = layout.tray.length;
  const settings = createSettings({ field, Config: SheetMachineConfig });

  // header: Back before the title
  const head = panel.querySelector('.vph');
  const back = document.createElement('button');
  back.type = 'button';
  back.className = 'nest-back';
  back.textContent = '‹ 返回';
  head.insertBefore(back, head.firstChild);

  const alertLine = panel.querySelector('[data-nest-alert]');
  const statusLine = panel.querySelector('[data-nest-status]');
  // A report the page writes in the status line stays there while the
  // layout is the one it was written of: renders that follow (the checks
  // coming in, leaving the fullscreen editor) do not wipe it.
  let keptStatus = null;
  const setStatus = (markup) => {
    statusLine.innerHTML = markup;
    keptStatus = { view: layout.view(), markup };
  };
  const statusKept = () => keptStatus !== null && keptStatus.view === layout.view();
  function report(e) {
    setStatus(esc(errorText(e)));
    showAlert(errorText(e));
  }
  function showAlert(text) {
    alertLine.textContent = text;
    alertLine.hidden = false;
  }
  function clearAlert() {
    alertLine.hidden = true;
    alertLine.textContent = '';
  }

  function nestGap() {
    const text = field('gap').value;
    const n = Number(text);
    if (text.trim() === '' || !Number.isFinite(n) || n < 0) throw new Error('零件间距必须是大于或等于 0 的毫米数');
    return n;
  }
  const rotations = () => (field('rotate').checked ? [0, 90, 180, 270] : [0]);
  const nestOptions = () => ({ gap: nestGap(), rotations: rotations() });

  // save state line
  const saveLine = panel.querySelector('[data-save-line]');
  const retry = panel.querySelector('[data-save-retry]');
  state.onSaveStatus = (s) => {
    if (EX_OV !== panel) return;
    saveLine.textContent = SAVE_TEXT[s] || '排版尚未保存';
    retry.hidden = s !== 'failed';
  };
  state.onSaveStatus(state.saveState || 'saved');
  retry.addEventListener('click', () => session.rememberLayout());

  // busy line of long work
  // The line moves into the fullscreen editor while that is open: hold its parts, not the panel's.
  const busyLine = panel.querySelector('[data-nest-busy]');
  const busyTextEl = busyLine.querySelector('[data-busy-text]');
  let busyTimer = 0;
  const busyCount = (b) => {
    if (b.total === null || b.total === undefined) return '';
    return (b.placed === null || b.placed === undefined ? '已放 … / ' + b.total : '已放 ' + b.placed + ' / ' + b.total) + ' 件 · ';
  };
  const busyText = (b) => b.what + ' · ' + busyCount(b) + Math.floor((Date.now() - b.startedAt) / 1000) + ' 秒';
  const work = createLongWork({
    session,
    generateOnPage: (kind, config) => (kind === 'trial' ? trialPathsOnPage(layout, config)
      : OVExportFormats.generate(kind === 'dxf' ? 'nesting-dxf' : 'nesting-program', { api: SheetManufacturing, layout, config })),
    useWorker: globalThis.__nestOnPage !== true,
    onChecks: (c) => { if (view) view.prime(c); },
    takePreviews: (previews) => layout.givePreviews(previews),
    prepare: () => (view ? view.prepare() : []),
    onBusy: (b) => {
      clearInterval(busyTimer);
      panel.toggleAttribute('data-busy', !!b);
      busyLine.hidden = !b;
      if (!b) return;
      const paint = () => { busyTextEl.textContent = busyText(b); };
      paint();
      busyTimer = setInterval(paint, 500);
    },
  });
  busyLine.querySelector('[data-busy-stop]').addEventListener('click', () => work.stop());
  const checker = createChecker({ useWorker: globalThis.__nestOnPage !== true });
  const partCount = () => layout.parts.length + layout.tray.length;
  const long = (what, type, args) => work.run(what, type, args, partCount());
  const generate = (what, kind, config) => work.generate(what, kind, config, partCount());

  function syncFields() {
    field('gap').value = String(layout.gap || 0);
    field('commonEdge').checked = layout.commonEdge === true;
  }

  // settings (device and process stages)
  // `inPageOnly`: the layout already holds these settings (after an undo or an import).
  function persistMachine(machine, inPageOnly) {
    if (machine && !inPageOnly) session.act('machine', { machine: plainCopy(machine) });
    S.machine = machine ? withOwnCommands(machine, settings.ownCommands()) : null;
    S.material = machine ? machine.material || '' : '';
    if (machine && machine.startCorner) S.cutStartCorner = machine.startCorner;
    const projectMaterial = document.querySelector('[data-project-material]');
    if (projectMaterial) projectMaterial.value = S.material;
    save();
    if (!inPageOnly) session.rememberLayout();
  }
  function restoreMachine() {
    try {
      settings.restoreMachine(layout.machine, S);
    } catch (e) {
      settings.restoreMachine(null, S);
      report(e);
    }
  }
  const settingsApi = { readMachine: settings.readMachine, persist: persistMachine, restore: restoreMachine };

  function onSettingChange(key) {
    let cleared = false;
    try {
      if (key === 'postprocessor' && !S.cutStartCorner) settings.fill('startCorner', defaultCorner(settings.value('postprocessor')));
      const machine = settings.readMachine();
      if (key === 'startCorner') {
        if (Array.isArray(layout.cutOrder)) {
          session.act('cut-order', { order: null });
          cleared = true;
        }
      }
      persistMachine(machine);
    } catch (e) {
      report(e);
      return;
    }
    render(false);
    if (key === 'startCorner') {
      setStatus(esc('已记住 TXT 切割起点：' + cornerLabel(settings.value('startCorner')) + '；切割从该角开始'
        + (cleared ? '（原来的手动切割顺序已清除）' : '') + '，下次启动仍用这个起点。'));
    }
  }

  // tray: an unchanged tray part keeps its object from one layout revision
  // to the next, so a render that changed no tray part writes no rows (at
  // hundreds of waiting parts the rows are most of a tap's work)
  let shownTray = null;
  const sameItems = (a, b) => a.length === b.length && a.every((p, i) => p === b[i]);
  function renderTray() {
    const tray = layout.tray;
    const box = panel.querySelector('[data-nest-tray]');
    box.hidden = tray.length === 0;
    if (tray.length > lastTrayCount) box.open = true;
    lastTrayCount = tray.length;
    panel.querySelector('[data-tray-title]').textContent = '待放组件 ' + tray.length + ' 件 · 点开管理';
    const list = panel.querySelector('[data-tray-list]');
    const stock = layout.stock;
    if (shownTray && shownTray.list === list && sameItems(shownTray.tray, tray)
      && shownTray.stock.width === stock.width && shownTray.stock.height === stock.height) return;
    const over = trayOversize(tray, stock);
    list.innerHTML = tray.map((p, i) => '<li><b>' + esc(p.label || p.id) + '</b> <small>'
      + esc(p.id) + '</small>' + (over[i] ? '<small class="warn" data-tray-oversize>比板材 ' + stock.width + '×' + stock.height
        + ' 大，放不下：请换大板或拆分</small>' : '')
      + '<button type="button" data-tray-place="' + i + '">放入板材</button><button type="button" data-tray-delete="'
      + i + '">删除</button></li>').join('');
    shownTray = { list, tray, stock };
  }

  // Which tray parts the sheet cannot take in any way; sizes kept per part object.
  const traySize = new WeakMap();
  function trayOversize(tray, stock) {
    if (!(stock.width > 0 && stock.height > 0)) return tray.map(() => false);
    const missing = tray.filter((p) => !traySize.has(p));
    const measured = missing.length ? layout.ownBounds(missing.map((p) => p.id)) : [];
    missing.forEach((p, i) => traySize.set(p, measured[i] || null));
    const known = (b) => !!b && [b.minX, b.minY, b.maxX, b.maxY].every(Number.isFinite);
    return tray.map((p) => known(traySize.get(p)) && exceedsSheet(traySize.get(p), stock));
  }

  const library = createLibrary({
    panel, session: state, get layout() { return layout; }, render: (r) => render(r), report, toast: (m, e) => toast(m, e),
    select: (id) => { selected = id; }, nestOptions, ask: nestAsk, long,
    guard: (fn) => guard(fn),
  });

  let view = null;
  function render(resetStock) {
    if (!view || EX_OV !== panel) return;
    view.render(resetStock);
    try {
      library.renderGroupLibrary();
    } catch (e) {
      showAlert(errorText(e));
    }
  }

  function switchNestLayer(id) {
    const stage = STAGES[id];
    if (!stage) return;
    state.layer = id;
    panel.setAttribute('data-nestlayer', id);
    panel.classList.toggle('nest-tall', TALL_PREVIEW.has(id));
    for (const s of panel.querySelectorAll('[data-stage]')) s.hidden = s.getAttribute('data-stage') !== id;
    back.hidden = !stage[3];
    panel.querySelector('[data-nest-progress]').textContent = stage[1];
    const next = panel.querySelector('[data-next]');
    const bar = panel.querySelector('[data-next-bar]');
    bar.hidden = !stage[2];
    next.textContent = stage[2] ? '下一步：' + NEXT_NAMES[stage[2]] : '';
    panel.querySelector('.vpb').scrollTop = 0;
    render(false);
  }

  async function onNext() {
    clearAlert();
    if (work.busy()) return;
    const id = state.layer;
    try {
      if (id === 'material') {
        const gap = nestGap();
        const w = Number(field('width').value);
        const h = Number(field('length').value);
        if (!(w > 0 && h > 0)) throw new Error('板材宽和高都要大于 0');
        if (!state.autoRan && hasContent(layout)) {
          await long('自动排版', 'auto', { stock: { width: w, height: h }, options: { gap, rotations: rotations() } });
          selected = layout.parts[0] ? layout.parts[0].id : null;
        }
      }
      switchNestLayer(STAGES[id][2]);
    } catch (e) {
      if (e instanceof WorkStopped) render(false);
      else report(e);
    }
  }

  function addCurrentNow(prepared) {
    if (state.external) throw new Error('外文件转入没有当前构件，请直接导入 DXF');
    const p = prepared || componentPieces(PANEL_WORDING);
    const snapshot = componentSnapshot(crypto.randomUUID(), p.pieces, componentLabel(p.pieces));
    return { p, snapshot };
  }

  // The opening's one set of the current component; "Next" nests it on the chosen stock.
  async function addOpening(prepared) {
    await guard(async () => {
      const { p, snapshot } = addCurrentNow(prepared);
      await long('加入当前构件', 'add-component', { snapshot, quantity: 1, nestOptions: { gap: layout.gap || 0, rotations: [0, 90, 180, 270] } });
      state.sourceTags.add(componentTag(p.pieces));
      state.autoRan = false;
      session.rememberLayout();
      const all = layout.parts.concat(layout.tray);
      if (all.length) selected = all[all.length - 1].id;
      render(false);
    });
  }

  async function addCurrent() {
    const { p, snapshot } = addCurrentNow(null);
    await long('加入当前构件', 'add-component', { snapshot, quantity: 1, nestOptions: { gap: layout.gap || 0, rotations: [0, 90, 180, 270] } });
    state.sourceTags.add(componentTag(p.pieces));
    session.rememberLayout();
    const all = layout.parts.concat(layout.tray);
    if (all.length) selected = all[all.length - 1].id;
    render(false);
  }

  // The page's own part of an import, once the layout holds the project.
  function importedLayout() {
    syncFields();
    if (layout.machine) persistMachine(new SheetMachineConfig(layout.machine), true);
    restoreMachine();
    selected = layout.parts[0] ? layout.parts[0].id : null;
    render();
  }

  async function openProjectFile(input) {
    const file = input.files && input.files[0];
    try {
      if (!file) return;
      if (file.size > PROJECT_MAX_BYTES) throw new Error('排版工程文件超过 64 MB，无法导入');
      // The worker reads the file and the project, so the page stays free while it does.
      await long('打开排版工程', 'import-project', withDraftPort({ file }));
      importedLayout();
    } catch (e) {
      report(e);
    } finally {
      input.value = '';
    }
  }

  function moveCutOrder(id, direction) {
    const order = view.cutOrder();
    const at = order.indexOf(id);
    const to = direction === 'up' ? at - 1 : at + 1;
    if (at < 0 || to < 0 || to >= order.length) return;
    [order[at], order[to]] = [order[to], order[at]];
    try {
      session.act('cut-order', { order });
      render(false);
    } catch (e) {
      report(e);
    }
  }

  let fullscreen = null;
  const openFullscreen = () => { if (fullscreen) fullscreen.open(); };

  const isBusy = () => work.busy();
  const ctx = {
    layout, state, panel, session, field, report, clearAlert, setStatus, escape: esc, settings: settingsApi, picked,
    toast: (m, e) => toast(m, e), ask: nestAsk, long, generate, isBusy, nestGap, nestOptions, syncFields, switchNestLayer,
    openFullscreen, addCurrent, render: (r) => render(r), getSelected: () => selected, select: (id) => { selected = id; },
  };
  const importStage = createImportStage(ctx);
  ctx.importAction = (action) => importStage.act(action);
  const actions = createActions(ctx);

  async function guard(fn) {
    clearAlert();
    if (work.busy()) return;
    try {
      await fn();
    } catch (e) {
      if (e instanceof WorkStopped) render(false);
      else report(e);
    }
  }

  view = OVNestingView.create({
    layout, session: state, api: SheetManufacturing, model: OVNestingModel, panel, field, escape: esc, renderTray,
    getSelected: () => selected, setSelected: (id) => { selected = id; }, getPicked: () => picked, moveCutOrder,
    setShareLabel: (t) => { panel.querySelector('[data-share-label]').textContent = t; },
    applyVisibility: () => settings.applyVisibility(panel),
    checkLater: () => checker.check(session), rerender: () => render(false), statusKept, fault: showAlert,
    outlinesLater: () => checker.outlines(session),
  });
  fullscreen = OVNestingFullscreen.create({
    layout, api: SheetManufacturing, act: (type, args) => session.act(type, args), getSelected: () => selected,
    setSelected: (id) => { selected = id; }, performAction: (a) => actions.performNestingAction(a),
    showTray: () => {
      switchNestLayer('main');
      const tray = panel.querySelector('[data-nest-tray]');
      tray.open = true;
      tray.scrollIntoView();
    },
    renderParent: () => render(false), getGap: nestGap, rememberLayout: () => session.rememberLayout(),
    report, toast: (m, e) => toast(m, e), escape: esc,
    getMachine: () => settings.readMachine(), loadPaths: (config) => generate('切割试运行', 'trial', config),
    simulate: OVNestingSimulate, isBusy, busyLine: () => busyLine,
  });
  registerLayer('nest-fullscreen', () => !!fullscreen && fullscreen.isOpen(), () => fullscreen && fullscreen.back());
  let lastPlaced = [];
  const detach = OVNestingGestures.attachPreview({
    element: panel.querySelector('[data-nest-preview]'), layout,
    act: (type, args) => session.act(type, args),
    render: (r) => render(r),
    select: (id) => { selected = id; render(false); },
    partIdAt: (i) => (lastPlaced[i] ? lastPlaced[i].id : undefined),
    openFullscreen, getGap: nestGap, setStatus, report, toast: (m, e) => toast(m, e), escape: esc,
    pickMode: () => field('pick').checked, togglePick: (id) => { if (picked.has(id)) picked.delete(id); else picked.add(id); render(false); },
    isBusy,
  });
  // The gestures read part indices from the drawing of the last render.
  const renderView = view.render;
  view = Object.assign({}, view, { render: (r) => { lastPlaced = renderView(r); return lastPlaced; } });

  // wiring
  panel.addEventListener('click', (ev) => {
    const t = ev.target;
    if (t === back || (back.contains && back.contains(t))) {
      const stage = STAGES[state.layer];
      if (stage && stage[3]) { clearAlert(); switchNestLayer(stage[3]); }
      return;
    }
    if (t.closest('[data-next]')) { onNext(); return; }
    if (library.onClick(ev)) return;
    const place = t.closest('[data-tray-place]');
    if (place) {
      const p = layout.tray[Number(place.getAttribute('data-tray-place'))];
      if (p) guard(async () => {
        await long('放入板材', 'tray-place', { id: p.id, nestOptions: nestOptions() });
        selected = p.id;
        render(false);
        if (layout.parts.some((x) => x.id === p.id)) toast('已放入板材');
        else toast('仍放不下，构件留在待放组件中', 1);
      });
      return;
    }
    const del = t.closest('[data-tray-delete]');
    if (del) {
      const p = layout.tray[Number(del.getAttribute('data-tray-delete'))];
      if (p) guard(() => { session.act('delete', { id: p.id }); render(false); });
      return;
    }
    const b = t.closest('[data-nest]');
    if (b && !b.disabled) actions.performNestingAction(b.getAttribute('data-nest'));
  });
  panel.addEventListener('input', (ev) => {
    clearAlert();
    if (ev.target.closest('[data-split-block]')) render(false);
  });
  panel.querySelector('[data-split-block]').addEventListener('toggle', () => render(false));
  panel.addEventListener('change', (ev) => {
    const t = ev.target;
    if (library.onChange(ev)) return;
    if (t.hasAttribute('data-machine-field')) { onSettingChange(t.getAttribute('data-machine-field')); return; }
    if (t.matches('[data-project-file]')) { openProjectFile(t); return; }
    if (t.matches('[data-dxf-file]')) { importStage.choose(t); return; }
    if (t.closest('[data-import-review]')) return;
    const id = t.id ? t.id.replace(/^nest-/, '') : '';
    guard(() => {
      if (id === 'gap') { session.act('gap', { gap: nestGap() }); render(false); }
      if (id === 'rotate') { state.autoRan = false; session.rememberLayout(); render(false); }
      if (id === 'width' || id === 'length') {
        const w = Number(field('width').value);
        const h = Number(field('length').value);
        if (!(w > 0 && h > 0)) throw new Error('板材宽和高都要大于 0（材料规格）');
        session.act('stock', { stock: { width: w, height: h } });
        render(false);
      }
      if (id === 'preset' && t.value !== '') {
        const [w, h] = PRESETS[Number(t.value)];
        field('width').value = String(w);
        field('length').value = String(h);
        session.act('stock', { stock: { width: w, height: h } });
        render(false);
        toast('材料规格：' + w + ' × ' + h + ' mm');
      }
      if (id === 'commonEdge') { session.act('common-edge', { enabled: t.checked }); render(false); }
    });
  });
  panel.addEventListener('panel-dispose', () => {
    clearInterval(busyTimer);
    work.stop();
    work.dispose();
    checker.dispose();
    detach();
    fullscreen.destroy();
    importStage.dispose();
    if (ASK) ASK.answer(false);
    session.rememberLayout();
    state.onSaveStatus = null;
  });
  panel.querySelector('.dlgx').addEventListener('click', () => session.rememberLayout(), { capture: true });
  const addBtn = panel.querySelector('[data-add-current]');
  if (addBtn && state.external) addBtn.hidden = true;

  syncFields();
  restoreMachine();
  renderTemplates(panel, null);
  view.render(true);

  const openExternal = (external) => guard(() => importStage.openExternal(external));
  return { switchNestLayer, addOpening, openExternal, ctx };
}

const openExternalDxf = (file) => openExternalDxfFile(file, { openNestingSheet, toast: (m, e) => toast(m, e) });

// The page's start-up hands the session, the confirmation layer and the panel's actions to the page.
export function startNesting() {
  useNestingSession(() => NEST_SESSION);
  registerLayer('nest-confirm', () => ASK !== null, () => { if (ASK) ASK.answer(false); });
  offerActions({
    [ACTION.OPEN_NESTING_SHEET]: openNestingSheet, [ACTION.OPEN_ADD_TO_WORKGROUP]: openAddToWorkgroupSheet,
    [ACTION.OPEN_EXTERNAL_DXF]: openExternalDxf,
  });
  if (document.documentElement.dataset.engine === 'ready') draw();
}
