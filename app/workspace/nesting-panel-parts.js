// The panel's drawing parts made over its state: the preview, the
// fullscreen editor and the preview's gestures.
import { OVNestingView } from './nesting-view.js';
import { OVNestingGestures } from './nesting-gestures.js';
import { OVNestingFullscreen } from './nesting-fullscreen.js';
import { moveCutOrder } from './nesting-panel-cut-order.js';
import { OVNestingSimulate } from '../manufacturing/nesting-simulate.js';
import { OVNestingModel } from '../manufacturing/nesting-model.js';
import { SheetManufacturing } from '../manufacturing/sheet-manufacturing.js';

// The gestures read part indices from the drawing of the last render: the
// view's render keeps it in p.lastPlaced.
export function createPanelView(p) {
  const view = OVNestingView.create({
    layout: p.layout, session: p.state, api: SheetManufacturing, model: OVNestingModel, panel: p.panel, field: p.field,
    escape: p.escape, renderTray: p.renderTray, getSelected: p.getSelected, setSelected: p.select,
    getPicked: () => p.picked, moveCutOrder: (id, direction) => moveCutOrder(p, id, direction),
    setShareLabel: (t) => { p.panel.querySelector('[data-share-label]').textContent = t; },
    applyVisibility: () => p.machineFields.applyVisibility(p.panel),
    checkLater: () => p.checker.check(p.session), rerender: () => p.render(false), statusKept: p.statusKept,
    fault: p.showAlert, outlinesLater: () => p.checker.outlines(p.session),
  });
  const renderView = view.render;
  return Object.assign({}, view, { render: (r) => { p.lastPlaced = renderView(r); return p.lastPlaced; } });
}

export function createPanelFullscreen(p) {
  return OVNestingFullscreen.create({
    layout: p.layout, api: SheetManufacturing, act: (type, args) => p.session.act(type, args), getSelected: p.getSelected,
    setSelected: p.select, performAction: (a) => p.actions.performNestingAction(a),
    showTray: () => {
      p.switchNestLayer('main');
      const tray = p.panel.querySelector('[data-nest-tray]');
      tray.open = true;
      tray.scrollIntoView();
    },
    renderParent: () => p.render(false), getGap: p.nestGap, rememberLayout: () => p.session.rememberLayout(),
    report: p.report, toast: p.toast, escape: p.escape,
    getMachine: () => p.machineFields.readMachine(), loadPaths: (config) => p.generate('切割试运行', 'trial', config),
    simulate: OVNestingSimulate, isBusy: p.isBusy, busyLine: () => p.busy.line,
  });
}

// Answers the detach.
export function attachPanelGestures(p) {
  return OVNestingGestures.attachPreview({
    element: p.panel.querySelector('[data-nest-preview]'), layout: p.layout,
    act: (type, args) => p.session.act(type, args),
    render: (r) => p.render(r),
    select: (id) => { p.select(id); p.render(false); },
    partIdAt: (i) => (p.lastPlaced[i] ? p.lastPlaced[i].id : undefined),
    openFullscreen: p.openFullscreen, getGap: p.nestGap, setStatus: p.setStatus, report: p.report, toast: p.toast,
    escape: p.escape, pickMode: () => p.field('pick').checked,
    togglePick: (id) => { if (p.picked.has(id)) p.picked.delete(id); else p.picked.add(id); p.render(false); },
    isBusy: p.isBusy,
  });
}
