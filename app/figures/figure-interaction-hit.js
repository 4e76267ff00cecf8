// Which tap zone of a rendered drawing a screen point touches: the nearest
// zone's lines or points, within a finger's reach in screen pixels.

const HIT_PX = 24;

// Drawing units per screen pixel of a rendered drawing, or null when it is not rendered.
export function screenScale(drawing) {
  const m = drawing && typeof drawing.getScreenCTM === 'function' ? drawing.getScreenCTM() : null;
  if (!m) return null;
  const len = Math.hypot(m.a, m.b);
  return { m, unitsPerPx: len > 0 ? 1 / len : 1 };
}

// A zone's segments: four numbers each (x1, y1, x2, y2) in one flat array.
function segmentDistance(px, py, segs, i) {
  const x1 = segs[i];
  const y1 = segs[i + 1];
  const x2 = segs[i + 2];
  const y2 = segs[i + 3];
  const dx = x2 - x1;
  const dy = y2 - y1;
  const len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.max(0, Math.min(1, ((px - x1) * dx + (py - y1) * dy) / len2)) : 0;
  return Math.hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

function zoneDistance(px, py, zone) {
  let best = Infinity;
  const segs = zone.segs || [];
  for (let i = 0; i + 3 < segs.length; i += 4) best = Math.min(best, segmentDistance(px, py, segs, i));
  for (const p of zone.pts || []) best = Math.min(best, Math.hypot(px - p[0], py - p[1]));
  return best;
}

// The zone nearest the drawing point p, or null when none is within reach.
export function nearestZone(zones, p, unitsPerPx) {
  let best = null;
  let bestD = Infinity;
  for (const z of zones) {
    const d = zoneDistance(p.x, p.y, z);
    if (d < bestD) {
      best = z;
      bestD = d;
    }
  }
  return best && bestD / unitsPerPx <= HIT_PX ? best : null;
}

// hots: the page's tap zones by a drawing's data-hid; x, y in client coordinates.
export function hitTest(hots, drawing, x, y) {
  const zones = drawing && hots ? hots.get(drawing.getAttribute('data-hid')) : null;
  const sc = zones && zones.length ? screenScale(drawing) : null;
  if (!sc) return null;
  return nearestZone(zones, new DOMPoint(x, y).matrixTransform(sc.m.inverse()), sc.unitsPerPx);
}
