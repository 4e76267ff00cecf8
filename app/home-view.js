// The start view: the outside-DXF entry, the component families, and the
// newest templates and records.
'use strict';

const HOME_NEWEST = 3;
const EXT_DXF_ACCEPT = '.dxf,application/dxf,application/x-dxf,application/octet-stream';

function bannerHTML(name) {
  try {
    return hasAction(name) ? String(globalThis[name]() || '') : '';
  } catch (e) {
    return '';
  }
}

function extDxfHTML() {
  return '<div class="sechead"><span class="sh-idx">DXF</span><span class="sh-tt">外文件转入</span><span class="sh-rule"></span></div>'
    + '<div class="menu extmenu"><button type="button" class="item" data-extdxf-open aria-label="外文件转入：选择 DXF 文件">'
    + '<span class="ic"><svg viewBox="0 0 100 70" aria-hidden="true">' + (pageArt().ICON.dxf || '') + '</svg></span>'
    + '<span class="nm">外文件转入</span><span class="ds">DXF · 桌面 / 手机 Download · 直达排版</span></button></div>'
    + '<input type="file" id="extdxf" accept="' + EXT_DXF_ACCEPT + '" hidden>';
}

function homeTemplatesHTML() {
  const tpls = listEntries('tpl');
  const link = tpls.length ? '<a class="sh-link" href="#" data-view="tpl">全部 ' + tpls.length + ' 个</a>' : '';
  return sectionHeadHTML('模板库', tpls.length, link)
    + entryListHTML(tpls.slice(0, HOME_NEWEST), tplHTML, '把常用的图案存成模板，下次点名字就原样调出——算完一组点「存为模板」。');
}

function homeRecordsHTML() {
  const recs = listEntries('log');
  const link = recs.length > HOME_NEWEST ? '<a class="sh-link" href="#" data-view="log">全部 ' + recs.length + ' 条</a>' : '';
  return sectionHeadHTML('工程记录', recs.length, link)
    + entryListHTML(recs.slice(0, HOME_NEWEST), recHTML, '还没有记录。算完一组，点页面底部的「保存工程记录」，可以写备注留着回溯。');
}

function home() {
  return pageArt().METAL_DEFS + bannerHTML('updBanner') + bannerHTML('noticeBanner') + extDxfHTML() + familiesHTML()
    + homeTemplatesHTML() + homeRecordsHTML();
}
