// The viewer's view box: zoom and pan move it over the drawing's own box,
// widened to the screen box's shape. Works on the viewer's state `v`
// (base, Z, first, painted) and the screen box it is handed.

export const S_MIN = 0.6;
export const S_MAX = 16;

export const clampS = (s) => Math.min(S_MAX, Math.max(S_MIN, s));

export const FIT = Object.freeze({ s: 1, ox: 0, oy: 0 });

// The drawing's box (x, y, width, height) widened to the screen box's
// shape, as centre and size; null for a drawing of no size.
export function baseOf(vb, boxW, boxH) {
  if (!vb || !(vb.width > 0) || !(vb.height > 0)) return null;
  const ratio = boxW > 0 && boxH > 0 ? boxW / boxH : vb.width / vb.height;
  let w = vb.width;
  let h = vb.height;
  if (w / h < ratio) w = h * ratio;
  else h = w / ratio;
  return { w, h, cx: vb.x + vb.width / 2, cy: vb.y + vb.height / 2 };
}

export function viewBoxOf(base, Z) {
  const w = base.w / Z.s;
  const h = base.h / Z.s;
  return [base.cx + Z.ox - w / 2, base.cy + Z.oy - h / 2, w, h];
}

function centreOffset(rect, x, y) {
  return { ox: x - (rect.left + rect.width / 2), oy: y - (rect.top + rect.height / 2), bw: rect.width || 1 };
}

// The zoom state at scale s that keeps the drawing point under `from`
// (client coordinates) in zoom state z0 under `to`; rect is the screen box.
export function zoomedAbout(base, rect, z0, s, from, to) {
  const a = from ? centreOffset(rect, from.x, from.y) : { ox: 0, oy: 0, bw: rect.width || 1 };
  const b = to ? centreOffset(rect, to.x, to.y) : a;
  const k0 = base.w / z0.s / a.bw;
  const k1 = base.w / s / a.bw;
  const gx = base.cx + z0.ox + a.ox * k0;
  const gy = base.cy + z0.oy + a.oy * k0;
  return { s, ox: gx - b.ox * k1 - base.cx, oy: gy - b.oy * k1 - base.cy };
}

// The zoom state after a drag of (dx, dy) screen pixels from the pan at its start.
export function pannedBy(base, Z, start, dx, dy, boxWidth) {
  const k = base.w / Z.s / (boxWidth || 1);
  return { s: Z.s, ox: start.ox - dx * k, oy: start.oy - dy * k };
}

const drawingIn = (box) => box.querySelector('svg');

// Sets the drawing's view box from the state; a highlighted line keeps its screen size.
export function applyView(v, box, ix) {
  const d = drawingIn(box);
  if (!d || !v.base) return;
  d.setAttribute('viewBox', viewBoxOf(v.base, v.Z).join(' '));
  if (d.__hlxZone) ix.highlight(d, d.__hlxZone);
}

export function zoomAbout(v, box, ix, z0, s, from, to) {
  if (!v.base) return;
  v.Z = zoomedAbout(v.base, box.getBoundingClientRect(), z0, s, from, to);
  applyView(v, box, ix);
}

// A fresh drawing from draw() (or the markup the viewer opened with), its
// view box widened to the box's shape. A drawing that fails leaves the one on screen.
export function paintView(v, box, ix, draw) {
  let markup = v.first;
  v.first = undefined;
  try {
    if (markup === undefined) markup = draw();
  } catch (e) {
    return;
  }
  box.replaceChildren();
  box.insertAdjacentHTML('beforeend', markup);
  const d = drawingIn(box);
  if (!d) return;
  d.removeAttribute('width');
  d.removeAttribute('height');
  const base = baseOf(d.viewBox && d.viewBox.baseVal, box.clientWidth, box.clientHeight);
  if (!base) return;
  v.base = base;
  applyView(v, box, ix);
}
