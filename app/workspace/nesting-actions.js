// The nesting panel's action dispatcher: stages, device templates, layout
// actions and the deliveries, each failure said in the status and alert lines.
import { templateAction, errorText } from './nesting-workgroups.js';
import { WorkStopped } from './nesting-work.js';
import { deliver, saveProject, sheetChecks } from './nesting-deliveries.js';
import { LAYOUT_ACTIONS, turnSelected } from './nesting-layout-actions.js';

function layoutAction(ctx, action) {
  if (Object.hasOwn(LAYOUT_ACTIONS, action)) return LAYOUT_ACTIONS[action](ctx);
  if (action === 'project') return saveProject(ctx);
  if (action === 'dxf' || action === 'txt') return deliver(ctx, action);
  return turnSelected(ctx, action);
}

function templateClicked(ctx, action) {
  const status = ctx.panel.querySelector('[data-template-status]');
  try {
    status.textContent = templateAction(action, ctx.panel, ctx.settings);
  } catch (e) {
    status.textContent = errorText(e);
  }
}

// ctx: the panel's state (see nesting-ui.js).
export function createActions(ctx) {
  // Never throws: a failure goes to the status and alert lines and a toast.
  async function performNestingAction(action) {
    ctx.clearAlert();
    if (action.startsWith('layer-')) {
      ctx.switchNestLayer(action.slice(6));
      return;
    }
    if (action.startsWith('template-')) {
      templateClicked(ctx, action);
      return;
    }
    if (ctx.isBusy()) return;
    try {
      await layoutAction(ctx, action);
    } catch (e) {
      if (e instanceof WorkStopped) {
        ctx.render(false);
        return;
      }
      ctx.report(e);
      ctx.toast(errorText(e), 1);
    }
  }

  return Object.freeze({ performNestingAction, sheetChecks: () => sheetChecks(ctx.layout) });
}
