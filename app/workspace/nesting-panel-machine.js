// The device and process stages: their settings kept in the layout (one
// undo step) and in the page's own settings, and shown again from them.
import { cornerLabel, defaultCorner, plainCopy, withOwnCommands } from './nesting-settings.js';
import { S, save, setMachineSettings } from '../calculator/main-state.js';

// `inPageOnly`: the layout already holds these settings (after an undo or an import).
export function persistMachine(p, machine, inPageOnly) {
  if (machine && !inPageOnly) p.session.act('machine', { machine: plainCopy(machine) });
  setMachineSettings(machine ? withOwnCommands(machine, p.machineFields.ownCommands()) : null,
    machine ? machine.material || '' : '', machine && machine.startCorner);
  const projectMaterial = p.panel.ownerDocument.querySelector('[data-project-material]');
  if (projectMaterial) projectMaterial.value = S.material;
  save();
  if (!inPageOnly) p.session.rememberLayout();
}

export function restoreMachine(p) {
  try {
    p.machineFields.restoreMachine(p.layout.machine, S);
  } catch (e) {
    p.machineFields.restoreMachine(null, S);
    p.report(e);
  }
}

// A new start corner clears a hand-made cut order: it was made from the old corner.
export function settingChanged(p, key) {
  const fields = p.machineFields;
  let cleared = false;
  try {
    if (key === 'postprocessor' && !S.cutStartCorner) fields.fill('startCorner', defaultCorner(fields.value('postprocessor')));
    const machine = fields.readMachine();
    if (key === 'startCorner' && Array.isArray(p.layout.cutOrder)) {
      p.session.act('cut-order', { order: null });
      cleared = true;
    }
    persistMachine(p, machine);
  } catch (e) {
    p.report(e);
    return;
  }
  p.render(false);
  if (key === 'startCorner') {
    p.setStatus(p.escape('已记住 TXT 切割起点：' + cornerLabel(fields.value('startCorner')) + '；切割从该角开始'
      + (cleared ? '（原来的手动切割顺序已清除）' : '') + '，下次启动仍用这个起点。'));
  }
}
