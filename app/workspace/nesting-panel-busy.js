// The busy line of the panel's long work, and the long work itself: a
// session action or a file made in a worker (or on the page), with the
// line counting placed parts and seconds while it runs.
import { createLongWork, createChecker } from './nesting-work.js';
import { SheetManufacturing } from '../manufacturing/sheet-manufacturing.js';
import { OVExportFormats } from '../documents/export-formats.js';

const PAINT_MS = 500;

const busyCount = (b) => {
  if (b.total === null || b.total === undefined) return '';
  return (b.placed === null || b.placed === undefined ? '已放 … / ' + b.total : '已放 ' + b.placed + ' / ' + b.total) + ' 件 · ';
};

// b: {what, placed, total, startedAt}; now in milliseconds.
export const busyText = (b, now) => b.what + ' · ' + busyCount(b) + Math.floor((now - b.startedAt) / 1000) + ' 秒';

// The line moves into the fullscreen editor while that is open: it is held
// by its own element, not looked up in the panel.
// clock: {now(), every(fn, ms), clear(id)}.
export function createBusyLine(panel, clock) {
  const line = panel.querySelector('[data-nest-busy]');
  const text = line.querySelector('[data-busy-text]');
  let timer = 0;
  function show(b) {
    clock.clear(timer);
    timer = 0;
    panel.toggleAttribute('data-busy', !!b);
    line.hidden = !b;
    if (!b) return;
    const paint = () => { text.textContent = busyText(b, clock.now()); };
    paint();
    timer = clock.every(paint, PAINT_MS);
  }
  const dispose = () => clock.clear(timer);
  return { line, show, dispose };
}

export const pageClock = Object.freeze({
  now: () => Date.now(), every: (fn, ms) => setInterval(fn, ms), clear: (id) => clearInterval(id),
});

// The trial run's paths without a worker: the export runs first so that its checks apply.
function trialPathsOnPage(layout, config) {
  OVExportFormats.generate('nesting-program', { api: SheetManufacturing, layout, config });
  return SheetManufacturing.machinePaths(layout, config).filter((q) => q.layer === 'CUT' && q.segments && q.segments.length > 0);
}

function fileOnPage(layout, kind, config) {
  if (kind === 'trial') return trialPathsOnPage(layout, config);
  return OVExportFormats.generate(kind === 'dxf' ? 'nesting-dxf' : 'nesting-program', { api: SheetManufacturing, layout, config });
}

const partCount = (layout) => layout.parts.length + layout.tray.length;

// An opened project replaces the layout: its part count is not known until it is read.
export const busyTotal = (type, layout) => (type === 'import-project' ? null : partCount(layout));

// The panel's long work and checker; p.view is read when the work needs it.
export function createPanelWork(p, busy) {
  const useWorker = globalThis.__nestOnPage !== true;
  const work = createLongWork({
    session: p.session,
    generateOnPage: (kind, config) => fileOnPage(p.layout, kind, config),
    useWorker,
    onChecks: (c) => { if (p.view) p.view.prime(c); },
    takePreviews: (previews) => p.layout.givePreviews(previews),
    prepare: () => (p.view ? p.view.prepare() : []),
    onBusy: (b) => busy.show(b),
  });
  busy.line.querySelector('[data-busy-stop]').addEventListener('click', () => work.stop());
  return {
    work,
    checker: createChecker({ useWorker }),
    long: (what, type, args) => work.run(what, type, args, busyTotal(type, p.layout)),
    generate: (what, kind, config) => work.generate(what, kind, config, partCount(p.layout)),
  };
}
