// The nesting panel: the live session, its opening (draft restore, the
// current component) and the panel composed of its parts over one state.
import { componentPieces, componentTag, PANEL_WORDING } from './nesting-pieces.js';
import { createSettings, plainCopy } from './nesting-settings.js';
import {
  manufacturingStore, storageReady, createLibrary, renderTemplates, errorText, openAddToWorkgroupSheet,
  takeSetAside, setAsideText,
} from './nesting-workgroups.js';
import { createActions } from './nesting-actions.js';
import { WorkStopped } from './nesting-work.js';
import { createImportStage, openExternalDxfFile } from './nesting-import.js';
import { nestAsk, askOpen, dismissAsk } from './nesting-ask.js';
import { STOCK, panelMarkup } from './nesting-panel-markup.js';
import { createLines, watchSaves } from './nesting-panel-lines.js';
import { createBusyLine, createPanelWork, pageClock } from './nesting-panel-busy.js';
import { nestGap, nestOptions, rotations, syncFields } from './nesting-panel-fields.js';
import { persistMachine, restoreMachine } from './nesting-panel-machine.js';
import { createTray } from './nesting-panel-tray.js';
import { hasContent, switchStage } from './nesting-panel-stages.js';
import { addCurrentSet, addOpening } from './nesting-panel-adding.js';
import { createPanelView, createPanelFullscreen, attachPanelGestures } from './nesting-panel-parts.js';
import { wirePanel } from './nesting-panel-events.js';
import { S, draw, esc, useNestingSession } from '../calculator/main-state.js';
import { EX_OV, ovOpen, registerLayer, toast } from '../calculator/main-feedback.js';
import { offerActions } from '../calculator/main-component.js';
import { ACTION } from '../calculator/actions.js';
import { OVNestingModel } from '../manufacturing/nesting-model.js';
import { OVNestingSession } from '../manufacturing/nesting-session.js';
import { SheetMachineConfig } from '../manufacturing/machine-config.js';
import { SheetManufacturing } from '../manufacturing/sheet-manufacturing.js';

const CURRENT_TAG = 'current-project';
const EXTERNAL_TAG = 'external-import';

export let NEST_SESSION = null;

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
  const ws = buildPanel(state, session);
  const addNow = !state.external && !state.restored && !state.projectImported && prepared
    && !state.sourceTags.has(componentTag(prepared.pieces));
  ws.switchNestLayer(state.autoRan && !addNow ? 'main' : 'material');
  if (addNow) ws.addOpening(prepared);
  if (external) ws.openExternal(external);
}

/* ---------- the panel ---------- */

function addBackButton(panel) {
  const head = panel.querySelector('.vph');
  const back = document.createElement('button');
  back.type = 'button';
  back.className = 'nest-back';
  back.textContent = '‹ 返回';
  head.insertBefore(back, head.firstChild);
  return back;
}

// The panel's state, handed to each of its parts: state (the live session's
// record), layout, session (its actions), panel, back, field(key), picked
// (ids chosen for shared edges), selected (a part id or null), the parts made
// here (view, fullscreen, work, checker, busy, library, importStage, actions),
// lastPlaced (the last render's drawing), and the functions the parts share.
function panelState(state, session) {
  const layout = state.layout;
  const panel = EX_OV;
  const field = (key) => panel.querySelector('#nest-' + key);
  const p = {
    state, layout, session, panel, field, back: addBackButton(panel), picked: new Set(),
    selected: layout.parts[0] ? layout.parts[0].id : null, lastPlaced: [], view: null, fullscreen: null,
    escape: esc, toast: (m, e) => toast(m, e), ask: nestAsk, dismissAsk,
    machineFields: createSettings({ field, Config: SheetMachineConfig }),
    getSelected: () => p.selected, select: (id) => { p.selected = id; },
    nestGap: () => nestGap(field), rotations: () => rotations(field), nestOptions: () => nestOptions(field),
    syncFields: () => syncFields(field, layout), switchNestLayer: (id) => switchStage(p, id),
    openFullscreen: () => { if (p.fullscreen) p.fullscreen.open(); },
    addCurrent: () => addCurrentSet(p), isBusy: () => p.work.busy(), guard: (fn) => guard(p, fn),
    render: (resetStock) => render(p, resetStock),
  };
  Object.assign(p, createLines(panel, layout, esc));
  p.settings = {
    readMachine: p.machineFields.readMachine, persist: (m, inPageOnly) => persistMachine(p, m, inPageOnly),
    restore: () => restoreMachine(p),
  };
  return p;
}

function render(p, resetStock) {
  if (!p.view || EX_OV !== p.panel) return;
  p.view.render(resetStock);
  try {
    p.library.renderGroupLibrary();
  } catch (e) {
    p.showAlert(errorText(e));
  }
}

async function guard(p, fn) {
  p.clearAlert();
  if (p.work.busy()) return;
  try {
    await fn();
  } catch (e) {
    if (e instanceof WorkStopped) p.render(false);
    else p.report(e);
  }
}

function panelLibrary(p) {
  return createLibrary({
    panel: p.panel, session: p.state, get layout() { return p.layout; }, render: p.render, report: p.report,
    toast: p.toast, select: p.select, nestOptions: p.nestOptions, ask: nestAsk, long: p.long, guard: p.guard,
  });
}

function buildPanel(state, session) {
  ovOpen('制造排版 · 毫米 1:1', panelMarkup());
  EX_OV.setAttribute('data-kind', 'nesting');
  const p = panelState(state, session);
  watchSaves(state, p.panel, session, () => EX_OV === p.panel);
  p.busy = createBusyLine(p.panel, pageClock);
  Object.assign(p, createPanelWork(p, p.busy));
  p.library = panelLibrary(p);
  p.importStage = createImportStage(p);
  p.importAction = (action) => p.importStage.act(action);
  p.actions = createActions(p);
  p.renderTray = createTray(p);
  p.view = createPanelView(p);
  p.fullscreen = createPanelFullscreen(p);
  registerLayer('nest-fullscreen', () => !!p.fullscreen && p.fullscreen.isOpen(), () => p.fullscreen && p.fullscreen.back());
  p.detachGestures = attachPanelGestures(p);
  wirePanel(p);
  const addBtn = p.panel.querySelector('[data-add-current]');
  if (addBtn && state.external) addBtn.hidden = true;
  p.syncFields();
  restoreMachine(p);
  renderTemplates(p.panel, null);
  p.view.render(true);
  return {
    switchNestLayer: p.switchNestLayer, addOpening: (prepared) => addOpening(p, prepared),
    openExternal: (external) => p.guard(() => p.importStage.openExternal(external)),
  };
}

const openExternalDxf = (file) => openExternalDxfFile(file, { openNestingSheet, toast: (m, e) => toast(m, e) });

// The page's start-up hands the session, the confirmation layer and the panel's actions to the page.
export function startNesting() {
  useNestingSession(() => NEST_SESSION);
  registerLayer('nest-confirm', askOpen, dismissAsk);
  offerActions({
    [ACTION.OPEN_NESTING_SHEET]: openNestingSheet, [ACTION.OPEN_ADD_TO_WORKGROUP]: openAddToWorkgroupSheet,
    [ACTION.OPEN_EXTERNAL_DXF]: openExternalDxf,
  });
  if (document.documentElement.dataset.engine === 'ready') draw();
}
