// The start view: the outside-DXF entry, the component families, and the
// newest templates and records.
import { ACTION } from './actions.js';
import { CATS, hasAction, runAction } from './main-component.js';
import { PAGES, esc } from './main-state.js';
import { BRAND, ICON, METAL_DEFS } from './page-art.js';

export const HOME_NEWEST = 3;
export const EXT_DXF_ACCEPT = '.dxf,application/dxf,application/x-dxf,application/octet-stream';

export function bannerHTML(name) {
  try {
    return hasAction(name) ? String(runAction(name) || '') : '';
  } catch (e) {
    return '';
  }
}

// The newest templates and records, from the list modules.
export function sectionHTML(name) {
  return hasAction(name) ? runAction(name) : '';
}

export function extDxfHTML() {
  return '<div class="sechead"><span class="sh-idx">DXF</span><span class="sh-tt">外文件转入</span><span class="sh-rule"></span></div>'
    + '<div class="menu extmenu"><button type="button" class="item" data-extdxf-open aria-label="外文件转入：选择 DXF 文件">'
    + '<span class="ic"><svg viewBox="0 0 100 70" aria-hidden="true">' + (pageArt().ICON.dxf || '') + '</svg></span>'
    + '<span class="nm">外文件转入</span><span class="ds">DXF · 桌面 / 手机 Download · 直达排版</span></button></div>'
    + '<input type="file" id="extdxf" accept="' + EXT_DXF_ACCEPT + '" hidden>';
}

export function home() {
  return pageArt().METAL_DEFS + bannerHTML(ACTION.UPD_BANNER) + bannerHTML(ACTION.NOTICE_BANNER) + extDxfHTML() + familiesHTML()
    + sectionHTML(ACTION.HOME_TEMPLATES) + sectionHTML(ACTION.HOME_RECORDS);
}

// The catalogue: one block of tiles per family. Records, templates and the
// outside-file entry join it from their own modules.
export function pageArt() {
  return { BRAND, ICON, METAL_DEFS };
}

export function catalogueHTML() {
  return pageArt().METAL_DEFS + familiesHTML();
}

export function familiesHTML() {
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
