// The fullscreen editor's layer: opened over the page with its bar, drawing
// and tools, the panel's busy line borrowed meanwhile, and closed again.
import { inLayer } from './nesting-fullscreen-state.js';

const HINT = '单指拖样例摆位置 · 拖空白平移 · 双指捏合缩放 · 双指按着样例转角度；重叠或出板会自动弹回。点中样例后可用下方「复制上」「删除选中」「优化 TXT」；「TXT文件切割试运行」按设备程序顺序预演，试起点、空程、顺畅度和总时长。';

const TOOLS = [
  ['auto', '重新自动排版', 'fs-wide nest-primary'], ['fit', '适应屏幕'], ['r90', '旋转 90°', 'fs-needs-part'],
  ['mx', '镜像', 'fs-needs-part'], ['duplicate-selected', '复制上', 'fs-needs-part'],
  ['delete-selected', '删除选中', 'fs-needs-part'], ['optimize', '优化 TXT'], ['trial', 'TXT文件切割试运行', 'fs-wide'],
];

function layerMarkup(escape) {
  return '<div class="fs-top"><button type="button" data-fs="back">返回</button><span class="fs-stat" data-fs-stat></span>'
    + '<span class="fs-hint" data-fs-hint></span><button type="button" data-fs="undo">撤销</button></div>'
    + '<div class="fs-canvas"></div><p class="fs-help">' + escape(HINT) + '</p>'
    + '<div class="fs-trial" data-fs-trial data-toast-clear role="region" aria-label="切割试运行" hidden></div>'
    + '<div class="fs-tools" data-toast-clear>' + TOOLS.map(([a, label, cls]) => '<button type="button" data-fs="' + a + '"'
      + (cls ? ' class="' + cls + '"' : '') + '>' + label + '</button>').join('')
    + '<button type="button" data-fs="tray" hidden></button></div>';
}

// The panel's busy line (long work and its stop) would sit under the editor:
// it shows over the editor's drawing while that is open, and goes back after.
function borrowBusyLine(state, line) {
  if (!line) return;
  state.busyHome = { line, parent: line.parentNode, next: line.nextSibling };
  inLayer(state, '.fs-top').appendChild(line);
}

function returnBusyLine(state) {
  if (!state.busyHome) return;
  const { line, parent, next } = state.busyHome;
  state.busyHome = null;
  if (parent) parent.insertBefore(line, next && next.parentNode === parent ? next : null);
}

// o: {layout, escape, toast, busyLine?, showTray, performAction, rememberLayout, renderParent};
// win: the page's window; parts: {drawing, gestures, trial}.
export function createEditorLayer(state, o, win, parts) {
  const { drawing, gestures, trial } = parts;
  const doc = win.document;

  async function onToolbar(ev) {
    const b = ev.target.closest && ev.target.closest('[data-fs]');
    if (!b || b.disabled) return;
    const what = b.getAttribute('data-fs');
    if (what === 'back') { close(); return; }
    if (what === 'trial') { await trial.open(); return; }
    trial.leave();
    if (what === 'fit') { drawing.fit(); return; }
    if (what === 'tray') {
      close();
      o.showTray();
      return;
    }
    await o.performAction(what);
    drawing.render();
  }

  function onResize() { if (state.layer && !trial.shown()) drawing.fit(); }

  function listen(canvas) {
    canvas.addEventListener('pointerdown', gestures.onDown);
    canvas.addEventListener('pointermove', gestures.onMove);
    canvas.addEventListener('pointerup', gestures.onUp);
    canvas.addEventListener('pointercancel', gestures.onUp);
    // The drawing takes no focus: the mouse events a touch double tap leaves behind keep it on "返回".
    canvas.addEventListener('mousedown', (ev) => ev.preventDefault());
    state.layer.addEventListener('click', onToolbar);
    state.layer.addEventListener('wheel', gestures.onWheel, { passive: false });
    win.addEventListener('resize', onResize);
  }

  function open() {
    if (state.layer) return;
    if (o.layout.parts.length + o.layout.tray.length === 0) {
      o.toast('先加入展开件再排版', 1);
      return;
    }
    state.opener = doc.activeElement;
    const layer = doc.createElement('div');
    layer.className = 'nestfs';
    layer.setAttribute('role', 'dialog');
    layer.setAttribute('aria-modal', 'true');
    layer.setAttribute('aria-label', '全屏调整排版');
    layer.innerHTML = layerMarkup(o.escape);
    doc.body.appendChild(layer);
    state.layer = layer;
    borrowBusyLine(state, o.busyLine ? o.busyLine() : null);
    listen(inLayer(state, '.fs-canvas'));
    inLayer(state, '[data-fs="back"]').focus();
    drawing.fit();
  }

  function removeLayer() {
    if (!state.layer) return;
    win.removeEventListener('resize', onResize);
    returnBusyLine(state);
    state.layer.remove();
    state.layer = null;
    state.drawn = null;
    state.pointers.clear();
    state.drag = null;
    state.pan = null;
    state.two = null;
  }

  function close() {
    if (!state.layer) return;
    trial.leave();
    removeLayer();
    o.rememberLayout();
    o.renderParent();
    if (state.opener && doc.contains(state.opener)) state.opener.focus();
  }

  function destroy() {
    trial.leave();
    removeLayer();
  }

  // Escape and the phone's back key: a trial run is left first.
  function back() {
    if (!trial.leave()) close();
  }

  return { open, close, destroy, back };
}
