// The component page: field machinery over the engine, the guarded run, the
// triangle inputs, figures, and the markup of the page's sections.
import {
  E, MATERIAL_NAMES, PAGES, S, U, esc, fmt, forgetFieldText, hugeOut, isAutoManufacturing, pageOf, raw, readNumber, setFieldText,
  setFieldTexts, setUnitValues, stored, sv, val,
} from './main-state.js';
import { Engine } from '../platform/engine-client.js';
import { ACTION, knownAction } from './actions.js';

/* ---------- catalogue and field machinery (engine backed) ---------- */

export let CATS = [];

// A catalogue as the engine answers it: the engine's own, or the copy the
// page was built with, which the first view is drawn from while the engine compiles.
export function useCatalogue(cat) {
  CATS = cat.cats;
  PAGES.clear();
  for (const p of cat.pages) PAGES.set(p.k, p);
}

export function loadCatalogue() {
  useCatalogue(Engine.call('catalogue', {}));
}

export function engineRequest(k) {
  return { k, vals: S.vals, unit: S.unit, machining: S.manufacturingMode };
}

// Fields of the component's current mode with their problems, steps and the
// mode the run will use (a hidden stored mode falls back).
// A keystroke asks this three times for the same values (the field's mark,
// the run's guard, the ticked rows' key): the last answer is kept. Callers
// only read it.
let FIELDS_LAST = { key: null, info: null };

export function fieldsInfo(k) {
  const key = k + '\u0000' + S.unit + '\u0000' + JSON.stringify(S.vals);
  if (FIELDS_LAST.key === key) return FIELDS_LAST.info;
  const info = Engine.call('fields', { k, vals: S.vals, unit: S.unit });
  FIELDS_LAST = { key, info };
  return info;
}

export function fieldsOf(k) {
  try {
    return fieldsInfo(k).fields;
  } catch (e) {
    return [];
  }
}

export function inputIssue(k) {
  return fieldsInfo(k).issue;
}

export function markFieldValidity(input) {
  if (!input || !S.cur) return;
  const id = input.getAttribute('data-f');
  const f = fieldsOf(S.cur).find((x) => x.id === id);
  if (!f) return;
  const noteId = input.id + '-error';
  let note = document.getElementById(noteId);
  if (f.problem) {
    input.classList.add('bad');
    input.setAttribute('aria-invalid', 'true');
    input.setAttribute('aria-describedby', noteId);
    if (!note) {
      note = document.createElement('small');
      note.className = 'field-error';
      note.id = noteId;
      input.insertAdjacentElement('afterend', note);
    }
    note.textContent = f.problem;
  } else {
    input.classList.remove('bad');
    input.setAttribute('aria-invalid', 'false');
    input.removeAttribute('aria-describedby');
    if (note) note.remove();
  }
}

export function fnv1a36(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h.toString(36);
}

export function doneRevision(k) {
  const info = fieldsInfo(k);
  const rows = info.fields.map((f) => {
    const v = stored(f.id);
    return [f.id, v === undefined ? String(f.defText) : String(v)];
  });
  return fnv1a36(JSON.stringify([S.unit, S.manufacturingMode, info.mode === undefined ? null : info.mode, rows]));
}

export function doneKey(k, row) {
  return k + ':' + doneRevision(k) + ':' + row;
}

export function convertUnit(next) {
  if (next === S.unit) return;
  setUnitValues(next, Engine.call('convertUnit', { vals: S.vals, from: S.unit, to: next }).vals);
}

export function valsOf(k) {
  return Engine.call('valsOf', { k, vals: S.vals, unit: S.unit }).vals;
}

export function applySavedVals(k, vals) {
  setFieldTexts(Engine.call('applySavedVals', { k, vals: S.vals, saved: vals }).vals);
}

/* ---------- any triangle (v7) ---------- */

export const TRI_IDS = ['v7_A', 'v7_B', 'v7_C', 'v7_E', 'v7_F', 'v7_G'];
export const TRI_KEY = [['v7_A', 'A'], ['v7_B', 'B'], ['v7_C', 'C'], ['v7_E', 'E'], ['v7_F', 'F'], ['v7_G', 'G']];
export let TRI_ORDER = [];

export function triRead(id) {
  const v = stored(id);
  if (v === undefined) return null;
  const n = readNumber(v);
  return Number.isFinite(n) ? n : null;
}

export function triInit() {
  if (TRI_IDS.some((id) => stored(id) !== undefined)) return;
  setFieldText('v7_A', '50');
  setFieldText('v7_B', '40');
  setFieldText('v7_C', '30');
  TRI_ORDER = ['v7_A', 'v7_B', 'v7_C'];
}

export function triLinkField(id) {
  if (!TRI_IDS.includes(id)) return;
  const order = TRI_ORDER.filter((x) => x !== id && triRead(x) !== null);
  for (const x of TRI_IDS) if (x !== id && triRead(x) !== null && !order.includes(x)) order.push(x);
  if (triRead(id) !== null) order.push(id);
  while (order.length > 3) {
    const drop = order.shift();
    if (drop !== id) forgetFieldText(drop);
  }
  TRI_ORDER = order;
}

export function syncTriInputs(k, out) {
  if (k !== 'v7' || S.view !== 'calc') return;
  let o = out;
  if (!o || o.err) {
    try {
      triInit();
      o = Engine.call('run', engineRequest('v7'));
    } catch (e) {
      o = null;
    }
  }
  const solved = o && !o.err && o.tri ? (o.tri.values || o.tri) : null;
  for (const [id, letter] of TRI_KEY) {
    const input = document.getElementById(id);
    if (!input || document.activeElement === input) continue;
    const v = stored(id);
    if (v !== undefined && String(v).trim() !== '') continue;
    const n = solved ? solved[letter] : undefined;
    const text = typeof n === 'number' && Number.isFinite(n) ? (letter >= 'E' ? fmt(n, 2) : fmt(n)) : '';
    if (input.value !== text) input.value = text;
  }
}

/* ---------- guarded run ---------- */

// `forView`: the page's own views, which read no geometry, ask for less.
export function calcOutput(k, forView) {
  if (k === 'v7') triInit();
  const issue = inputIssue(k);
  if (issue) return E('参数没有填完整', issue.message + '；补齐后才能生成图纸和交付文件。');
  let out;
  try {
    out = Engine.call('run', forView ? Object.assign(engineRequest(k), { view: true }) : engineRequest(k));
  } catch (e) {
    const m = e && e.message !== undefined ? String(e.message) : String(e);
    if (m.startsWith('标记豁口')) return E('标记豁口不适合当前料边', m);
    if (m === '数量必须填整数') return E('数量要填整数', '份数、页数、孔数及查看序号不能填小数，请修改输入。');
    return E('算不出来', '输入的数据超出了几何范围，请检查。');
  }
  if (out && out.err) return out;
  const huge = hugeOut(out);
  if (huge !== null) return E('数字大得不像话', '「' + huge + '」比一公里还大，多半是多打了一个 0；请检查输入。');
  return out;
}

/* ---------- figures ---------- */

export const HOTS = new Map();
export const HOTS_MAX = 120;

// Zones are registered before the drawing is inserted, so the drawing that
// was just registered is never the one evicted, nor any drawing on screen.
export function registerHots(id, zones) {
  if (!id || !zones || !zones.length) return;
  HOTS.delete(id);
  HOTS.set(id, zones);
  if (HOTS.size <= HOTS_MAX) return;
  const onPage = new Set(Array.from(document.querySelectorAll('svg[data-hid]'), (el) => el.getAttribute('data-hid')));
  for (const old of HOTS.keys()) {
    if (old === id || onPage.has(old)) continue;
    HOTS.delete(old);
    return;
  }
}

// Drawing ids count on across the page's life, so every drawing's grid and
// tap zones keep a name of their own.
export let GID = 1;

// `request` may be a copy taken earlier: a drag or the viewer keeps drawing
// what was bound, whatever is typed meanwhile.
// Zone segments arrive as numbers, four a segment; each zone keeps its own
// stretch of the one array. The markup arrives as the text beside the answer.
export function figureOf(request, which, tau) {
  const { value: ans, numbers, text } = Engine.callNumbers('figure', {
    request, which: which === 'fig2' ? 2 : 1, tau, gid: GID, view: { yaw: S.rot.yaw, el: S.rot.el },
    segNumbers: true, svgApart: true,
  });
  GID = ans.gid;
  for (const [id, zones] of Object.entries(ans.zones || {})) {
    for (const z of zones) {
      const [from, count] = z.segsAt;
      z.segs = numbers.subarray(4 * from, 4 * (from + count));
      delete z.segsAt;
    }
    registerHots(id, zones);
  }
  return text;
}

export function renderFigure(k, which, tau) {
  return figureOf(engineRequest(k), which, tau);
}

// Actions the modules above the calculator offer (figures, lists, documents),
// named by the constants of actions.js; a control shows only when its action
// is there. A name outside those constants throws, offered or asked for.
const ACTIONS = new Map();

export function offerActions(actions) {
  for (const [name, fn] of Object.entries(actions)) {
    if (typeof fn !== 'function') throw new Error('page action without a function: ' + name);
    ACTIONS.set(knownAction(name), fn);
  }
}

export function hasAction(name) {
  return ACTIONS.has(knownAction(name));
}

export function runAction(name, ...args) {
  if (!hasAction(name)) throw new Error('page action not offered: ' + name);
  return ACTIONS.get(name)(...args);
}

// The export-format registry of the documents, offered by the page's entry.
let EXPORT_FORMATS = null;

export function offerExportFormats(registry) {
  EXPORT_FORMATS = registry;
}

export function exportSupported(id) {
  const reg = EXPORT_FORMATS;
  try {
    return !!(reg && reg.supports(id, S.manufacturingMode));
  } catch (e) {
    return false;
  }
}

export const swatch = (cls, text) => '<span class="sw-item"><i class="sw ' + cls + '"></i>' + text + '</span>';
export const STRETCH_NOTE = /[高宽]度方向放大 [\d.]+ 倍显示/;

export function figureBody(k, which, tau) {
  try {
    return { svg: renderFigure(k, which, tau) };
  } catch (e) {
    return { alert: e && e.message !== undefined ? e.message : String(e) };
  }
}

// The machine outline as the automatic exporters will cut it, in millimetres.
export function machineContourHTML(k) {
  let svg = '';
  try {
    const g = Engine.call('autoSourceGeometry', { request: engineRequest(k) });
    if (g) svg = Engine.call('sheet.svg', { unit: 'mm', entities: g.entities, annotations: g.annotations, profile: 'auto' });
  } catch (e) {
    svg = '';
  }
  if (!svg) return '<div class="sect"><div class="alert">此构件尚无独立机器几何，不能据此预览下料。</div></div>';
  svg = svg.replace(/^<\?xml[^>]*\?>\s*/, '').replace(/^<svg\b/, '<svg class="dwg" role="img" aria-label="机器制造几何，单位毫米"');
  return '<div class="sect"><div class="hd figbar"><b class="figname">机器制造轮廓 · mm</b></div>'
    + '<div id="auto-cut-preview" class="sheet">' + svg + '</div>'
    + '<div class="key">' + swatch('sw-fig', 'CUT 实线切割') + swatch('sw-mark', 'BEND 虚线仅供折弯参考') + '</div>'
    + '<p class="exnote">这里显示统一几何的净轮廓；排版、共边及割缝补偿须在自动化排版中确认，屏幕缩放不是实物比例。</p></div>';
}

export const RESET_VIEW_HTML = '<button id="resetv" type="button" aria-label="复位视角">复位</button>';

// The main figure's legend, formed or flat.
export function figLegendHTML(formed, figName) {
  if (formed) return swatch('sw-accent-ink', '成形后形状') + swatch('sw-mark', '接缝边') + '<span class="fig-caption">拖动图纸可转视角</span>';
  return swatch('sw-accent-ink', '下料轮廓') + swatch('sw-mark', '标注') + '<span class="fig-caption">' + esc(figName)
    + ' · 点线条看尺寸</span>';
}

// A stretched flat drawing says so below its legend.
export function stretchNoteHTML(svg) {
  const note = svg ? STRETCH_NOTE.exec(svg) : null;
  return note ? '<p class="exnote">' + note[0] + '，图上标注的数字都是实际尺寸</p>' : '';
}

export function figuresHTML(k, out) {
  // The sentence is said by the live line and the field's note; the figure's
  // place keeps its size and names the problem.
  if (out.err) return '<div class="sect"><div class="alert fig-alert"><b>' + esc(out.err[0]) + '</b></div></div>';
  let h = '';
  const tau = out.solid ? (S.tau[k] || 0) : 0;
  const formed = tau > 0.001;
  if (out.fig) {
    const figName = formed ? '立体样' : '展开图';
    const body = figureBody(k, 'fig', tau);
    let tools = '';
    if (out.solid && hasAction(ACTION.ANIMATE)) {
      tools += '<button id="roll" type="button" class="' + (formed ? 'on' : '') + '" aria-label="' + (formed ? '摊平' : '卷成立体')
        + '"><svg viewBox="0 0 24 24" aria-hidden="true"><ellipse cx="12" cy="6" rx="7" ry="3" fill="none" stroke="currentColor" '
        + 'stroke-width="2"/><path d="M5 6v12c0 1.7 3.1 3 7 3s7-1.3 7-3V6" fill="none" stroke="currentColor" stroke-width="2"/></svg>'
        + '<b class="rolllbl">' + (formed ? '摊平' : '立体') + '</b></button>';
    }
    if (formed && hasAction(ACTION.ANIMATE)) tools += RESET_VIEW_HTML;
    if (hasAction(ACTION.ZOOM)) tools += '<button id="zoomb" type="button" aria-label="全屏">全屏</button>';
    h += '<div class="sect"><div class="hd figbar"><b class="figname">' + figName + '</b><span class="tools">' + tools + '</span></div>';
    if (body.alert !== undefined) {
      h += '<div class="alert">' + esc(body.alert) + '</div>';
    } else {
      h += '<div id="sheet" class="sheet" data-fig="' + esc(out.figName || figName) + '"><div id="figbox">' + body.svg + '</div></div>';
    }
    h += '<div id="popslot"></div><div class="key">' + figLegendHTML(formed, out.figName || figName) + '</div>';
    h += formed ? '' : stretchNoteHTML(body.svg);
    h += '</div>';
  }
  if (out.fig2) {
    const body = figureBody(k, 'fig2', 0);
    const zoom2 = hasAction(ACTION.ZOOM) ? '<span class="tools"><button id="zoomb2" type="button" aria-label="全屏">全屏</button></span>' : '';
    h += '<div class="sect"><div class="hd figbar"><b class="figname">' + esc(out.fig2Name || '俯视图') + '</b>' + zoom2 + '</div>';
    if (body.alert !== undefined) h += '<div class="alert">' + esc(body.alert) + '</div>';
    else h += '<div id="sheet2" class="sheet" data-which="2"><div id="figbox2">' + body.svg + '</div></div>';
    h += '<div id="popslot2"></div><div class="key">' + swatch('sw-accent-ink', '展开轮廓') + swatch('sw-mark', '标注')
      + '<span class="fig-caption">点线条看尺寸</span></div></div>';
  }
  if (S.manufacturingMode === 'AUTO') h += machineContourHTML(k);
  return h;
}

/* ---------- component page ---------- */

export let FLOW_RESULT_VALID = false;
export function markResultValid(valid) {
  FLOW_RESULT_VALID = valid;
}

export function rowUnit(row) {
  return row.length > 4 && row[4] !== undefined && row[4] !== null ? row[4] : U();
}

export function liveHTML(k, out) {
  if (out.err) return '<p class="liveerror">' + esc(out.err[0]) + '：' + esc(out.err[1]) + '</p>';
  const key = out.key || [];
  if (!key.length) return '<p class="livevalues">图纸已更新</p>';
  const hl = key.filter((r) => r[3]);
  const rows = (hl.length ? hl : key).slice(0, 2);
  return '<p class="livevalues">' + rows.map((r) => '<span>' + r[0] + ' <b>' + r[2] + rowUnit(r) + '</b></span>').join('')
    + '</p>';
}

// The options of a choice field, the one in force marked `sel`.
function choiceList(f) {
  const choices = f.choices || String(f.hint).slice(4).split(',');
  const numeric = choices.every((c) => Number.isFinite(readNumber(c)));
  const v = stored(f.id);
  const opts = choices.map((c) => ({ value: c, legacy: false }));
  if (numeric && v !== undefined && String(v) !== '' && !choices.includes(String(v)) && readNumber(v) !== readNumber(f.def)) {
    opts.push({ value: String(v), legacy: true });
  }
  if (f.id === 'v6_align' && v === '一头对齐' && !choices.includes(v)) opts.push({ value: v, legacy: true });
  const num = val(f.id, f.def);
  const text = sv(f.id, f.def);
  return opts.map((o) => Object.assign(o, {
    sel: numeric && !(f.id === 'v6_align' && o.legacy) ? readNumber(o.value) === num : o.value === text,
  }));
}

export function choiceOptions(f) {
  return choiceList(f).map((o) => {
    const label = o.legacy ? esc(o.value) : o.value;
    return '<option value="' + esc(o.value) + '"' + (o.sel ? ' selected' : '') + '>' + label + '</option>';
  }).join('');
}

// What the page shows in a field, as text: the chosen option, the typed text,
// or the number the run uses.
export function fieldShownText(f) {
  if (f.measure === 'choice') {
    const chosen = choiceList(f).find((o) => o.sel);
    return chosen ? chosen.value : sv(f.id, f.def);
  }
  if (f.type === 'txt') return String(sv(f.id, '')).trim();
  return String(val(f.id, f.def));
}

export function fieldHTML(f) {
  const id = esc(f.id);
  if (f.measure === 'choice') {
    return '<label class="fld"><span class="lb">' + f.label + '</span><select id="' + id + '" data-f="' + id
      + '" data-re="1">' + choiceOptions(f) + '</select></label>';
  }
  const txt = f.type === 'txt';
  let h = '<label class="fld' + (txt ? ' wide' : '') + '"><span class="lb">' + f.label + '</span>';
  if (f.unitHint) h += '<em class="u">' + f.unitHint + '</em>';
  if (f.hint && !String(f.hint).startsWith('sel:')) h += '<em>' + f.hint + '</em>';
  h += '<input ' + (txt ? 'type="text"' : 'type="number" inputmode="decimal" required') + ' id="' + id + '" data-f="' + id
    + '" placeholder="' + esc(f.defText) + '" value="' + esc(raw(f.id, '')) + '"';
  if (f.problem) {
    h += ' class="bad" aria-invalid="true" aria-describedby="' + id + '-error"><small class="field-error" id="' + id
      + '-error">' + esc(f.problem) + '</small>';
  } else {
    h += ' aria-invalid="false">';
  }
  return h + '</label>';
}

export function projectSummaryText() {
  const parts = [S.projectName, MATERIAL_NAMES[S.material]].filter((x) => x);
  return parts.length ? parts.join(' · ') : '可选 · 保存与导出时使用';
}

export function inputsHTML(k) {
  const p = pageOf(k);
  const info = fieldsInfo(k);
  let h = '';
  if (info.modes && info.modes.length) {
    const hidden = new Set(info.hiddenModes || []);
    h += '<label class="sect fld mode-field"><span class="lb">构件形态</span><select data-mode-select>'
      + info.modes.filter((m) => !hidden.has(m[0])).map((m) => '<option value="' + esc(m[0]) + '"'
        + (m[0] === info.mode ? ' selected' : '') + '>' + m[1] + (m[2] ? ' · ' + m[2] : '') + '</option>').join('')
      + '</select></label>';
  }
  if (!info.steps) throw new Error(p.name + '尚未定义输入任务');
  const seen = info.steps.flatMap((s) => s.fields);
  const ids = info.fields.map((f) => f.id);
  if (seen.length !== ids.length || new Set(seen).size !== seen.length || !ids.every((id) => seen.includes(id))) {
    throw new Error(p.name + '的输入步骤与字段定义不一致');
  }
  const byId = new Map(info.fields.map((f) => [f.id, f]));
  info.steps.forEach((step, i) => {
    h += '<div class="sect fields-wrap" data-input-batch="' + i + '" data-input-title="' + esc(step.name) + '">'
      + '<div class="hd">' + esc(step.name) + '<span class="unit">长度单位 ' + U() + '</span></div><div class="fields">'
      + step.fields.map((id) => fieldHTML(byId.get(id))).join('') + '</div></div>';
  });
  h += '<details class="project-meta"><summary>工程信息<small>' + esc(projectSummaryText()) + '</small></summary>'
    + '<div class="project-fields"><label class="fld wide"><span class="lb">工程名称</span><input type="text" '
    + 'data-project-name maxlength="120" placeholder="工程 / 管线 / 部位" value="' + esc(S.projectName) + '"></label>'
    + '<label class="fld"><span class="lb">材料</span><select data-project-material><option value="">未指定</option>'
    + Object.keys(MATERIAL_NAMES).map((m) => '<option value="' + esc(m) + '"' + (S.material === m ? ' selected' : '') + '>'
      + MATERIAL_NAMES[m] + '</option>').join('')
    + '</select></label></div></details>';
  return h;
}

// A value without a number ("不显示") is no length: no unit after it.
export function valueUnit(value, unit) {
  return /\d/.test(String(value)) ? unit : '';
}

export function rowHTML(kind, i, row, unit, ticked, extra) {
  return '<button type="button" class="row' + (extra || '') + (ticked ? ' done' : '') + '" data-done="' + kind + i + '">'
    + '<span class="no">' + (i + 1) + '</span><span class="lb">' + row[0] + (row[1] ? '<small>' + row[1] + '</small>' : '')
    + '</span><span class="vs"><span class="v">' + row[2] + '<u>' + valueUnit(row[2], unit) + '</u></span>'
    + (kind === 'l' && row.length > 3 && row[3] !== undefined && row[3] !== null && row[3] !== '' ? '<span class="v2">' + row[3] + '</span>' : '')
    + '</span></button>';
}

export function tableHTML(t) {
  const head = t.head || [];
  const hl = Array.isArray(t.hl) ? t.hl : (t.hl === undefined || t.hl === null ? [] : [t.hl]);
  return '<div class="sect"><details class="more"><summary>' + (t.title || '全部数据') + '</summary><div class="scroll"><table>'
    + '<thead><tr>' + head.map((c) => '<th>' + c + '</th>').join('') + '</tr></thead><tbody>'
    + (t.rows || []).map((r, i) => '<tr' + (hl.includes(i) ? ' class="hl"' : '') + '>' + r.map((c, j) => '<td data-label="'
      + esc(head[j] === undefined ? '数据' : head[j]) + '">' + c + '</td>').join('') + '</tr>').join('')
    + '</tbody></table></div></details></div>';
}

export const ICON_SAVE = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M5 3h11l3 3v15H5zM8 3v6h8V3M8 21v-7h8v7" fill="none" stroke="currentColor" stroke-width="2"/></svg>';
export const ICON_DOWN = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M12 3v12M6 10l6 6 6-6M4 21h16" fill="none" stroke="currentColor" stroke-width="2"/></svg>';
export const ICON_NEST = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M3 3h18v18H3zM3 12h9V3M12 21v-6h9" fill="none" stroke="currentColor" stroke-width="2"/></svg>';
export const ICON_TPL = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M4 4h16v5H4zM4 13h7v7H4zM15 13h5v7h-5" fill="none" stroke="currentColor" stroke-width="2"/></svg>';
export const ICON_SHEET = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M6 2h9l4 4v16H6zM9 11h7M9 15h7M9 19h4" fill="none" stroke="currentColor" stroke-width="2"/></svg>';

// A button appears only once the module that acts on it is loaded.
export function deliveryHTML(out) {
  const auto = isAutoManufacturing();
  const btn = (id, html, gost) => '<button type="button" id="' + id + '" class="save-btn' + (gost ? ' gost' : '') + '">' + html + '</button>';
  const shown = {
    savebtn: hasAction(ACTION.ADD_LOG),
    dxfbtn: !!out.fig && hasAction(ACTION.OPEN_DXF_SHEET) && exportSupported('component-dxf'),
    nestbtn: auto && !!out.fig && hasAction(ACTION.OPEN_NESTING_SHEET),
    workgroupbtn: auto && !!out.fig && hasAction(ACTION.OPEN_ADD_TO_WORKGROUP),
    tplbtn: hasAction(ACTION.TPL_SAVE),
    pdfbtn: hasAction(ACTION.OPEN_PDF_SHEET) && exportSupported('component-pdf'),
  };
  let pdfLabel = '作业单 PDF';
  try {
    pdfLabel = EXPORT_FORMATS.get('component-pdf').label || pdfLabel;
  } catch (e) { /* registry not loaded: the button is hidden anyway */ }
  const html = {
    savebtn: ICON_SAVE + '保存工程记录',
    dxfbtn: ICON_DOWN + '单构件 CAD 图纸（DXF / SVG）',
    nestbtn: ICON_NEST + '用当前参数排版并生成切割路径',
    workgroupbtn: '将当前参数加入工作组',
    tplbtn: ICON_TPL + '存为模板',
    pdfbtn: ICON_SHEET + esc(pdfLabel),
  };
  let main;
  let side;
  let sub;
  if (auto && shown.nestbtn) {
    main = ['nestbtn'];
    side = ['workgroupbtn'];
    sub = ['dxfbtn', 'savebtn', 'tplbtn', 'pdfbtn'];
  } else {
    main = ['savebtn'];
    side = [];
    // Without the nesting workspace the single-part drawing still has a way out.
    sub = ['dxfbtn', 'tplbtn', 'pdfbtn'];
  }
  const list = (ids, gost) => ids.filter((id) => shown[id]).map((id) => btn(id, html[id], gost || id === 'workgroupbtn')).join('');
  const more = list(sub, true);
  return '<div class="sect"><div class="acts-main">' + list(main) + list(side) + '</div>'
    + (more ? '<details class="acts-more"><summary>更多保存与导出</summary><div class="acts-sub">' + more + '</div></details>' : '')
    + '<p class="tip">' + (auto ? '生产交付请先排版，再导出整板 DXF 或设备程序；单构件 DXF 仅供外部 CAD 使用。'
      : '手动下料请看屏幕图纸与尺寸；可保存记录，作业单 PDF 可打印给工人。') + ' 全部在本机离线生成。</p></div>';
}

export function resultsHTML(k, out) {
  if (out === undefined) out = calcOutput(k, true);
  // An empty delivery stage keeps "next" on the last input step, which then
  // says why the result cannot be delivered.
  if (out.err) return '<div class="sect"><div class="acts-main"></div></div>';
  let h = '';
  const tick = ((out.key || []).length || (out.list || []).length) ? doneKey(k, '') : '';
  const key = out.key || [];
  if (key.length) {
    h += '<div class="sect"><div class="hd">关键尺寸<span class="r">点一行可划掉</span></div><div class="list">'
      + key.map((r, i) => rowHTML('k', i, r, rowUnit(r), S.done[tick + 'k' + i], r[3] ? ' key-row' : '')).join('')
      + '</div></div>';
  }
  const list = out.list || [];
  if (list.length) {
    h += '<div class="sect"><div class="hd">料单<span class="r">' + list.length + ' 项</span></div><div class="list">'
      + list.map((r, i) => rowHTML('l', i, r, U(), S.done[tick + 'l' + i], '')).join('') + '</div></div>';
  }
  const tables = out.tables || (out.table ? [Object.assign({ title: '全部数据' }, out.table)] : []);
  for (const t of tables) h += tableHTML(t);
  if (out.tip) h += '<div class="sect"><p class="tip">' + out.tip + '</p></div>';
  return h + deliveryHTML(out);
}

export function page(k) {
  const out = calcOutput(k, true);
  markResultValid(!out.err);
  return '<div id="flow-head" role="status" aria-live="polite"></div>'
    + '<div id="pfig">' + figuresHTML(k, out) + '</div>'
    + '<div id="pin"><div id="plive" aria-label="即时结果">' + liveHTML(k, out) + '</div>' + inputsHTML(k) + '</div>'
    + '<div id="pout">' + resultsHTML(k, out) + '</div>'
    + '<div id="flow-nav"><button type="button" data-flow="back">上一步</button>'
    + '<button type="button" data-flow="next">下一步</button></div>';
}

