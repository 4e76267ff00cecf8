// The fullscreen editor's view math: snapping a dragged part to the sheet
// and its neighbours, picking a part by its box, fitting, pinching and
// wheeling the view, and the pose a two-finger turn shows.
import { layoutBounds } from './nesting-drawing.js';

const SNAP_PX = 10;
const ZOOM = [0.05, 30];
const FIT_PAD = 0.06;
const PICK_SLACK_MM = 2;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export const snapReach = (k) => Math.max(0.05, SNAP_PX / Math.max(0.05, k));

// One axis: candidates [reference ('lo' | 'hi' | 'mid'), target, text] in order.
function snapAxis(base, raw, candidates, reach) {
  const ref = { lo: base[0], hi: base[1], mid: (base[0] + base[1]) / 2 };
  let best = null;
  for (const [line, target, text] of candidates) {
    const t = target - ref[line];
    const d = Math.abs(t - raw);
    if (d <= reach && (best === null || d < best.d)) best = { t, d, target, text };
  }
  return best;
}

// Every snap target of a dragged part, per axis and in order: [reference
// ('lo' | 'hi' | 'mid'), target, text]. The other parts hold still during a
// drag, so a drag makes these once.
export function snapTargets(others, stock, gap) {
  const xs = [['lo', 0, '贴板材左边'], ['hi', stock.width, '贴板材右边'], ['mid', stock.width / 2, '板材横向居中']];
  const ys = [['lo', 0, '贴板材下边'], ['hi', stock.height, '贴板材上边'], ['mid', stock.height / 2, '板材纵向居中']];
  for (const p of others) {
    const b = p.bounds;
    const beside = '挨着 ' + p.id + ' 留 ' + gap + 'mm';
    xs.push(['lo', b.minX, '与 ' + p.id + ' 左边对齐'], ['hi', b.maxX, '与 ' + p.id + ' 右边对齐'],
      ['mid', (b.minX + b.maxX) / 2, '与 ' + p.id + ' 横向中线对齐'], ['lo', b.maxX + gap, beside], ['hi', b.minX - gap, beside]);
    ys.push(['lo', b.minY, '与 ' + p.id + ' 下边对齐'], ['hi', b.maxY, '与 ' + p.id + ' 上边对齐'],
      ['mid', (b.minY + b.maxY) / 2, '与 ' + p.id + ' 纵向中线对齐'], ['lo', b.maxY + gap, beside], ['hi', b.minY - gap, beside]);
  }
  return { xs, ys };
}

// base: the part's box without its translation; (dx, dy) the raw translation.
export function snapWith(targets, base, dx, dy, k) {
  const reach = snapReach(k);
  const sx = snapAxis([base.minX, base.maxX], dx, targets.xs, reach);
  const sy = snapAxis([base.minY, base.maxY], dy, targets.ys, reach);
  return {
    dx: sx ? sx.t : dx, dy: sy ? sy.t : dy,
    guides: { x: sx ? sx.target : null, y: sy ? sy.target : null },
    hint: [sx, sy].filter((s) => s).map((s) => s.text).join(' · '),
  };
}

// others: [{id, bounds}].
export function fsSnapTo(o) {
  return snapWith(snapTargets(o.others, o.stock, o.gap), o.base, o.dx, o.dy, o.k);
}

// The placed part whose bounds grown by 2 mm hold the point; the smallest wins.
export function fsPickByBox(placed, point) {
  if (!point) return null;
  let best = null;
  for (const p of placed) {
    const b = p.bounds;
    if (point.x < b.minX - PICK_SLACK_MM || point.x > b.maxX + PICK_SLACK_MM
      || point.y < b.minY - PICK_SLACK_MM || point.y > b.maxY + PICK_SLACK_MM) continue;
    const area = (b.maxX - b.minX) * (b.maxY - b.minY);
    if (best === null || area < best.area) best = { id: p.id, area };
  }
  return best ? best.id : null;
}

// View {k, x, y} that centres the padded bounds in a W × H canvas.
export function fitView(W, H, bounds) {
  const w = Math.max(1, bounds.width);
  const h = Math.max(1, bounds.height);
  const pad = FIT_PAD * Math.max(w, h);
  const k = Math.min(W / (w + 2 * pad), H / (h + 2 * pad));
  return {
    k,
    x: (W - (w + 2 * pad) * k) / 2 - (bounds.minX - pad) * k,
    y: (H - (h + 2 * pad) * k) / 2 - (bounds.minY - pad) * k,
  };
}

export const drawingBounds = layoutBounds;

// The view after a pinch: scale by the fingers' spread (clamped) and keep the
// sheet point under the first midpoint under the new one. Midpoints are in
// drawing pixels, the units of the view's offset.
export function pinchView(start, startMid, mid, spread) {
  const k = clamp(start.k * spread, ZOOM[0], ZOOM[1]);
  return { k, x: mid.x - (startMid.x - start.x) * k / start.k, y: mid.y - (startMid.y - start.y) * k / start.k };
}

// The desktop's pinch: a wheel or trackpad step zooms about the pointer (in
// drawing pixels) within the pinch's limits. A trackpad pinch comes as a
// wheel with ctrlKey and small steps, so it zooms faster per pixel.
const WHEEL_RATE = 0.002;
const WHEEL_PINCH_RATE = 0.01;
const WHEEL_LINE_PX = 16;
export function wheelView(view, at, ev, pageHeight) {
  const unit = ev.deltaMode === 1 ? WHEEL_LINE_PX : ev.deltaMode === 2 ? pageHeight : 1;
  const step = Number(ev.deltaY) * unit;
  if (!Number.isFinite(step) || step === 0) return view;
  return pinchView(view, at, at, Math.exp(-step * (ev.ctrlKey ? WHEEL_PINCH_RATE : WHEEL_RATE)));
}

// The group transform that takes a part drawn at `from` (its translation) to
// `pose`, turned by `turn` degrees: what the part looks like after the turn.
export function turnTransform(from, pose, turn) {
  return 'translate(' + pose.dx + ' ' + pose.dy + ') rotate(' + turn + ') translate(' + -from.x + ' ' + -from.y + ')';
}
