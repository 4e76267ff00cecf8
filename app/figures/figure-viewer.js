// The fullscreen figure viewer: one figure over the whole screen with zoom,
// pan, pinch, turning and tap inspection. Zoom and pan only move the view
// box; the drawing is redrawn only when the formed view turns or the window
// changes size.
import { OVFigureInteraction } from './figure-interaction.js';

const S_MIN = 0.6;
const S_MAX = 16;
const STEP_BUTTON = 1.5;
const STEP_WHEEL = 1.15;
const TOOLS_MS = 3500;
const HINT_MS = 3200;
const FIRST_PAINT_MS = 90;
const TAP_MOVE_PX = 10;
const TAP_MS = 500;
const DOUBLE_TAP_MS = 300;
const LANDSCAPE_RATIO = 1.15;

const clampS = (s) => Math.min(S_MAX, Math.max(S_MIN, s));

// A phone host member that is missing or throws counts as absent.
function hostCall(host, name, arg) {
  try {
    if (host && typeof host[name] === 'function') host[name](arg);
  } catch (e) { /* the viewer works without the host */ }
}

function toolbarHTML(name, withRotate) {
  return '<button type="button" data-z="close" aria-label="关闭全屏">×</button><b></b>'
    + '<button type="button" data-z="out" aria-label="缩小">−</button>'
    + '<button type="button" data-z="in" aria-label="放大">＋</button>'
    + '<button type="button" data-z="fit">复位</button>'
    + (withRotate ? '<button type="button" id="rotbtn" data-z="rot">横屏</button>' : '');
}

// options: document, window, interaction (OVFigureInteraction instance),
// host() → the phone host or null, rot {get, set}, clampEl, save
function create(options) {
  const o = options || {};
  const doc = o.document || globalThis.document;
  const win = o.window || globalThis;
  const ix = o.interaction;
  let current = null;

  function isOpen() { return !!current; }

  // spec: {name, formed, draw() → markup of the figure as it should be now, first (markup, optional)}
  function open(spec) {
    if (current || doc.querySelector('.zoom')) return false;
    current = build(spec);
    return true;
  }

  function close() {
    if (current) current.close();
  }

  function build(spec) {
    const host = o.host ? o.host() : null;
    const withRotate = !!(host && typeof host.orient === 'function');
    const focusBack = doc.activeElement;
    const el = doc.createElement('div');
    el.className = 'zoom';
    el.setAttribute('role', 'dialog');
    el.setAttribute('aria-modal', 'true');
    el.setAttribute('aria-label', '全屏查看图纸');
    const box = doc.createElement('div');
    box.id = 'zbox';
    box.className = 'zb';
    const head = doc.createElement('div');
    head.className = 'zh zbar';
    head.innerHTML = toolbarHTML(spec.name, withRotate);
    head.querySelector('b').textContent = spec.name || '展开图';
    const handle = doc.createElement('button');
    handle.type = 'button';
    handle.className = 'zhandle';
    handle.setAttribute('data-z', 'tools');
    handle.setAttribute('aria-label', '显示工具');
    const hint = doc.createElement('div');
    hint.className = 'zhint';
    hint.textContent = spec.formed ? '单指拖动转视角 · 双指缩放' : '双指缩放 · 单指拖动 · 点线条看尺寸 · 双击复位';
    el.append(box, head, handle, hint);
    // Tools show from the start, so the close button can take the focus.
    el.classList.add('tools-on');
    doc.body.appendChild(el);
    head.querySelector('[data-z="close"]').focus();

    const v = {
      base: null, Z: { s: 1, ox: 0, oy: 0 }, pointers: new Map(), snap: null, lastTap: 0, cand: null,
      rotated: false, painted: false, frame: 0, toolsT: 0, hintT: 0, firstT: 0, first: spec.first,
    };
    const svg = () => box.querySelector('svg');

    function headHeight() {
      el.style.setProperty('--zoom-head-h', Math.round(head.getBoundingClientRect().height) + 'px');
    }
    headHeight();
    const overflow = doc.body.style.overflow;
    doc.body.style.overflow = 'hidden';
    hostCall(host, 'immersive', true);

    function toolsOn() {
      el.classList.add('tools-on');
      clearTimeout(v.toolsT);
      v.toolsT = setTimeout(() => el.classList.remove('tools-on'), TOOLS_MS);
    }
    toolsOn();
    v.hintT = setTimeout(() => hint.classList.add('off'), HINT_MS);

    function apply() {
      const d = svg();
      if (!d || !v.base) return;
      const w = v.base.w / v.Z.s;
      const h = v.base.h / v.Z.s;
      const cx = v.base.cx + v.Z.ox;
      const cy = v.base.cy + v.Z.oy;
      d.setAttribute('viewBox', [cx - w / 2, cy - h / 2, w, h].join(' '));
      if (d.__hlxZone) ix.highlight(d, d.__hlxZone);
    }

    // A fresh drawing whose view box is widened to the box's shape.
    function paint() {
      let markup = v.first;
      v.first = undefined;
      try {
        if (markup === undefined) markup = spec.draw();
      } catch (e) {
        return; // the drawing on screen stays
      }
      box.replaceChildren();
      box.insertAdjacentHTML('beforeend', markup);
      const d = svg();
      if (!d) return;
      d.removeAttribute('width');
      d.removeAttribute('height');
      const vb = d.viewBox && d.viewBox.baseVal;
      if (!vb || !(vb.width > 0) || !(vb.height > 0)) return;
      const ratio = box.clientWidth > 0 && box.clientHeight > 0 ? box.clientWidth / box.clientHeight : vb.width / vb.height;
      let w = vb.width;
      let h = vb.height;
      if (w / h < ratio) w = h * ratio;
      else h = w / ratio;
      v.base = { w, h, cx: vb.x + vb.width / 2, cy: vb.y + vb.height / 2 };
      apply();
    }

    function firstPaint() {
      if (v.painted || current !== api) return;
      v.painted = true;
      clearTimeout(v.firstT);
      paint();
    }
    win.requestAnimationFrame(() => win.requestAnimationFrame(firstPaint));
    v.firstT = setTimeout(firstPaint, FIRST_PAINT_MS);

    function centreOffset(x, y) {
      const r = box.getBoundingClientRect();
      return { ox: x - (r.left + r.width / 2), oy: y - (r.top + r.height / 2), bw: r.width || 1 };
    }

    // Keeps the drawing point under `from` (client coordinates) under `to`,
    // starting from zoom state z0.
    function zoomAbout(z0, s, from, to) {
      if (!v.base) return;
      const a = from ? centreOffset(from.x, from.y) : { ox: 0, oy: 0, bw: box.getBoundingClientRect().width || 1 };
      const b = to ? centreOffset(to.x, to.y) : a;
      const k0 = v.base.w / z0.s / a.bw;
      const k1 = v.base.w / s / a.bw;
      const gx = v.base.cx + z0.ox + a.ox * k0;
      const gy = v.base.cy + z0.oy + a.oy * k0;
      v.Z = { s, ox: gx - b.ox * k1 - v.base.cx, oy: gy - b.oy * k1 - v.base.cy };
      apply();
    }

    function zoomBy(factor, at) {
      zoomAbout(v.Z, clampS(v.Z.s * factor), at, at);
    }

    function fit() {
      v.Z = { s: 1, ox: 0, oy: 0 };
      apply();
    }

    function repaintSoon() {
      if (v.frame) return;
      v.frame = win.requestAnimationFrame(() => {
        v.frame = 0;
        if (current === api) paint();
      });
    }

    function dropCard() {
      const d = svg();
      if (d) ix.highlight(d, null);
      ix.showPop(el, null);
    }

    function rotateLabel() {
      const b = el.querySelector('#rotbtn');
      if (b) b.textContent = win.innerWidth > win.innerHeight ? '竖屏' : '横屏';
    }

    function rotate() {
      hostCall(host, 'orient', win.innerHeight > win.innerWidth ? 'land' : 'port');
      v.rotated = true;
    }

    function onResize() {
      const z = v.Z;
      headHeight();
      dropCard();
      if (v.painted) {
        paint();
        v.Z = z;
        apply();
      }
      rotateLabel();
    }
    rotateLabel();

    function snapshot() {
      const ps = Array.from(v.pointers.values());
      if (ps.length >= 2) {
        const [a, b] = ps;
        v.snap = {
          two: true, d: Math.hypot(b.x - a.x, b.y - a.y) || 1, mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 },
          Z: Object.assign({}, v.Z),
        };
      } else if (ps.length === 1) {
        const r = o.rot.get();
        v.snap = { two: false, x: ps[0].x, y: ps[0].y, ox: v.Z.ox, oy: v.Z.oy, yaw: r.yaw, el: r.el };
      } else {
        v.snap = null;
      }
    }

    function onDown(ev) {
      if (ev.target.closest && ev.target.closest('.pop')) return;
      try { box.setPointerCapture(ev.pointerId); } catch (e) { /* gestures work uncaptured */ }
      v.pointers.set(ev.pointerId, { x: ev.clientX, y: ev.clientY });
      v.cand = v.pointers.size === 1 ? { x: ev.clientX, y: ev.clientY, t: Date.now(), moved: 0 } : null;
      snapshot();
    }

    function onMove(ev) {
      const p = v.pointers.get(ev.pointerId);
      if (!p || !v.painted) return;
      ev.preventDefault();
      p.x = ev.clientX;
      p.y = ev.clientY;
      if (v.cand) v.cand.moved = Math.max(v.cand.moved, Math.hypot(p.x - v.cand.x, p.y - v.cand.y));
      if (!v.snap) snapshot();
      if (v.pointers.size >= 2) {
        if (!v.snap.two) snapshot();
        const [a, b] = Array.from(v.pointers.values());
        const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
        zoomAbout(v.snap.Z, clampS(v.snap.Z.s * Math.hypot(b.x - a.x, b.y - a.y) / v.snap.d), v.snap.mid, mid);
        return;
      }
      if (v.snap.two) snapshot();
      const dx = p.x - v.snap.x;
      const dy = p.y - v.snap.y;
      if (spec.formed) {
        o.rot.set(v.snap.yaw + OVFigureInteraction.YAW_PER_PX * dx,
          o.clampEl(v.snap.el - OVFigureInteraction.EL_PER_PX * dy));
        repaintSoon();
      } else if (v.base) {
        const k = v.base.w / v.Z.s / (box.getBoundingClientRect().width || 1);
        v.Z = { s: v.Z.s, ox: v.snap.ox - dx * k, oy: v.snap.oy - dy * k };
        apply();
      }
    }

    function cardSide(x, y) {
      const r = box.getBoundingClientRect();
      if (r.width > LANDSCAPE_RATIO * r.height) return x < r.left + r.width / 2 ? 'right' : 'left';
      return y > r.top + r.height / 2 ? 'top' : '';
    }

    function tapAt(x, y) {
      const now = Date.now();
      if (v.lastTap && now - v.lastTap < DOUBLE_TAP_MS) {
        v.lastTap = 0;
        fit();
        return;
      }
      v.lastTap = now;
      if (!spec.formed && svg()) ix.inspectAt(el, svg(), x, y, cardSide(x, y));
    }

    function onUp(ev) {
      if (!v.pointers.has(ev.pointerId)) return;
      v.pointers.delete(ev.pointerId);
      const c = v.cand;
      if (ev.type === 'pointerup' && !v.pointers.size && c) {
        const moved = Math.max(c.moved, Math.hypot(ev.clientX - c.x, ev.clientY - c.y));
        if (moved < TAP_MOVE_PX && Date.now() - c.t < TAP_MS) tapAt(ev.clientX, ev.clientY);
      }
      v.cand = null;
      snapshot();
      if (!v.pointers.size) o.save();
    }

    function onWheel(ev) {
      ev.preventDefault();
      // A sideways swipe carries no vertical movement and zooms nothing.
      if (!ev.deltaY) return;
      zoomBy(ev.deltaY < 0 ? STEP_WHEEL : 1 / STEP_WHEEL, { x: ev.clientX, y: ev.clientY });
    }

    const ACTIONS = {
      out: () => zoomBy(1 / STEP_BUTTON),
      in: () => zoomBy(STEP_BUTTON),
      fit,
      rot: rotate,
      tools: () => {},
    };

    function onClick(ev) {
      const b = ev.target.closest && ev.target.closest('[data-z]');
      if (!b || !el.contains(b)) return;
      const what = b.getAttribute('data-z');
      if (what === 'close') {
        api.close();
        return;
      }
      toolsOn();
      if (ACTIONS[what]) ACTIONS[what]();
    }

    box.addEventListener('pointerdown', onDown);
    box.addEventListener('pointermove', onMove);
    box.addEventListener('pointerup', onUp);
    box.addEventListener('pointercancel', onUp);
    box.addEventListener('wheel', onWheel, { passive: false });
    el.addEventListener('click', onClick);
    win.addEventListener('resize', onResize);

    const api = {
      close() {
        if (current !== api) return;
        current = null;
        win.removeEventListener('resize', onResize);
        clearTimeout(v.toolsT);
        clearTimeout(v.hintT);
        clearTimeout(v.firstT);
        if (v.frame) win.cancelAnimationFrame(v.frame);
        if (v.rotated) hostCall(host, 'orient', 'auto');
        hostCall(host, 'immersive', false);
        doc.body.style.overflow = overflow;
        el.remove();
        if (globalThis.__zoomClose === api.close) globalThis.__zoomClose = undefined;
        if (focusBack && focusBack.focus && doc.contains(focusBack)) focusBack.focus();
      },
    };
    globalThis.__zoomClose = api.close;
    return api;
  }

  return Object.freeze({ open, close, isOpen });
}

export const OVFigureViewer = Object.freeze({ create, S_MIN, S_MAX });
