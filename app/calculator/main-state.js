// Page state `S` and the named functions that alone change it, the value
// accessors every component page reads through, machining mode and record
// metadata, and saving the snapshot.
import { toast } from './toasts.js';
import { OVAppStore } from '../platform/app-store.js';
import { postprocessorName } from '../platform/postprocessor-choices.js';
import { readNumber } from './field-text.js';
import { draw } from './render-loop.js';

// Modules read the page's field texts and ask for drawings through here too.
export { HUGE_V, esc, hugeOut, readNumber } from './field-text.js';
export { draw, go, goBack, installRenderLoop, pageReady, redraw } from './render-loop.js';

/* ---------- page state ---------- */

export const UNITS = ['cm', 'mm'];
export const MATERIAL_NAMES = Object.freeze({ galvanized: '镀锌板', 304: '304 不锈钢', aluminum: '铝板' });
export const ROT0 = Object.freeze({ yaw: -0.62, el: 0.30 });
export const EL_MIN = 0.10;
export const EL_MAX = 0.52;
export const EL_TALL = 0.28;
export const EL_FLAT = 0.40;
export const APP_VERSION = '3.21.7';
export const SNAPSHOT_KEY = 'sm10';
export const SNAPSHOT_FIELDS = ['unit', 'big', 'theme', 'manufacturingMode', 'modeChosen', 'projectName', 'material',
  'machine', 'machineTemplates', 'cutStartCorner', 'vals', 'log', 'tpl', 'done', 'wo', 'rot'];
export const CORNERS = ['bottom-left', 'bottom-right', 'top-left', 'top-right'];

export function initialState() {
  return {
    unit: 0, big: 0, theme: '', manufacturingMode: 'MANUAL', modeChosen: false, projectName: '', material: '',
    machine: null, machineTemplates: [], cutStartCorner: '', vals: {}, view: 'home', cur: null, log: [], tpl: [],
    done: {}, wo: null, tau: {}, rot: { yaw: ROT0.yaw, el: ROT0.el }, member: null,
  };
}

// The snapshot store merges lists with other open pages; until it is loaded
// the page reads and writes "sm10" whole through this stand-in.
export const WHOLE_SNAPSHOT_STORE = Object.freeze({
  read() {
    try {
      const v = JSON.parse(localStorage.getItem(SNAPSHOT_KEY));
      return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
    } catch (e) {
      return null;
    }
  },
  hydrate(state) {
    const snap = this.read();
    if (snap) for (const f of SNAPSHOT_FIELDS) if (snap[f] !== undefined && snap[f] !== null) state[f] = snap[f];
    return state;
  },
  refreshCollections(state) {
    const snap = this.read() || {};
    state.log = Array.isArray(snap.log) ? snap.log : [];
    state.tpl = Array.isArray(snap.tpl) ? snap.tpl : [];
    return state;
  },
  write(snapshot) {
    const copy = Object.assign({}, snapshot);
    localStorage.setItem(SNAPSHOT_KEY, JSON.stringify(copy));
    return { snapshot: copy, mirrored: Promise.resolve() };
  },
});

export function snapshotStore() {
  return OVAppStore || WHOLE_SNAPSHOT_STORE;
}

// A damaged snapshot must not break every component: besides the usual
// clean-up, a unit outside 0/1 and a non-finite rotation are reset too.
export function normaliseState(state) {
  for (const f of ['log', 'vals', 'tpl', 'done']) {
    if (!state[f]) state[f] = Array.isArray(initialState()[f]) ? [] : {};
  }
  const rot = Object.assign({ yaw: ROT0.yaw, el: ROT0.el }, state.rot && typeof state.rot === 'object' ? state.rot : {});
  if (!Number.isFinite(rot.yaw)) rot.yaw = ROT0.yaw;
  if (!Number.isFinite(rot.el)) rot.el = ROT0.el;
  state.rot = rot;
  if (!CORNERS.includes(state.cutStartCorner)) state.cutStartCorner = '';
  if (state.manufacturingMode !== 'AUTO') state.manufacturingMode = 'MANUAL';
  state.modeChosen = !!state.modeChosen;
  state.machineTemplates = Array.isArray(state.machineTemplates)
    ? state.machineTemplates.filter((t) => t && typeof t === 'object' && typeof t.id === 'string' && typeof t.name === 'string')
    : [];
  if (state.unit !== 0 && state.unit !== 1) state.unit = 0;
  return state;
}

export const S = normaliseState(snapshotStore().hydrate(initialState()));

/* ---------- value accessors ---------- */

export const $ = (sel) => document.querySelector(sel);

export function stored(id) {
  const v = S.vals[id];
  return v === undefined || v === null ? undefined : v;
}

export function U() { return UNITS[S.unit] || 'cm'; }
// Millimetres per unit of the page's numbers.
export function mmScale() { return U() === 'mm' ? 1 : 10; }
export function defaultValue(id, def) { return def; }

export function val(id, def) {
  const v = stored(id);
  if (v === undefined || String(v) === '') return defaultValue(id, def);
  const n = readNumber(v);
  return Number.isFinite(n) ? n : defaultValue(id, def);
}

export function raw(id, def) {
  const v = stored(id);
  return v === undefined ? String(defaultValue(id, def)) : String(v);
}

export function cnt(id, def) {
  const v = stored(id);
  const n = v === undefined || String(v) === '' ? def : readNumber(v);
  if (!Number.isInteger(n)) throw new Error('数量必须填整数');
  return n;
}

export function sv(id, def) {
  const v = stored(id);
  return v === undefined || String(v) === '' ? String(def) : String(v);
}

// The catalogue's pages by key, filled when the catalogue loads.
export const PAGES = new Map();

export function pageOf(k) {
  return typeof k === 'string' && PAGES.has(k) ? PAGES.get(k) : null;
}

export function modeOf(k) {
  const p = pageOf(k);
  if (!p || !p.modes || !p.modes.length) return null;
  const v = stored(k + '_mode');
  return v === undefined || v === '' ? p.modes[0][0] : String(v);
}

export function fmt(v, dp) {
  if (typeof v !== 'number' || !Number.isFinite(v)) return '—';
  const d = dp === undefined || dp === null ? (S.unit === 1 ? 1 : 2) : dp;
  const t = v.toFixed(d);
  return /^-0(?:\.0*)?$/.test(t) ? t.slice(1) : t;
}

export function deg(v) { return fmt(v, 2); }

export function E(t, m) { return { err: [t, m] }; }

export function elClamp(v) {
  return Number.isFinite(v) ? Math.min(EL_MAX, Math.max(EL_MIN, v)) : ROT0.el;
}

export function el0(k) {
  const p = pageOf(k);
  return p && ['valve', 'sq', 'head'].includes(p.cat) ? EL_FLAT : EL_TALL;
}

/* ---------- machining mode and metadata ---------- */

export function isAutoManufacturing() { return S.manufacturingMode === 'AUTO'; }
export function workModeName() { return isAutoManufacturing() ? '自动化模式' : '手动模式'; }
export function workModeShort() { return isAutoManufacturing() ? '自动化' : '手动'; }
export function workModeHint() { return isAutoManufacturing() ? '激光 / 等离子 / CNC' : '剪子 / 钳子 / 手工下料'; }

export function setManufacturingMode(mode) {
  const next = mode === 'auto' || mode === 'AUTO' ? 'AUTO' : 'MANUAL';
  if (S.manufacturingMode === next && S.modeChosen) return;
  S.manufacturingMode = next;
  S.modeChosen = true;
  save();
  draw();
}

/* ---------- named changes of the page state ---------- */

// The page shows `view`, on component `cur` (null for none).
export function showView(view, cur) {
  S.view = view;
  S.cur = cur === undefined ? null : cur;
}

export function setViewAngles(yaw, el) {
  S.rot = { yaw, el };
}

// The roll of component k, 0 flat to 1 formed.
export function setRoll(k, tau) {
  S.tau[k] = tau;
}

export function setFieldText(id, text) {
  S.vals[id] = text;
}

export function forgetFieldText(id) {
  delete S.vals[id];
}

// Every field text at once, as the engine hands them back.
export function setFieldTexts(vals) {
  S.vals = vals;
}

// Unit and field texts together, as a unit switch leaves them or takes them back.
export function setUnitValues(unit, vals) {
  S.unit = unit;
  S.vals = vals;
}

// A row ticked done (on) or not; `keys` replaces every tick at once.
export function markDone(key, on) {
  if (on) S.done[key] = 1;
  else delete S.done[key];
}

export function replaceDone(keys) {
  S.done = {};
  for (const key of keys) S.done[key] = 1;
}

export function setProjectName(name) {
  S.projectName = name;
}

// The project's material; the chosen machine carries it too.
export function setProjectMaterial(material) {
  S.material = material;
  S.machine = S.material && S.machine ? Object.assign({}, S.machine, { material: S.material }) : S.machine;
}

export function toggleBigText() {
  S.big = S.big ? 0 : 1;
}

export function setTheme(theme) {
  S.theme = theme;
}

// The work-sheet numbers' counter once a number is used.
export function setWorkOrderCounter(wo) {
  S.wo = wo;
}

/* ---------- the signed-in member ---------- */

const LOGIN_FIELDS = ['at', 'rt', 'phone'];

// The member as stored, taken at start-up.
export function restoreMember(member) {
  S.member = member;
}

// Takes each of the access token `at`, the refresh token `rt` and the phone
// that `login` has (a renewal may bring only some); answers the member.
export function setSignedIn(login) {
  const member = S.member || {};
  for (const f of LOGIN_FIELDS) if (Object.hasOwn(login, f)) member[f] = login[f];
  S.member = member;
  return member;
}

// Drops the tokens, and the phone too when `forgetPhone`; answers the member.
export function setSignedOut(forgetPhone) {
  const member = S.member || {};
  delete member.at;
  delete member.rt;
  if (forgetPhone) delete member.phone;
  S.member = member;
  return member;
}

/* ---------- the record and template lists ---------- */

const LISTS = new Set(['log', 'tpl']);

// The list `key` ("log" or "tpl") becomes `entries` and is saved; a failed
// save puts the list back as it was and answers false.
export function saveList(key, entries, replace = false) {
  if (!LISTS.has(key)) throw new Error('unknown list ' + key);
  const before = S[key];
  S[key] = entries;
  if (save(false, replace)) return true;
  S[key] = before;
  return false;
}

// Cloud sync's merged lists replace the page's; saving them sends nothing back.
export function takeSyncedCollections(records, templates) {
  S.log = records;
  S.tpl = templates;
  save(true, true);
}

// What opening a stored record or template changes, kept so that a refused
// opening can put it all back.
const OPEN_STATE_FIELDS = ['vals', 'unit', 'projectName', 'material', 'machine', 'manufacturingMode', 'modeChosen'];

export function takeOpenState() {
  const live = liveNestingSession();
  const state = {};
  for (const f of OPEN_STATE_FIELDS) state[f] = S[f];
  state.nestMachine = live && live.layout ? live.layout.machine : undefined;
  return state;
}

export function putOpenState(state) {
  for (const f of OPEN_STATE_FIELDS) S[f] = state[f];
  const live = liveNestingSession();
  if (live && live.layout && state.nestMachine !== undefined) live.layout.machine = state.nestMachine;
}

// The machine configuration's class, handed in by the page's entry: the
// configuration module lives above this one.
let MachineConfigClass = null;
export function useMachineConfig(Cfg) { MachineConfigClass = Cfg; }

// The nesting workspace's live session, handed in when the workspace starts:
// a page edit that changes the machine settings reaches its layout too.
let nestingSession = () => null;
export function useNestingSession(read) { nestingSession = read; }
export function liveNestingSession() { return nestingSession(); }

// The account area's cloud sync, handed in when it starts: it lives above
// this module. Until then a saved snapshot just waits for the next sync.
let cloudSoon = () => {};
export function useCloudSoon(soon) { cloudSoon = soon; }

// A plain, validated copy of machine settings; the configuration class
// completes it with defaults once it is handed in.
export function plainMachine(m) {
  if (!m) return null;
  const made = typeof MachineConfigClass === 'function' ? new MachineConfigClass(m) : m;
  return JSON.parse(JSON.stringify(made && typeof made.toJSON === 'function' ? made.toJSON() : made));
}

export function manufacturingMetadata(k) {
  const p = pageOf(k);
  return {
    manufacturingMode: S.manufacturingMode,
    projectName: S.projectName ? String(S.projectName) : '',
    shapeType: p ? p.name : '',
    material: S.material || '',
    machine: S.machine ? plainMachine(S.machine) : null,
  };
}

export function recordManufacturingMode(record) {
  return record && record.manufacturingMode === 'AUTO' ? 'AUTO' : 'MANUAL';
}

export function restoreManufacturingMetadata(record) {
  const machine = record && record.machine ? plainMachine(record.machine) : null;
  S.projectName = typeof record.projectName === 'string' ? record.projectName : '';
  if (machine && machine.material) S.material = machine.material;
  else S.material = Object.prototype.hasOwnProperty.call(MATERIAL_NAMES, record.material) ? record.material : '';
  S.machine = machine;
  S.manufacturingMode = recordManufacturingMode(record);
  S.modeChosen = true;
  const live = liveNestingSession();
  if (live && live.layout) live.layout.machine = machine ? JSON.parse(JSON.stringify(machine)) : null;
}

export function manufacturingSummary(record) {
  if (!record) return '';
  const parts = [record.projectName];
  const m = record.manufacturingMode || record.workMode;
  if (m) parts.push(String(m).toUpperCase() === 'AUTO' ? '自动化' : '手动');
  if (record.material && Object.prototype.hasOwnProperty.call(MATERIAL_NAMES, record.material)) {
    parts.push(MATERIAL_NAMES[record.material]);
  }
  parts.push(postprocessorName(record.machine));
  return parts.filter((x) => x !== undefined && x !== null && String(x) !== '').join(' · ');
}

/* ---------- saving ---------- */

export let SAVE_T = 0;
export let SAVE_FAIL_SHOWN = false;

export function snapshotOf() {
  const snap = {};
  for (const f of SNAPSHOT_FIELDS) snap[f] = S[f];
  return snap;
}

export function save(skipCloud = false, replace = false) {
  try {
    const res = snapshotStore().write(snapshotOf(), replace);
    if (!skipCloud && res && res.mirrored && typeof res.mirrored.then === 'function') {
      res.mirrored.then(() => cloudSoon(), () => {});
    }
    S.log = res.snapshot.log;
    S.tpl = res.snapshot.tpl;
    return true;
  } catch (e) {
    return false;
  }
}

export function saveSoon() {
  clearTimeout(SAVE_T);
  SAVE_T = setTimeout(() => {
    SAVE_T = 0;
    if (!save() && !SAVE_FAIL_SHOWN) {
      SAVE_FAIL_SHOWN = true;
      toast('本机存储写不进去（空间满或隐私模式），记录可能丢，请先导出或截图留存', 1);
    }
  }, 400);
}

export let STORAGE_REDRAW_WAITING = false;

export function onStorage(ev) {
  if (ev.key !== SNAPSHOT_KEY && ev.key !== null) return;
  snapshotStore().refreshCollections(S);
  const listView = () => ['home', 'log', 'tpl'].includes(S.view);
  if (!listView()) return;
  const focused = document.activeElement;
  if (focused && focused.matches && focused.matches('#app .note, #app .tplname')) {
    if (STORAGE_REDRAW_WAITING) return;
    STORAGE_REDRAW_WAITING = true;
    document.addEventListener('focusout', () => {
      STORAGE_REDRAW_WAITING = false;
      if (listView()) draw();
    }, { once: true });
    return;
  }
  draw();
}


// The workspace's device settings and templates.
export function setMachineSettings(machine, material, startCorner) {
  S.machine = machine;
  S.material = material;
  if (startCorner) S.cutStartCorner = startCorner;
}

export function setMachineTemplates(list) {
  S.machineTemplates = list;
  return list;
}
