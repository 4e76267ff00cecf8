// The panel's delegated handlers: clicks, field changes and edits, and
// the panel's close.
import { fieldChanged } from './nesting-panel-fields.js';
import { settingChanged } from './nesting-panel-machine.js';
import { openProjectFile } from './nesting-panel-adding.js';
import { stageBack, stageNext } from './nesting-panel-stages.js';

function trayClicked(p, target) {
  const place = target.closest('[data-tray-place]');
  if (place) {
    const part = p.layout.tray[Number(place.getAttribute('data-tray-place'))];
    if (part) p.guard(async () => {
      await p.long('放入板材', 'tray-place', { id: part.id, nestOptions: p.nestOptions() });
      p.select(part.id);
      p.render(false);
      if (p.layout.parts.some((x) => x.id === part.id)) p.toast('已放入板材');
      else p.toast('仍放不下，构件留在待放组件中', 1);
    });
    return true;
  }
  const del = target.closest('[data-tray-delete]');
  if (!del) return false;
  const part = p.layout.tray[Number(del.getAttribute('data-tray-delete'))];
  if (part) p.guard(() => { p.session.act('delete', { id: part.id }); p.render(false); });
  return true;
}

// p: the panel's state (see nesting-ui.js).
export function panelClicked(p, ev) {
  const t = ev.target;
  if (t === p.back || (p.back.contains && p.back.contains(t))) {
    stageBack(p);
    return;
  }
  if (t.closest('[data-next]')) {
    stageNext(p);
    return;
  }
  if (p.library.onClick(ev)) return;
  if (trayClicked(p, t)) return;
  const b = t.closest('[data-nest]');
  if (b && !b.disabled) p.actions.performNestingAction(b.getAttribute('data-nest'));
}

export function panelChanged(p, ev) {
  const t = ev.target;
  if (p.library.onChange(ev)) return;
  if (t.hasAttribute('data-machine-field')) settingChanged(p, t.getAttribute('data-machine-field'));
  else if (t.matches('[data-project-file]')) openProjectFile(p, t);
  else if (t.matches('[data-dxf-file]')) p.importStage.choose(t);
  else if (!t.closest('[data-import-review]')) p.guard(() => fieldChanged(p, t));
}

// What the panel started ends with it; the layout is saved as it is.
function disposePanel(p) {
  p.busy.dispose();
  p.work.stop();
  p.work.dispose();
  p.checker.dispose();
  p.detachGestures();
  p.fullscreen.destroy();
  p.importStage.dispose();
  p.dismissAsk();
  p.session.rememberLayout();
  p.state.onSaveStatus = null;
}

export function wirePanel(p) {
  const panel = p.panel;
  panel.addEventListener('click', (ev) => panelClicked(p, ev));
  panel.addEventListener('input', (ev) => {
    p.clearAlert();
    if (ev.target.closest('[data-split-block]')) p.render(false);
  });
  panel.querySelector('[data-split-block]').addEventListener('toggle', () => p.render(false));
  panel.addEventListener('change', (ev) => panelChanged(p, ev));
  panel.addEventListener('panel-dispose', () => disposePanel(p));
  panel.querySelector('.dlgx').addEventListener('click', () => p.session.rememberLayout(), { capture: true });
}
