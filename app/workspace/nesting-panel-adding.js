// What the panel adds to the layout: the current component (at the opening
// and on request), a project file, and the page's part of an import.
import { componentPieces, componentLabel, componentSnapshot, componentTag, PANEL_WORDING } from './nesting-pieces.js';
import { withDraftPort } from './nesting-import.js';
import { persistMachine, restoreMachine } from './nesting-panel-machine.js';
import { SheetMachineConfig } from '../manufacturing/machine-config.js';

const PROJECT_MAX_BYTES = 64 * 1024 * 1024;

function selectLastAdded(p) {
  const all = p.layout.parts.concat(p.layout.tray);
  if (all.length) p.select(all[all.length - 1].id);
}

// One set of the current component; `prepared`: its pieces, when read already.
export async function addCurrent(p, prepared) {
  if (p.state.external) throw new Error('外文件转入没有当前构件，请直接导入 DXF');
  const pieces = (prepared || componentPieces(PANEL_WORDING)).pieces;
  const snapshot = componentSnapshot(crypto.randomUUID(), pieces, componentLabel(pieces));
  await p.long('加入当前构件', 'add-component', {
    snapshot, quantity: 1, nestOptions: { gap: p.layout.gap || 0, rotations: [0, 90, 180, 270] },
  });
  p.state.sourceTags.add(componentTag(pieces));
  return pieces;
}

// The opening's one set of the current component; "Next" nests it on the chosen stock.
export function addOpening(p, prepared) {
  return p.guard(async () => {
    await addCurrent(p, prepared);
    p.state.autoRan = false;
    p.session.rememberLayout();
    selectLastAdded(p);
    p.render(false);
  });
}

// The "add current" button: the set joins the layout as it is.
export async function addCurrentSet(p) {
  await addCurrent(p, null);
  p.session.rememberLayout();
  selectLastAdded(p);
  p.render(false);
}

// The page's own part of an import, once the layout holds the project.
export function importedLayout(p) {
  p.syncFields();
  if (p.layout.machine) persistMachine(p, new SheetMachineConfig(p.layout.machine), true);
  restoreMachine(p);
  p.select(p.layout.parts[0] ? p.layout.parts[0].id : null);
  p.render();
}

export async function openProjectFile(p, input) {
  const file = input.files && input.files[0];
  try {
    if (!file) return;
    if (file.size > PROJECT_MAX_BYTES) throw new Error('排版工程文件超过 64 MB，无法导入');
    // The worker reads the file and the project, so the page stays free while it does.
    await p.long('打开排版工程', 'import-project', withDraftPort({ file }));
    importedLayout(p);
  } catch (e) {
    p.report(e);
  } finally {
    input.value = '';
  }
}
