// The panel's status, alert and autosave lines.
import { errorText } from './nesting-workgroups.js';

const SAVE_TEXT = { saving: '正在自动保存…', saved: '排版已自动保存', failed: '自动保存失败，请重试或导出排版工程备份' };

// A report the page writes in the status line stays there while the
// layout is the one it was written of: renders that follow (the checks
// coming in, leaving the fullscreen editor) do not wipe it.
export function createLines(panel, layout, escape) {
  const alertLine = panel.querySelector('[data-nest-alert]');
  const statusLine = panel.querySelector('[data-nest-status]');
  let keptStatus = null;
  const setStatus = (markup) => {
    statusLine.innerHTML = markup;
    keptStatus = { view: layout.view(), markup };
  };
  const statusKept = () => keptStatus !== null && keptStatus.view === layout.view();
  function showAlert(text) {
    alertLine.textContent = text;
    alertLine.hidden = false;
  }
  function clearAlert() {
    alertLine.hidden = true;
    alertLine.textContent = '';
  }
  function report(e) {
    setStatus(escape(errorText(e)));
    showAlert(errorText(e));
  }
  return { setStatus, statusKept, showAlert, clearAlert, report };
}

// The autosave line follows the session's saves while this panel is the open one.
export function watchSaves(state, panel, session, isOpen) {
  const saveLine = panel.querySelector('[data-save-line]');
  const retry = panel.querySelector('[data-save-retry]');
  state.onSaveStatus = (s) => {
    if (!isOpen()) return;
    saveLine.textContent = SAVE_TEXT[s] || '排版尚未保存';
    retry.hidden = s !== 'failed';
  };
  state.onSaveStatus(state.saveState || 'saved');
  retry.addEventListener('click', () => session.rememberLayout());
}
