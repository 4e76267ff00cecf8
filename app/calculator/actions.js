// The names of the actions the page's parts offer one another. Registration
// and lookup go through these constants, so a misspelt name fails at once
// instead of quietly hiding a control.
export const ACTION = Object.freeze({
  HOME: 'home',
  LOG_PAGE: 'logPage',
  TPL_PAGE: 'tplPage',
  ADD_LOG: 'addLog',
  OPEN_LOG: 'openLog',
  DEL_LOG: 'delLog',
  TPL_SAVE: 'tplSave',
  TPL_OPEN: 'tplOpen',
  TPL_DELETE: 'tplDelete',
  HOME_TEMPLATES: 'homeTemplatesHTML',
  HOME_RECORDS: 'homeRecordsHTML',
  BIND_FIG: 'bindFig',
  ANIMATE: 'animate',
  ZOOM: 'zoom',
  OPEN_DXF_SHEET: 'openDxfSheet',
  OPEN_PDF_SHEET: 'openPdfSheet',
  OPEN_ACCOUNT_PANEL: 'openAccountPanel',
  NOTICE_OPEN: 'noticeOpen',
  NOTICE_BANNER: 'noticeBanner',
  UPD_BANNER: 'updBanner',
  UPD_SKIP: 'updSkip',
  OPEN_NESTING_SHEET: 'openNestingSheet',
  OPEN_ADD_TO_WORKGROUP: 'openAddToWorkgroupSheet',
  OPEN_EXTERNAL_DXF: 'openExternalDxfFile',
});

const KNOWN = new Set(Object.values(ACTION));

// The name itself, or an error naming what was asked for.
export function knownAction(name) {
  if (!KNOWN.has(name)) throw new Error('unknown page action: ' + String(name));
  return name;
}
