// The trial run's marks on the editor's drawing: still lines and marks in
// the drawing itself, what moves every frame on the live layer over it.
import { createLiveLayer, segmentsPath } from './nesting-trial-live.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const NUMBERED_PATHS_MAX = 60;

export const cutLegs = (run) => run.legs.filter((l) => l.kind === 'cut');

// Overlay in sheet millimetres (inside the y-flipped group): rapids, pending and cut lines.
// The cut lines scale with the view, so their dashes are measured along the path.
export function sheetOverlay(run, k) {
  const width = 2.6 / Math.max(0.05, k);
  const rapids = run.legs.filter((l) => l.kind === 'rapid').map((l) => '<line class="trial-rapid" x1="' + l.from.x + '" y1="'
    + l.from.y + '" x2="' + l.to.x + '" y2="' + l.to.y + '"/>').join('');
  const legs = cutLegs(run);
  const pending = legs.map((l) => '<path class="trial-pending" d="' + segmentsPath(l.segments) + '"/>').join('');
  const cuts = legs.map((l) => '<path class="trial-cut" data-trial-cut="' + l.pathIndex + '" d="' + segmentsPath(l.segments)
    + '" stroke-width="' + width + '" pathLength="' + l.length + '" stroke-dasharray="' + l.length + ' ' + l.length + '" stroke-dashoffset="' + l.length + '"/>').join('');
  return rapids + pending + cuts;
}

// Marks in the view group, sized in screen pixels: origin cross and tag,
// first start and path numbers (up to 60 paths); the head moves on the live
// layer. `at` maps a sheet point into the group.
export function screenOverlay(run, k, at, esc) {
  const px = (n) => n / Math.max(0.05, k);
  const o = at(run.corner.origin);
  const s = at(run.start);
  const cross = '<line x1="' + (o.x - px(6)) + '" y1="' + o.y + '" x2="' + (o.x + px(6)) + '" y2="' + o.y + '"/><line x1="' + o.x
    + '" y1="' + (o.y - px(6)) + '" x2="' + o.x + '" y2="' + (o.y + px(6)) + '"/>';
  const tag = (p, dx, dy, size, anchor, text) => '<text x="' + (p.x + px(dx)) + '" y="' + (p.y + px(dy)) + '" font-size="' + px(size)
    + '"' + (anchor ? ' text-anchor="' + anchor + '"' : '') + '>' + esc(text) + '</text>';
  const legs = cutLegs(run);
  const numbers = legs.length <= NUMBERED_PATHS_MAX
    ? legs.map((l) => tag(at(l.segments[0].start), 0, 0, 10, '', String(l.pathIndex + 1))).join('') : '';
  return '<g class="trial-origin">' + cross + tag(o, -8, -8, 11, 'end', '零件组原点 ' + run.corner.label) + '</g>'
    + '<circle class="trial-first" cx="' + s.x + '" cy="' + s.y + '" r="' + px(7) + '"/>' + tag(s, 9, -9, 11, '', '第 1 刀起点')
    + '<g class="trial-numbers">' + numbers + '</g>';
}

function overlayGroup(doc, kind, markup) {
  const g = doc.createElementNS(SVG_NS, 'g');
  g.setAttribute('data-trial-overlay', kind);
  g.innerHTML = markup;
  return g;
}

function liveLayer(t, host, drawing) {
  const doc = drawing.ownerDocument;
  const style = doc.defaultView.getComputedStyle(drawing);
  const colours = { ink: style.getPropertyValue('--accent-ink').trim(), soft: style.getPropertyValue('--accent-soft').trim() };
  const size = { width: Number(drawing.getAttribute('width')), height: Number(drawing.getAttribute('height')) };
  const live = createLiveLayer(doc, size, Object.assign({}, host.view()), host.toViewGroup({ x: 0, y: 0 }).y, colours, cutLegs(t.run));
  live.canvas.setAttribute('data-trial-overlay', 'live');
  live.canvas.className = 'trial-live';
  drawing.after(live.canvas);
  return live;
}

// t: the open run's state; host: the editor (see createTrial). Any overlay
// drawn before goes first; the cut lines' offsets are written afresh.
export function drawOverlay(t, host, escape) {
  const doc = host.panel().ownerDocument;
  for (const el of doc.querySelectorAll('[data-trial-overlay]')) el.remove();
  const k = host.view().k;
  const sheet = overlayGroup(doc, 'sheet', sheetOverlay(t.run, k));
  host.mmGroup().appendChild(sheet);
  host.viewGroup().appendChild(overlayGroup(doc, 'screen', screenOverlay(t.run, k, host.toViewGroup, escape)));
  t.live = liveLayer(t, host, host.viewGroup().ownerSVGElement);
  const legOf = new Map(cutLegs(t.run).map((l) => [l.pathIndex, l]));
  t.cuts = [...sheet.querySelectorAll('[data-trial-cut]')].map((el) => {
    const i = Number(el.getAttribute('data-trial-cut'));
    return { el, i, leg: legOf.get(i) };
  });
  t.offsets = [];
  t.shown = {};
}
