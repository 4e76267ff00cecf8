// What a tapped zone shows: its lines and points marked on the drawing and
// a card of what it measures.
import { screenScale } from './figure-interaction-hit.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const HL_LINE_PX = 7;
const HL_DOT_PX = 12;

// The unit a card shows after a row's value.
export function rowUnit(name, value, lengthUnit) {
  if (String(value).endsWith('°')) return '';
  return String(name).includes('度') ? '°' : lengthUnit;
}

function svgEl(doc, name, attrs) {
  const el = doc.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

// Pixel sizes follow the drawing's current scale, so the marks keep
// their screen size at any zoom.
export function highlight(doc, drawing, zone) {
  if (!drawing) return;
  for (const old of drawing.querySelectorAll('g.hlx')) old.remove();
  drawing.__hlxZone = zone || null;
  if (!zone) return;
  const sc = screenScale(drawing);
  const u = sc ? sc.unitsPerPx : 1;
  const g = svgEl(doc, 'g', { class: 'hlx' });
  const segs = zone.segs || [];
  for (let i = 0; i + 3 < segs.length; i += 4) {
    g.appendChild(svgEl(doc, 'line', {
      x1: segs[i], y1: segs[i + 1], x2: segs[i + 2], y2: segs[i + 3],
      stroke: 'var(--accent-2)', 'stroke-opacity': 0.5, 'stroke-width': HL_LINE_PX * u, 'stroke-linecap': 'round',
    }));
  }
  for (const [cx, cy] of zone.pts || []) {
    g.appendChild(svgEl(doc, 'circle', { cx, cy, r: HL_DOT_PX * u, fill: 'var(--accent-2)', 'fill-opacity': 0.22 }));
  }
  drawing.appendChild(g);
}

function text(doc, tag, value, cls) {
  const el = doc.createElement(tag);
  if (cls) el.className = cls;
  el.textContent = String(value === undefined || value === null ? '' : value);
  return el;
}

function closeButton(doc, onClick) {
  const x = text(doc, 'button', '×', 'px');
  x.type = 'button';
  x.setAttribute('aria-label', '关闭');
  x.addEventListener('click', (ev) => {
    ev.preventDefault();
    ev.stopPropagation();
    onClick();
  });
  return x;
}

// unit: the page's length unit now. Closing the card takes the marks off too.
export function cardOf(doc, zone, drawing, { side, unit, onClose }) {
  const card = doc.createElement('div');
  card.className = 'pop' + (side ? ' at-' + side : '');
  card.appendChild(closeButton(doc, () => {
    card.remove();
    highlight(doc, drawing, null);
    if (onClose) onClose();
  }));
  card.appendChild(text(doc, 'b', zone.t));
  const rows = zone.rows || [];
  if (rows.length) {
    const dl = doc.createElement('dl');
    for (const [name, value] of rows) {
      dl.appendChild(text(doc, 'dt', name));
      const dd = text(doc, 'dd', value);
      dd.appendChild(text(doc, 'u', rowUnit(name, value, unit)));
      dl.appendChild(dd);
    }
    card.appendChild(dl);
  }
  return card;
}
