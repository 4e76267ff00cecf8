// Parameter templates: the save panel, the template list and its rows,
// opening and deleting a template.
import { recordTime, stamp } from '../calculator/file-names.js';
import { HOME_NEWEST } from '../calculator/home-view.js';
import { fieldsInfo, fieldsOf, valsOf } from '../calculator/main-component.js';
import { EX_OV, errorText, ovClose, ovOpen, toast } from '../calculator/main-feedback.js';
import { APP_VERSION, S, esc, go, manufacturingMetadata, manufacturingSummary, modeOf, pageOf, save, setFieldText } from '../calculator/main-state.js';
import { IDEO_SPACE, addListEntry, applyStoredEntry, deleteListEntry, entryListHTML, entryRowHTML, entryText, entryUnitName, entryVersion, fieldPreview, freshId, isConflictCopy, isPlainRecord, listEntries, listSearchHTML, modeTitle, searchTextOf, sectionHeadHTML } from './list-entries.js';

export const TPL_KEEP = 200;

export function templateDefaultName(k) {
  const info = fieldsInfo(k);
  const title = modeTitle(info, info.mode);
  return pageOf(k).name + (title ? '-' + title : '') + ' ' + stamp().slice(0, 5);
}

export function newTemplate(k, name) {
  const now = Date.now();
  const tpl = {
    id: freshId('t', S.tpl), name, k, md: modeOf(k), unit: S.unit, calculationVersion: APP_VERSION,
  };
  Object.assign(tpl, manufacturingMetadata(k));
  tpl.vals = valsOf(k);
  tpl.at = now;
  return tpl;
}

// Any refusal keeps the panel open with the typed name.
export function tplSaveFrom(k, input, fallback) {
  const name = input.value.trim() || fallback;
  let tpl;
  try {
    tpl = newTemplate(k, name);
  } catch (e) {
    toast('模板没有保存：' + errorText(e), 1);
    return;
  }
  if (!addListEntry('tpl', tpl, TPL_KEEP)) {
    toast('模板没有保存：本机存储空间不足，请清理后重试', 1);
    return;
  }
  ovClose();
  toast('已存模板：' + name);
}

export function tplSave() {
  const k = S.cur;
  if (!pageOf(k)) return;
  const fallback = templateDefaultName(k);
  ovOpen('存为模板', '<label class="fld wide"><span class="lb">模板名称</span><input type="text" id="tplnm" value="'
    + esc(fallback) + '"></label><p class="tip">形态、参数、单位一起存下，下次点模板名即可原样调出。</p>'
    + '<button type="button" id="tplgo" class="save-btn">保存模板</button><p class="exnote">存本机，离线可用</p>');
  const panel = EX_OV;
  const input = panel && panel.querySelector('#tplnm');
  if (!input) return;
  panel.querySelector('#tplgo').addEventListener('click', () => tplSaveFrom(k, input, fallback));
  input.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' || ev.isComposing) return;
    ev.preventDefault();
    tplSaveFrom(k, input, fallback);
  });
  // After the panel host has focused its close button.
  requestAnimationFrame(() => {
    if (EX_OV !== panel) return;
    input.focus();
    input.select();
  });
}

export function templateDate(at) {
  const n = Number(at);
  const d = new Date(Number.isFinite(n) && at !== undefined && at !== null ? n : Date.now());
  return recordTime(Number.isNaN(d.getTime()) ? new Date() : d).slice(0, 10);
}

export function templatePreview(t, p) {
  if (!p) return '';
  const vals = isPlainRecord(t.vals) ? t.vals : {};
  return fieldPreview(fieldsOf(t.k), (f) => {
    const v = vals[f.id];
    return v === undefined || v === null || String(v) === '' ? f.defText : String(v);
  });
}

export function templateModeTitle(t, p) {
  return p && t.md !== undefined && t.md !== null ? modeTitle(p, t.md) : '';
}

export function tplHTML(t) {
  const p = pageOf(t.k);
  const name = entryText(t.name);
  const mode = templateModeTitle(t, p);
  const preview = templatePreview(t, p);
  const unit = entryUnitName(t);
  const summary = manufacturingSummary(t);
  const head = p ? p.name + (mode ? IDEO_SPACE + mode : '') + IDEO_SPACE : '';
  return entryRowHTML({
    idAttr: 'data-tid', id: entryText(t.id), openAttr: 'data-tplopen', delAttr: 'data-tpldel', canOpen: !!p,
    search: searchTextOf([name, p ? p.name : '', mode, preview, summary, unit]),
    name: (p ? name : '不可用模板') + (isConflictCopy(t) ? ' · 冲突副本' : ''),
    time: templateDate(t.at),
    preview: (head + preview ? head + preview + ' · ' : '') + unit + ' · ' + entryVersion(t),
    summary,
    input: '<input class="tplname" type="text" data-tplnm="' + esc(entryText(t.id)) + '" value="' + esc(name)
      + '" placeholder="模板名称" aria-label="模板名称">',
  });
}

export function tplPage() {
  const tpls = listEntries('tpl');
  return '<p class="eyebrow">本机最近 ' + tpls.length + ' 个</p>'
    + listSearchHTML('搜索模板', '搜索模板、构件、参数或单位')
    + entryListHTML(tpls, tplHTML, '还没有模板。算完一组，点页面底部的「存为模板」，写个认得出的名字（如「3 号炉 φ200 弯头」）。');
}

export function tplOpen(id) {
  const t = listEntries('tpl').find((x) => x.id === id);
  const p = t ? pageOf(t.k) : null;
  if (!p) return;
  const ok = applyStoredEntry(t, {
    badUnit: '这个模板的单位无法识别（只认 cm 或 mm），没有调出',
    badMachine: '模板设备参数无效：',
    badValues: '这个模板调不出来：',
  });
  if (!ok) return;
  if (t.md !== undefined && t.md !== null && p.modes && p.modes.length) setFieldText(t.k + '_mode', String(t.md));
  const saved = save();
  go('calc', t.k);
  if (saved) toast('已调出模板：' + entryText(t.name));
  else toast('本机存储写不进去（空间满或隐私模式），记录可能丢，请先导出或截图留存', 1);
}

export function tplDelete(id) {
  return deleteListEntry('template', id);
}

// The home view's newest few.
export function homeTemplatesHTML() {
  const tpls = listEntries('tpl');
  const link = tpls.length ? '<a class="sh-link" href="#" data-view="tpl">全部 ' + tpls.length + ' 个</a>' : '';
  return sectionHeadHTML('模板库', tpls.length, link)
    + entryListHTML(tpls.slice(0, HOME_NEWEST), tplHTML, '把常用的图案存成模板，下次点名字就原样调出——算完一组点「存为模板」。');
}
