// What project records and parameter templates share: reading a stored entry
// safely, the pieces of their list rows, opening one into its component page
// and deleting one with undo. Entries may come from other pages or cloud
// sync, so every stored text is escaped and every stored unit checked.
import { applySavedVals, convertUnit } from '../calculator/main-component.js';
import { errorText, toast, toastAction } from '../calculator/main-feedback.js';
import { S, UNITS, draw, esc, putOpenState, restoreManufacturingMetadata, saveList, takeOpenState } from '../calculator/main-state.js';

export const LIST_KEYS = Object.freeze({ record: 'log', template: 'tpl' });
export const IDEO_SPACE = '\u3000';

export const ICON_OPEN = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M5 12h13M13 6l6 6-6 6" fill="none" '
  + 'stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>';
export const ICON_BIN = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M4 7h16M9 7V4h6v3M6 7l1 14h10l1-14M10 11v6M14 11v6" '
  + 'fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/></svg>';

export function isPlainRecord(v) {
  return !!v && typeof v === 'object' && !Array.isArray(v);
}

// The list as rows can show it: anything that is not an object is skipped.
export function listEntries(key) {
  return (Array.isArray(S[key]) ? S[key] : []).filter(isPlainRecord);
}

export function entryText(v) {
  return v === undefined || v === null ? '' : String(v);
}

export function storedUnitValid(unit) {
  return unit === undefined || unit === null || unit === 0 || unit === 1;
}

export function entryUnitName(entry) {
  const u = entry.unit === undefined || entry.unit === null ? 0 : entry.unit;
  return storedUnitValid(u) ? UNITS[u] : '单位无法识别';
}

export function entryVersion(entry) {
  return entry.calculationVersion ? String(entry.calculationVersion) : '旧版本';
}

export function isConflictCopy(entry) {
  return !!entry.sync_conflict || entryText(entry.id).includes(':conflict:');
}

export function searchTextOf(parts) {
  return parts.map(entryText).filter((x) => x !== '').join(' ').toLowerCase();
}

export function isNumberField(f) {
  return f.measure !== 'choice' && f.type !== 'txt' && !String(f.hint || '').startsWith('sel:');
}

// "YYYY-MM-DD HH:MM" in local time.
// Two saves within one millisecond must not share an id.
export function freshId(prefix, list) {
  let n = Date.now();
  const taken = new Set(list.filter(isPlainRecord).map((e) => e.id));
  while (taken.has(prefix + n)) n += 1;
  return prefix + n;
}

// The first three number fields as "label value", joined by ideographic spaces.
export function fieldPreview(fields, valueOf) {
  return fields.filter(isNumberField).slice(0, 3).map((f) => f.label + ' ' + valueOf(f)).join(IDEO_SPACE);
}

export function modeTitle(info, mode) {
  const m = (info.modes || []).find((x) => x[0] === mode);
  return m ? m[1] : '';
}

export function listSearchHTML(label, placeholder) {
  return '<label class="list-search"><span class="sr-only">' + esc(label) + '</span>'
    + '<input type="search" data-list-search placeholder="' + esc(placeholder) + '"></label>';
}

// Hides the rows the query does not match; a search that matches nothing
// says so under the search box instead of leaving an empty page.
export function filterListRows(box, text) {
  const q = text.trim().toLowerCase();
  let shown = 0;
  for (const row of document.querySelectorAll('#app .rec[data-search]')) {
    row.hidden = q !== '' && !row.getAttribute('data-search').includes(q);
    if (!row.hidden) shown += 1;
  }
  const label = box.closest('.list-search');
  let note = label.nextElementSibling && label.nextElementSibling.classList.contains('no-match') ? label.nextElementSibling : null;
  if (q === '' || shown) {
    if (note) note.remove();
    return;
  }
  if (!note) {
    note = document.createElement('p');
    note.className = 'empty no-match';
    note.setAttribute('role', 'status');
    label.insertAdjacentElement('afterend', note);
  }
  note.textContent = '没有找到与「' + text.trim() + '」相符的条目，换个词再试';
}

export function emptyListHTML(text) {
  return '<div class="log"><p class="empty">' + esc(text) + '</p></div>';
}

// The rows of a list, or its empty-list sentence when there are none.
export function entryListHTML(entries, rowHTML, emptyText) {
  return entries.length ? '<div class="log">' + entries.map(rowHTML).join('') + '</div>' : emptyListHTML(emptyText);
}

export function sectionHeadHTML(title, count, link) {
  return '<div class="sechead"><span class="sh-tt">' + esc(title) + '</span><span class="sh-ct">' + count + '</span>'
    + '<span class="sh-rule"></span>' + (link || '') + '</div>';
}

// One list row. Texts in `row` are escaped here; `input` is ready markup and
// the *Attr members are fixed attribute names.
export function entryRowHTML(row) {
  const id = esc(row.id);
  const open = row.canOpen ? '<button type="button" ' + row.openAttr + '="' + id + '" aria-label="调出">' + ICON_OPEN
    + '<span>调出</span></button>' : '';
  return '<div class="rec" ' + row.idAttr + '="' + id + '" data-search="' + esc(row.search) + '"><div class="main">'
    + '<div class="hdr"><span class="nm">' + esc(row.name) + '</span>'
    + (row.time ? '<span class="tm">' + esc(row.time) + '</span>' : '') + '</div>'
    + '<div class="pv">' + esc(row.preview) + '</div><div class="pv">' + esc(row.summary) + '</div>'
    + row.input + '</div><div class="acts">' + open
    + '<button type="button" ' + row.delAttr + '="' + id + '" aria-label="删除">' + ICON_BIN + '<span>删除</span></button>'
    + '</div></div>';
}

/* ---------- opening ---------- */

// Puts a stored entry's settings and values into the page. The page's other
// values follow into the entry's unit first (so they keep their real size);
// the entry's own values are then taken as stored. Any refusal changes nothing.
export function applyStoredEntry(entry, texts) {
  if (!storedUnitValid(entry.unit)) {
    toast(texts.badUnit, 1);
    return false;
  }
  const before = takeOpenState();
  try {
    restoreManufacturingMetadata(entry);
  } catch (e) {
    putOpenState(before);
    toast(texts.badMachine + errorText(e), 1);
    return false;
  }
  try {
    if (entry.unit === 0 || entry.unit === 1) convertUnit(entry.unit);
    applySavedVals(entry.k, isPlainRecord(entry.vals) ? entry.vals : {});
  } catch (e) {
    putOpenState(before);
    toast(texts.badValues + errorText(e), 1);
    return false;
  }
  return true;
}

/* ---------- deleting with undo ---------- */

export function drawListView() {
  if (['home', 'log', 'tpl'].includes(S.view)) draw();
}

export function hasStoreRemoval() {
  const storage = globalThis.OVStorage;
  return !!storage && typeof storage.remove === 'function';
}

// kind: "record" or "template". The browser database forgets the entry first,
// so a failure there leaves everything as it was.
export async function deleteListEntry(kind, id) {
  const key = LIST_KEYS[kind];
  const found = (Array.isArray(S[key]) ? S[key] : []).findIndex((e) => isPlainRecord(e) && e.id === id);
  if (found < 0) return false;
  const entry = S[key][found];
  if (hasStoreRemoval()) {
    try {
      await globalThis.OVStorage.remove(kind, id);
    } catch (e) {
      toast('删除失败，请重试', 1);
      return false;
    }
  }
  const before = S[key];
  const at = before.indexOf(entry);
  if (at < 0) return false;
  if (!saveList(key, before.filter((e) => e !== entry), true)) {
    toast('本机存储写不进去，请重试', 1);
    return false;
  }
  drawListView();
  toastAction(kind === 'template' ? '已删除模板' : '已删除工程记录', '撤销', async () => restoreListEntry(key, entry, at));
  return true;
}

// Puts a new entry first, keeping the newest `keep`; a failed save takes it back.
export function addListEntry(key, entry, keep) {
  const before = S[key];
  return saveList(key, [entry].concat(Array.isArray(before) ? before : []).slice(0, keep));
}

export async function restoreListEntry(key, entry, at) {
  const current = S[key];
  if (current.some((e) => isPlainRecord(e) && e.id === entry.id)) return;
  const next = current.slice();
  next.splice(Math.min(at, next.length), 0, entry);
  if (!saveList(key, next, true)) {
    throw new Error('本机存储写不进去');
  }
  drawListView();
}
