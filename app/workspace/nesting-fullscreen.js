// The fullscreen layout editor: one finger drags a part (snapping to the sheet
// and its neighbours) or pans, two fingers zoom, and two fingers with one on a
// part turn it. Business actions go through the panel's dispatcher.
import { layoutBounds } from './nesting-drawing.js';
import { createTrial } from './nesting-trial.js';
import { placementAt, showDragged } from './nesting-drag.js';

const SNAP_PX = 10;
const DRAG_STEP_MM = 0.25;
const TAP_PX = 4;
const TAP_MM = 0.01;
const MIN_TURN_DEG = 0.5;
const ZOOM = [0.05, 30];
const FIT_PAD = 0.06;
const PICK_SLACK_MM = 2;
const HIT_STROKE_PX = 26;
const FALLBACK_SIZE = [360, 420];
const SVG_NS = 'http://www.w3.org/2000/svg';

const HINT = '单指拖样例摆位置 · 拖空白平移 · 双指捏合缩放 · 双指按着样例转角度；重叠或出板会自动弹回。点中样例后可用下方「复制上」「删除选中」「优化 TXT」；「TXT文件切割试运行」按设备程序顺序预演，试起点、空程、顺畅度和总时长。';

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

const TOOLS = [
  ['auto', '重新自动排版', 'fs-wide nest-primary'], ['fit', '适应屏幕'], ['r90', '旋转 90°', 'fs-needs-part'],
  ['mx', '镜像', 'fs-needs-part'], ['duplicate-selected', '复制上', 'fs-needs-part'],
  ['delete-selected', '删除选中', 'fs-needs-part'], ['optimize', '优化 TXT'], ['trial', 'TXT文件切割试运行', 'fs-wide'],
];

function create(o) {
  let layer = null;
  let view = { k: 1, x: 0, y: 0 };
  let placed = [];
  let opener = null;
  const pointers = new Map();
  let drag = null;
  let pan = null;
  let two = null;
  let mmBounds = null;
  let warming = 0;
  let frame = 0;
  let drawn = null;
  const frames = o.frames || { request: (f) => requestAnimationFrame(f), cancel: (id) => cancelAnimationFrame(id) };

  const isOpen = () => layer !== null;
  const q = (sel) => layer.querySelector(sel);

  function canvasSize() {
    const c = q('.fs-canvas');
    const r = c.getBoundingClientRect();
    return r.width > 0 && r.height > 0 ? [r.width, r.height] : FALLBACK_SIZE;
  }

  function applyView() {
    const g = q('[data-fs-view]');
    if (g) g.setAttribute('transform', 'translate(' + view.x + ' ' + view.y + ') scale(' + view.k + ')');
  }

  // A layout the engine cannot measure (a part's contour it refuses) still
  // draws: its ratio shows as unknown, the panel's alert line says why.
  function measured(list) {
    if (!list.length) return { ratio: 0, onSheet: 0 };
    try {
      return o.layout.utilization();
    } catch (_) {
      return { ratio: null, onSheet: list.length };
    }
  }

  // The bar and the tools first: the tray button can add a row of tools, and
  // the drawing takes the height that leaves.
  function renderTools() {
    const layout = o.layout;
    const stock = layout.stock;
    const util = measured(placed);
    q('[data-fs-stat]').innerHTML = '板 ' + stock.width + '×' + stock.height + ' · 已排 <b>' + util.onSheet + '</b> 件 · 利用率 <b>'
      + (util.ratio === null ? '—' : (util.ratio * 100).toFixed(1)) + '</b>%';
    const tray = q('[data-fs="tray"]');
    tray.hidden = layout.tray.length === 0;
    tray.textContent = '待放组件 ' + layout.tray.length;
  }

  // A part as the preview draws it: its outline's path data in its own
  // coordinates (escaped once per path data) under its placement matrix.
  const pathsOf = new WeakMap();
  function partPaths(p) {
    let markup = pathsOf.get(p.pathData);
    if (markup === undefined) {
      const d = o.escape(p.pathData.join(' '));
      markup = '<path class="fs-line" d="' + d + '"/><path class="fs-hit" d="' + d + '" stroke-width="' + HIT_STROKE_PX + '"/>';
      pathsOf.set(p.pathData, markup);
    }
    return markup;
  }

  function partMarkup(p, i, sel) {
    return '<g data-fs-part="' + i + '"' + (p.id === sel ? ' class="fs-sel"' : '') + '><g transform="matrix(' + p.matrix.join(' ')
      + ')">' + partPaths(p) + '</g></g>';
  }

  function drawWhole(W, H, b, stock) {
    const sel = o.getSelected();
    const parts = placed.map((p, i) => partMarkup(p, i, sel)).join('');
    const box = '<rect class="fs-selbox" data-fs-selbox/>';
    const stockRect = stock.width > 0 && stock.height > 0
      ? '<rect class="fs-stock" x="0" y="0" width="' + stock.width + '" height="' + stock.height + '"/>' : '';
    q('.fs-canvas').innerHTML = '<svg viewBox="0 0 ' + W + ' ' + H + '" width="' + W + '" height="' + H + '"><g data-fs-view>'
      + '<g data-fs-mm transform="matrix(1 0 0 -1 0 ' + (2 * b.minY + b.height) + ')"><rect class="fs-bounds" x="' + b.minX
      + '" y="' + b.minY + '" width="' + b.width + '" height="' + b.height + '"/>' + stockRect + parts + box
      + '<g data-fs-guides></g></g></g></svg>';
  }

  const sameBox = (a, b) => ['minX', 'minY', 'width', 'height'].every((k) => a[k] === b[k]);

  // The drawing brought up to the layout in place: the parts whose placed
  // form changed are drawn again, the rest stay. False when the canvas, the
  // sheet, the drawing's frame or the list of parts differ.
  function patchDrawing(W, H, b, stock) {
    const svg = q('.fs-canvas svg');
    if (!drawn || drawn.svg !== svg || drawn.W !== W || drawn.H !== H || !sameBox(drawn.bounds, b)
      || drawn.stock.width !== stock.width || drawn.stock.height !== stock.height
      || drawn.placed.length !== placed.length || placed.some((p, i) => p.id !== drawn.placed[i].id)) return false;
    const changed = placed.flatMap((p, i) => (p === drawn.placed[i] ? [] : [i]));
    // Most parts new (a nesting run): one drawing of the whole is quicker.
    if (changed.length > placed.length / 2) return false;
    const sel = o.getSelected();
    const holder = document.createElementNS(SVG_NS, 'g');
    for (const i of changed) {
      holder.innerHTML = partMarkup(placed[i], i, sel);
      partGroup(i).replaceWith(holder.firstChild);
    }
    return true;
  }

  // refit: the view fitted to what is drawn (the parts' outlines and bounds).
  // Otherwise a drawing of the same frame and parts is patched where parts changed.
  function render(refit) {
    if (!layer) return;
    const layout = o.layout;
    const stock = layout.stock;
    placed = layout.parts.length ? layout.outlines() : [];
    renderTools();
    const b = drawingBounds(placed, stock);
    mmBounds = b;
    const [W, H] = canvasSize();
    if (refit === true) view = fitView(W, H, b);
    if (refit === true || !patchDrawing(W, H, b, stock)) drawWhole(W, H, b, stock);
    drawn = { svg: q('.fs-canvas svg'), W, H, bounds: b, stock, placed };
    applyView();
    showSelection();
    warmCheck();
  }

  // The selected part's ink, its box and the buttons that need it; no redraw.
  function showSelection() {
    const sel = o.getSelected();
    const index = placed.findIndex((p) => p.id === sel);
    for (const g of layer.querySelectorAll('.fs-canvas .fs-sel')) {
      g.classList.remove('fs-sel');
      if (!g.classList.length) g.removeAttribute('class');
    }
    const rect = q('[data-fs-selbox]');
    if (index >= 0) {
      partGroup(index).classList.add('fs-sel');
      const b = placed[index].bounds;
      for (const [k, v] of [['x', b.minX], ['y', b.minY], ['width', b.maxX - b.minX], ['height', b.maxY - b.minY]]) rect.setAttribute(k, v);
    }
    rect.style.display = index >= 0 ? '' : 'none';
    for (const btn of layer.querySelectorAll('.fs-needs-part')) btn.disabled = index < 0;
  }

  // The engine prepares the layout's check shapes on the first check after a
  // change; doing that while idle keeps it out of the first drag step. A
  // huge part's outline is left to the checking worker (see the preview),
  // as making it here would be a long task itself.
  const outlinesWanted = () => typeof o.layout.outlinesWanted === 'function' && o.layout.outlinesWanted() > 0;
  function warmCheck() {
    if (warming || !placed.length || outlinesWanted()) return;
    warming = setTimeout(() => {
      warming = 0;
      const part = layer && placed.length ? o.layout.part(placed[0].id) : null;
      if (part) placementAt(o.layout, part.id, part.transform.dx, part.transform.dy, o.getGap);
    }, 0);
  }

  function fit() { render(true); }

  // Drawing pixels of a client point: the origin of the view's offset is the drawing's corner.
  function toDrawing(p) {
    const svg = q('.fs-canvas svg');
    const r = svg ? svg.getBoundingClientRect() : { left: 0, top: 0 };
    return { x: p.x - r.left, y: p.y - r.top };
  }

  function toSheet(ev) {
    const g = q('[data-fs-mm]');
    const m = g && g.getScreenCTM();
    if (!m) return null;
    const p = new DOMPoint(ev.clientX, ev.clientY).matrixTransform(m.inverse());
    return { x: p.x, y: p.y };
  }

  // Sheet millimetres of a client point by the view alone, from the drawing's
  // corner read once: no layout read while a finger moves.
  function sheetAt(corner, p) {
    return { x: (p.clientX - corner.x - view.x) / view.k, y: 2 * mmBounds.minY + mmBounds.height - (p.clientY - corner.y - view.y) / view.k };
  }

  function setHint(text, bad) {
    const h = q('[data-fs-hint]');
    if (h.textContent !== text) h.textContent = text;
    h.classList.toggle('fs-bad', !!bad);
  }

  function drawGuides(guides) {
    const g = drag && drag.lifted ? drag.lifted.guides : q('[data-fs-guides]');
    // no guides leave no mark: the drawing then reads as a fresh one
    const key = guides.x === null && guides.y === null ? '' : guides.x + ' ' + guides.y;
    if (!g || (g.dataset.shown || '') === key) return;
    if (key) g.dataset.shown = key;
    else delete g.dataset.shown;
    const s = o.layout.stock;
    g.innerHTML = (guides.x !== null ? '<line x1="' + guides.x + '" y1="0" x2="' + guides.x + '" y2="' + s.height + '"/>' : '')
      + (guides.y !== null ? '<line x1="0" y1="' + guides.y + '" x2="' + s.width + '" y2="' + guides.y + '"/>' : '');
  }

  function partGroup(index) { return q('[data-fs-part="' + Number(index) + '"]'); }

  function startDrag(ev, index) {
    const p = placed[index];
    if (p.id !== o.getSelected()) {
      o.setSelected(p.id);
      showSelection();
    }
    const t = o.layout.part(p.id).transform;
    const svg = q('.fs-canvas svg').getBoundingClientRect();
    const corner = { x: svg.left, y: svg.top };
    drag = {
      id: p.id, index, corner, start: sheetAt(corner, ev), screen: { x: ev.clientX, y: ev.clientY }, from: { x: t.dx, y: t.dy }, angle: t.angle,
      base: { minX: p.bounds.minX - t.dx, maxX: p.bounds.maxX - t.dx, minY: p.bounds.minY - t.dy, maxY: p.bounds.maxY - t.dy },
      last: { x: t.dx, y: t.dy }, ok: true, reason: '', snapHint: '', pending: null, targets: null,
    };
    q('.fs-canvas').classList.add('dragging');
  }

  function onDown(ev) {
    // Long work in the worker will replace the layout: no drags meanwhile.
    if (o.isBusy && o.isBusy()) return;
    try { q('.fs-canvas').setPointerCapture(ev.pointerId); } catch (_) { /* an uncapturable pointer still works */ }
    pointers.set(ev.pointerId, { x: ev.clientX, y: ev.clientY });
    if (pointers.size === 1) {
      const g = ev.target.closest && ev.target.closest('[data-fs-part]');
      let index = g ? Number(g.getAttribute('data-fs-part')) : -1;
      if (index < 0) {
        const id = fsPickByBox(placed, toSheet(ev));
        index = id === null ? -1 : placed.findIndex((p) => p.id === id);
      }
      if (index >= 0) startDrag(ev, index);
      else pan = { x: ev.clientX, y: ev.clientY, view: Object.assign({}, view) };
      return;
    }
    if (pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      two = {
        dist: Math.max(1, Math.hypot(b.x - a.x, b.y - a.y)), angle: Math.atan2(b.y - a.y, b.x - a.x),
        view: Object.assign({}, view), mid: toDrawing({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }), ids: [...pointers.keys()],
        part: drag ? { id: drag.id, index: drag.index, from: drag.from, angle: drag.angle, cand: drag.angle, ok: true } : null,
      };
      endDrag();
      pan = null;
    }
  }

  // The dragged part and the guides move on a drawing of their own laid over
  // the sheet with the same view, so a drag step repaints only that.
  function liftPart(index) {
    const part = partGroup(index);
    const drawing = q('.fs-canvas svg');
    const live = document.createElementNS(SVG_NS, 'svg');
    live.setAttribute('class', 'fs-live');
    for (const a of ['viewBox', 'width', 'height']) live.setAttribute(a, drawing.getAttribute(a));
    live.innerHTML = '<g transform="' + q('[data-fs-view]').getAttribute('transform') + '"><g transform="'
      + q('[data-fs-mm]').getAttribute('transform') + '"><g data-fs-guides></g></g></g>';
    const copy = part.cloneNode(true);
    copy.removeAttribute('data-fs-part');
    for (const hit of copy.querySelectorAll('.fs-hit')) hit.remove();
    const mm = live.firstChild.firstChild;
    mm.insertBefore(copy, mm.firstChild);
    drawing.after(live);
    part.style.visibility = 'hidden';
    return { live, copy, part, guides: mm.lastChild };
  }

  function dropPart(lifted) {
    if (!lifted) return;
    lifted.live.remove();
    lifted.part.style.visibility = '';
  }

  function endDrag() {
    if (!drag) return;
    dropPart(drag.lifted);
    drag = null;
    cancelFrame();
  }

  function cancelFrame() {
    if (frame) frames.cancel(frame);
    frame = 0;
  }

  // A drag follows the finger once a frame, at the last place it reported.
  function queueDrag(ev) {
    drag.pending = { clientX: ev.clientX, clientY: ev.clientY };
    if (!frame) frame = frames.request(flushDrag);
  }

  function flushDrag() {
    frame = 0;
    if (!drag || !drag.pending) return;
    const at = drag.pending;
    drag.pending = null;
    try {
      moveDrag(at);
    } catch (e) {
      o.report(e);
    }
  }

  function moveDrag(ev) {
    const p = sheetAt(drag.corner, ev);
    if (!p || !drag.start) return;
    const raw = { x: drag.from.x + p.x - drag.start.x, y: drag.from.y + p.y - drag.start.y };
    if (!drag.targets) drag.targets = snapTargets(placed.filter((x) => x.id !== drag.id), o.layout.stock, o.getGap());
    const snap = snapWith(drag.targets, drag.base, raw.x, raw.y, view.k);
    if (!drag.lifted) drag.lifted = liftPart(drag.index);
    drawGuides(snap.guides);
    drag.snapHint = snap.hint;
    // Below a step the last verdict stands, and so does its red reason.
    if (Math.hypot(snap.dx - drag.last.x, snap.dy - drag.last.y) < DRAG_STEP_MM) {
      setHint(drag.ok ? snap.hint : drag.reason, !drag.ok);
      return;
    }
    drag.last = { x: snap.dx, y: snap.dy };
    const v = placementAt(o.layout, drag.id, snap.dx, snap.dy, o.getGap);
    drag.ok = v.ok;
    drag.reason = v.reason || '这个位置不能用，松手回原位';
    showDragged(drag.lifted.copy, drag.from, drag.last, drag.ok, 'fs-badpart');
    setHint(drag.ok ? snap.hint : drag.reason, !drag.ok);
  }

  function moveTwo() {
    const [a, b] = two.ids.map((id) => pointers.get(id));
    if (!a || !b) return;
    const dist = Math.max(1, Math.hypot(b.x - a.x, b.y - a.y));
    const mid = toDrawing({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
    view = pinchView(two.view, two.mid, mid, dist / two.dist);
    applyView();
    if (!two.part) return;
    const turn = -(Math.atan2(b.y - a.y, b.x - a.x) - two.angle) * 180 / Math.PI;
    two.part.turn = turn;
    two.part.cand = two.part.angle + turn;
    // Check and draw the pose the session's turn will give (about the part's box centre).
    let v;
    try {
      v = o.layout.turnCheck(two.part.id, two.part.cand, { gap: o.getGap() });
    } catch (e) {
      v = { ok: false, reason: e.message };
    }
    two.part.ok = v.ok === true;
    setHint(two.part.ok ? '' : (v.reason || '这个角度不能用，松手回原角度'), !two.part.ok);
    const g = partGroup(two.part.index);
    if (g && v.pose) g.setAttribute('transform', turnTransform(two.part.from, v.pose, turn));
    if (g) g.classList.toggle('fs-badpart', !two.part.ok);
  }

  function onMove(ev) {
    if (!pointers.has(ev.pointerId)) return;
    pointers.set(ev.pointerId, { x: ev.clientX, y: ev.clientY });
    try {
      if (two) moveTwo();
      else if (drag) queueDrag(ev);
      else if (pan) {
        view = { k: view.k, x: pan.view.x + ev.clientX - pan.x, y: pan.view.y + ev.clientY - pan.y };
        applyView();
      }
    } catch (e) {
      o.report(e);
    }
  }

  function finishDrag(d, ev) {
    const tap = Math.hypot(ev.clientX - d.screen.x, ev.clientY - d.screen.y) <= TAP_PX
      || (Math.abs(d.last.x - d.from.x) < TAP_MM && Math.abs(d.last.y - d.from.y) < TAP_MM);
    if (tap || !d.ok) return false;
    o.act('move', { id: d.id, dx: d.last.x, dy: d.last.y });
    o.toast('已移动 ' + d.id);
    return true;
  }

  function finishTurn(p) {
    if (Math.abs(p.turn || 0) < MIN_TURN_DEG || !p.ok) return false;
    o.act('rotate', { id: p.id, angle: p.cand });
    const shown = Math.round(p.cand % 360);
    o.toast('已转动 ' + p.id + '：' + shown + '°');
    return true;
  }

  function onUp(ev) {
    if (!pointers.has(ev.pointerId)) return;
    pointers.delete(ev.pointerId);
    // The finger's last place counts even when its frame has not come yet.
    if (drag && drag.pending && ev.type === 'pointerup') {
      cancelFrame();
      flushDrag();
    }
    cancelFrame();
    const d = drag;
    const t = two;
    drag = null;
    two = null;
    if (d) dropPart(d.lifted);
    if (t && t.part) {
      const g = partGroup(t.part.index);
      if (g) { g.removeAttribute('transform'); g.classList.remove('fs-badpart'); }
    }
    drawGuides({ x: null, y: null });
    setHint('', false);
    if (pointers.size === 0) pan = null;
    q('.fs-canvas').classList.remove('dragging');
    try {
      const changed = (d && ev.type === 'pointerup' && finishDrag(d, ev)) || (t && t.part && ev.type === 'pointerup' && finishTurn(t.part));
      // A tap, a refused drop or turn and a pinch change nothing: the drawing is current once the marks are gone.
      if (changed) render();
      if (changed) o.rememberLayout();
    } catch (e) {
      render();
      o.report(e);
    }
  }

  async function onToolbar(ev) {
    const b = ev.target.closest && ev.target.closest('[data-fs]');
    if (!b || b.disabled) return;
    const what = b.getAttribute('data-fs');
    if (what === 'back') { close(); return; }
    if (what === 'trial') { await trial.open(); return; }
    trial.leave();
    if (what === 'fit') { fit(); return; }
    if (what === 'tray') {
      close();
      o.showTray();
      return;
    }
    await o.performAction(what);
    render();
  }

  function onResize() { if (layer && !trial.shown()) fit(); }

  // Over the drawing (which takes no pointers while a trial run plays) the
  // wheel zooms; elsewhere it scrolls as usual. Fingers on the drawing win.
  function onWheel(ev) {
    const r = q('.fs-canvas').getBoundingClientRect();
    if (ev.clientX < r.left || ev.clientX > r.right || ev.clientY < r.top || ev.clientY > r.bottom) return;
    ev.preventDefault();
    if (pointers.size > 0) return;
    view = wheelView(view, toDrawing({ x: ev.clientX, y: ev.clientY }), ev, r.height);
    applyView();
    trial.viewChanged();
  }

  const trial = createTrial({
    layout: o.layout, getMachine: o.getMachine, loadPaths: o.loadPaths, api: o.api, simulate: o.simulate,
    report: o.report, toast: o.toast, escape: o.escape, frames: o.frames,
    host: {
      panel: () => q('[data-fs-trial]'),
      mmGroup: () => q('[data-fs-mm]'),
      viewGroup: () => q('[data-fs-view]'),
      view: () => view,
      toViewGroup: (p) => ({ x: p.x, y: 2 * mmBounds.minY + mmBounds.height - p.y }),
      fit,
      simulating: (on) => { if (layer) layer.classList.toggle('fs-simulating', on); },
    },
  });

  // The panel's busy line (long work and its stop) would sit under the editor:
  // it shows over the editor's drawing while that is open, and goes back after.
  let busyHome = null;
  function borrowBusyLine() {
    const line = o.busyLine ? o.busyLine() : null;
    if (!line) return;
    busyHome = { line, parent: line.parentNode, next: line.nextSibling };
    q('.fs-top').appendChild(line);
  }
  function returnBusyLine() {
    if (!busyHome) return;
    const { line, parent, next } = busyHome;
    busyHome = null;
    if (parent) parent.insertBefore(line, next && next.parentNode === parent ? next : null);
  }

  function open() {
    if (layer) return;
    if (o.layout.parts.length + o.layout.tray.length === 0) {
      o.toast('先加入展开件再排版', 1);
      return;
    }
    opener = document.activeElement;
    layer = document.createElement('div');
    layer.className = 'nestfs';
    layer.setAttribute('role', 'dialog');
    layer.setAttribute('aria-modal', 'true');
    layer.setAttribute('aria-label', '全屏调整排版');
    layer.innerHTML = '<div class="fs-top"><button type="button" data-fs="back">返回</button><span class="fs-stat" data-fs-stat></span>'
      + '<span class="fs-hint" data-fs-hint></span><button type="button" data-fs="undo">撤销</button></div>'
      + '<div class="fs-canvas"></div><p class="fs-help">' + o.escape(HINT) + '</p>'
      + '<div class="fs-trial" data-fs-trial data-toast-clear role="region" aria-label="切割试运行" hidden></div>'
      + '<div class="fs-tools" data-toast-clear>' + TOOLS.map(([a, label, cls]) => '<button type="button" data-fs="' + a + '"'
        + (cls ? ' class="' + cls + '"' : '') + '>' + label + '</button>').join('')
      + '<button type="button" data-fs="tray" hidden></button></div>';
    document.body.appendChild(layer);
    borrowBusyLine();
    const canvas = q('.fs-canvas');
    canvas.addEventListener('pointerdown', onDown);
    canvas.addEventListener('pointermove', onMove);
    canvas.addEventListener('pointerup', onUp);
    canvas.addEventListener('pointercancel', onUp);
    // The drawing takes no focus: the mouse events a touch double tap leaves behind keep it on "返回".
    canvas.addEventListener('mousedown', (ev) => ev.preventDefault());
    layer.addEventListener('click', onToolbar);
    layer.addEventListener('wheel', onWheel, { passive: false });
    window.addEventListener('resize', onResize);
    q('[data-fs="back"]').focus();
    fit();
  }

  function removeLayer() {
    if (!layer) return;
    window.removeEventListener('resize', onResize);
    returnBusyLine();
    layer.remove();
    layer = null;
    drawn = null;
    pointers.clear();
    drag = null;
    pan = null;
    two = null;
  }

  function close() {
    if (!layer) return;
    trial.leave();
    removeLayer();
    o.rememberLayout();
    o.renderParent();
    if (opener && document.contains(opener)) opener.focus();
  }

  function destroy() {
    trial.leave();
    removeLayer();
  }

  // Escape and the phone's back key: a trial run is left first.
  function back() {
    if (!trial.leave()) close();
  }

  return Object.freeze({ open, close, destroy, isOpen, back });
}

export const OVNestingFullscreen = Object.freeze({ create });
