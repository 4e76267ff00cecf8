// The viewer's elements: the dialog, its screen box, the toolbar, the
// handle that brings the tools back and the hint.

function toolbarHTML(withRotate) {
  return '<button type="button" data-z="close" aria-label="关闭全屏">×</button><b></b>'
    + '<button type="button" data-z="out" aria-label="缩小">−</button>'
    + '<button type="button" data-z="in" aria-label="放大">＋</button>'
    + '<button type="button" data-z="fit">复位</button>'
    + (withRotate ? '<button type="button" id="rotbtn" data-z="rot">横屏</button>' : '');
}

function div(doc, className) {
  const el = doc.createElement('div');
  el.className = className;
  return el;
}

function toolsHandle(doc) {
  const handle = doc.createElement('button');
  handle.type = 'button';
  handle.className = 'zhandle';
  handle.setAttribute('data-z', 'tools');
  handle.setAttribute('aria-label', '显示工具');
  return handle;
}

// spec: {name, formed}. The frame is built detached: {el, box, head, hint}.
export function buildFrame(doc, spec, withRotate) {
  const el = div(doc, 'zoom');
  el.setAttribute('role', 'dialog');
  el.setAttribute('aria-modal', 'true');
  el.setAttribute('aria-label', '全屏查看图纸');
  const box = div(doc, 'zb');
  box.id = 'zbox';
  const head = div(doc, 'zh zbar');
  head.innerHTML = toolbarHTML(withRotate);
  head.querySelector('b').textContent = spec.name || '展开图';
  const hint = div(doc, 'zhint');
  hint.textContent = spec.formed ? '单指拖动转视角 · 双指缩放' : '双指缩放 · 单指拖动 · 点线条看尺寸 · 双击复位';
  el.append(box, head, toolsHandle(doc), hint);
  return { el, box, head, hint };
}

// The toolbar's height, for the layout under it.
export function markHeadHeight(frame) {
  frame.el.style.setProperty('--zoom-head-h', Math.round(frame.head.getBoundingClientRect().height) + 'px');
}

// The rotate button names the way the screen would turn to.
export function labelRotate(el, win) {
  const b = el.querySelector('#rotbtn');
  if (b) b.textContent = win.innerWidth > win.innerHeight ? '竖屏' : '横屏';
}
