// Project records: saving the component page as one, the records list and its
// rows, opening and deleting a record.
import { recordTime } from '../calculator/file-names.js';
import { HOME_NEWEST } from '../calculator/home-view.js';
import { fieldsInfo, valsOf } from '../calculator/main-component.js';
import { errorText, toast } from '../calculator/main-feedback.js';
import { $, APP_VERSION, S, esc, go, manufacturingMetadata, manufacturingSummary, pageOf, save, val } from '../calculator/main-state.js';
import { IDEO_SPACE, addListEntry, applyStoredEntry, deleteListEntry, entryListHTML, entryRowHTML, entryText, entryUnitName, entryVersion, fieldPreview, freshId, isConflictCopy, listEntries, listSearchHTML, modeTitle, searchTextOf, sectionHeadHTML } from './list-entries.js';

export const LOG_KEEP = 60;
export const SAVE_FLASH_MS = 1400;
export let SAVE_FLASH_T = 0;

export function recordPreview(k) {
  const info = fieldsInfo(k);
  const title = modeTitle(info, info.mode);
  const fields = fieldPreview(info.fields, (f) => String(val(f.id, f.def)));
  return title ? title + IDEO_SPACE + fields : fields;
}

export function newRecord(k) {
  const rec = {
    id: freshId('r', S.log), k, t: recordTime(new Date()), pv: recordPreview(k), note: '', vals: valsOf(k), unit: S.unit,
    calculationVersion: APP_VERSION,
  };
  return Object.assign(rec, manufacturingMetadata(k));
}

export function flashSaveButton(ok) {
  const b = $('#savebtn');
  if (!b) return;
  clearTimeout(SAVE_FLASH_T);
  if (!b.hasAttribute('data-label')) b.setAttribute('data-label', b.innerHTML);
  b.classList.add('ok');
  b.textContent = ok ? '已存' : '未存';
  SAVE_FLASH_T = setTimeout(() => {
    b.classList.remove('ok');
    b.innerHTML = b.getAttribute('data-label');
    b.removeAttribute('data-label');
  }, SAVE_FLASH_MS);
}

export function addLog() {
  const k = S.cur;
  if (!pageOf(k)) return;
  let rec;
  try {
    rec = newRecord(k);
  } catch (e) {
    toast('工程记录没有保存：' + errorText(e), 1);
    flashSaveButton(false);
    return;
  }
  const ok = addListEntry('log', rec, LOG_KEEP);
  if (!ok) {
    toast('工程记录没有保存：本机存储空间不足，请先导出或截图留存', 1);
  }
  flashSaveButton(ok);
}

export function recHTML(r) {
  const p = pageOf(r.k);
  const pv = entryText(r.pv);
  const unit = entryUnitName(r);
  const summary = manufacturingSummary(r);
  const note = entryText(r.note);
  return entryRowHTML({
    idAttr: 'data-id', id: entryText(r.id), openAttr: 'data-open', delAttr: 'data-del', canOpen: !!p,
    search: searchTextOf([p ? p.name : '', pv, note, summary, unit]),
    name: (p ? p.name : '不可用构件') + (isConflictCopy(r) ? ' · 冲突副本' : ''),
    time: entryText(r.t),
    preview: (pv ? pv + ' · ' : '') + unit + ' · ' + entryVersion(r),
    summary,
    input: '<input class="note" type="text" data-note="' + esc(entryText(r.id)) + '" value="' + esc(note)
      + '" placeholder="备注：管线号、部位、班组…" aria-label="备注">',
  });
}

export function logPage() {
  const recs = listEntries('log');
  return '<p class="eyebrow">本机最近 ' + recs.length + ' 条</p>'
    + listSearchHTML('搜索工程记录', '搜索构件、参数、单位或备注')
    + entryListHTML(recs, recHTML, '还没有记录。');
}

export function openLog(id) {
  const rec = listEntries('log').find((r) => r.id === id);
  if (!rec || !pageOf(rec.k)) return;
  const ok = applyStoredEntry(rec, {
    badUnit: '这条工程记录的单位无法识别（只认 cm 或 mm），没有调出',
    badMachine: '工程设备参数无效：',
    badValues: '这条工程记录调不出来：',
  });
  if (!ok) return;
  if (!save()) toast('本机存储写不进去（空间满或隐私模式），记录可能丢，请先导出或截图留存', 1);
  go('calc', rec.k);
}

export function delLog(id) {
  return deleteListEntry('record', id);
}

// The home view's newest few.
export function homeRecordsHTML() {
  const recs = listEntries('log');
  const link = recs.length > HOME_NEWEST ? '<a class="sh-link" href="#" data-view="log">全部 ' + recs.length + ' 条</a>' : '';
  return sectionHeadHTML('工程记录', recs.length, link)
    + entryListHTML(recs.slice(0, HOME_NEWEST), recHTML, '还没有记录。算完一组，点页面底部的「保存工程记录」，可以写备注留着回溯。');
}
