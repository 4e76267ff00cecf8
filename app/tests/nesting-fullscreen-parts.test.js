'use strict';
// The fullscreen editor's parts, each driven alone over a fake of what it is
// handed: a layout of plain objects, a jsdom page, frames run by hand.
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');

const load = (name) => import('../workspace/' + name);
const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

const LAYER = '<div class="fs-top"><span data-fs-stat></span><span data-fs-hint></span></div><div class="fs-canvas"></div>'
  + '<div class="fs-tools"><button data-fs="r90" class="fs-needs-part"></button><button data-fs="tray" hidden></button></div>';

// A layout of square parts, each {id, x, y, size}; canPlace and turnCheck answer from `verdicts`.
function fakeLayout(squares, verdicts = {}) {
  const part = (s) => ({ id: s.id, transform: { dx: s.x, dy: s.y, angle: 0 } });
  const outline = (s) => ({
    id: s.id, matrix: [1, 0, 0, 1, s.x, s.y], pathData: s.pathData || ['M0 0L' + s.size + ' 0L' + s.size + ' ' + s.size + 'Z'],
    bounds: { minX: s.x, minY: s.y, maxX: s.x + s.size, maxY: s.y + s.size },
  });
  const layout = {
    stock: { width: 1000, height: 1000 }, tray: [], squares,
    get parts() { return layout.squares.map(part); },
    outlines: () => layout.squares.map((s) => (s.drawn ||= outline(s))),
    part: (id) => part(layout.squares.find((s) => s.id === id)),
    utilization: () => { if (verdicts.unmeasured) throw new Error('contour crosses itself'); return { ratio: 0.25, onSheet: squares.length }; },
    canPlace: (id, dx, dy) => (verdicts.place ? verdicts.place(dx, dy) : { ok: true }),
    turnCheck: (id, angle) => ({ ok: true, pose: { dx: 1, dy: 2 }, angle }),
  };
  return layout;
}

async function editorFixture(layout) {
  const { createEditorState } = await load('nesting-fullscreen-state.js');
  const { createEditorDrawing } = await load('nesting-fullscreen-drawing.js');
  const dom = new JSDOM('<!doctype html><body></body>');
  const state = createEditorState();
  state.layer = dom.window.document.createElement('div');
  state.layer.innerHTML = LAYER;
  dom.window.document.body.appendChild(state.layer);
  let selected = null;
  const acts = [];
  const toasts = [];
  const o = {
    layout, escape: esc, getGap: () => 2, getSelected: () => selected, setSelected: (id) => { selected = id; },
    act: (type, args) => acts.push([type, args]), toast: (m) => toasts.push(m), report: (e) => { throw e; },
    rememberLayout: () => acts.push(['remember']),
  };
  const warmups = [];
  const drawing = createEditorDrawing(state, o, (fn) => warmups.push(fn));
  return { dom, state, o, drawing, acts, toasts, warmups, select: (id) => { selected = id; } };
}

test('the editor draws the layout whole, patches the few parts that changed, and marks the selection', async () => {
  const layout = fakeLayout([{ id: 'a', x: 10, y: 10, size: 50 }, { id: 'b', x: 100, y: 10, size: 40 },
    { id: 'c', x: 200, y: 10, size: 30, pathData: ['M0 0L"30 0Z'] }]);
  const f = await editorFixture(layout);
  const q = (s) => f.state.layer.querySelector(s);
  f.drawing.fit();
  const svg = q('.fs-canvas svg');
  assert.equal(svg.getAttribute('viewBox'), '0 0 360 420', 'a canvas of no size draws at the fallback size');
  assert.equal(q('[data-fs-stat]').textContent, '板 1000×1000 · 已排 3 件 · 利用率 25.0%');
  assert.equal(q('[data-fs-part="2"] .fs-line').getAttribute('d'), 'M0 0L"30 0Z');
  assert.equal(q('[data-fs-selbox]').style.display, 'none');
  assert.equal(q('.fs-needs-part').disabled, true);
  assert.equal(f.warmups.length, 1, 'the first check is warmed while idle');

  const [a, c] = [q('[data-fs-part="0"]'), q('[data-fs-part="2"]')];
  layout.squares[1] = { id: 'b', x: 300, y: 20, size: 40 };
  f.select('b');
  f.drawing.render();
  assert.equal(q('.fs-canvas svg'), svg, 'one part of three moved: the drawing is patched');
  assert.equal(q('[data-fs-part="0"]'), a);
  assert.equal(q('[data-fs-part="2"]'), c);
  assert.equal(q('[data-fs-part="1"] g').getAttribute('transform'), 'matrix(1 0 0 1 300 20)');
  assert.equal(q('[data-fs-part="1"]').getAttribute('class'), 'fs-sel');
  assert.deepEqual(['x', 'y', 'width', 'height'].map((k) => q('[data-fs-selbox]').getAttribute(k)), ['300', '20', '40', '40']);
  assert.equal(q('.fs-needs-part').disabled, false);

  layout.squares = layout.squares.map((s) => Object.assign({}, s, { y: 30, drawn: undefined }));
  f.drawing.render();
  assert.notEqual(q('.fs-canvas svg'), svg, 'most parts changed: drawn whole');

  const unmeasured = await editorFixture(fakeLayout([{ id: 'a', x: 0, y: 0, size: 5 }], { unmeasured: true }));
  unmeasured.drawing.fit();
  assert.match(unmeasured.state.layer.querySelector('[data-fs-stat]').textContent, /利用率 —%$/);
});

async function gestureFixture(verdicts) {
  const { createPartDrag } = await load('nesting-fullscreen-drag.js');
  const { createEditorGestures } = await load('nesting-fullscreen-gestures.js');
  const layout = fakeLayout([{ id: 'a', x: 100, y: 100, size: 10 }], verdicts);
  const f = await editorFixture(layout);
  f.drawing.fit();
  f.state.view = { k: 1, x: 0, y: 0 };
  const frames = [];
  const drag = createPartDrag(f.state, f.o, { request: (fn) => frames.push(fn), cancel: () => frames.splice(0) });
  let renders = 0;
  const gestures = createEditorGestures(f.state, f.o, drag, () => { renders++; }, () => undefined);
  const partEl = () => f.state.layer.querySelector('[data-fs-part="0"] .fs-hit');
  const canvas = f.state.layer.querySelector('.fs-canvas');
  const ev = (type, id, x, y, target = canvas) => ({ type, pointerId: id, clientX: x, clientY: y, target });
  return Object.assign(f, { gestures, frames, partEl, ev, renders: () => renders });
}

test('a drag follows the finger a frame at a time, snaps, and moves the part on release unless refused or a tap', async () => {
  const far = (dx) => (dx > 600 ? { ok: false, reason: '与 b 重叠' } : { ok: true });
  const cases = [
    // [name, finger moves (px), pointerup at, acted move or null, hint while held]
    ['a plain move', [[300.5, 0]], [300.5, 0], { id: 'a', dx: 400.5, dy: 100 }, ''],
    ['a move near the sheet\'s middle snaps to it', [[390, 0]], [388, 0], { id: 'a', dx: 495, dy: 100 }, '板材横向居中'],
    ['the last place counts before its frame came', [[50, 0], [200, 0]], [200, 0], { id: 'a', dx: 300, dy: 100 }, null],
    ['a refused place goes back', [[650, 0]], [650, 0], null, '与 b 重叠'],
    ['a tap', [[1, 1]], [1, 1], null, ''],
  ];
  for (const [name, moves, upAt, moved, hint] of cases) {
    const f = await gestureFixture({ place: far });
    const { gestures, ev } = f;
    gestures.onDown(ev('pointerdown', 1, 0, 0, f.partEl()));
    assert.equal(f.o.getSelected(), 'a', name);
    for (const [i, [x, y]] of moves.entries()) {
      gestures.onMove(ev('pointermove', 1, x, y));
      // a frame runs after every move but the last of a quick pair
      if (i === moves.length - 1 && hint !== null) f.frames.splice(0).forEach((fn) => fn());
    }
    if (hint !== null) {
      assert.equal(f.state.layer.querySelector('[data-fs-hint]').textContent, hint, name);
      assert.equal(f.state.layer.querySelector('[data-fs-part="0"]').style.visibility, 'hidden', name + ': the part is lifted');
    }
    gestures.onUp(ev('pointerup', 1, upAt[0], upAt[1]));
    const acted = f.acts.filter(([type]) => type === 'move').map(([, args]) => args);
    assert.deepEqual(acted, moved ? [moved] : [], name);
    assert.equal(f.renders(), moved ? 1 : 0, name);
    assert.equal(f.state.layer.querySelector('.fs-live'), null, name + ': the lifted drawing is gone');
    assert.equal(f.state.layer.querySelector('[data-fs-part="0"]').style.visibility, '', name);
    assert.equal(f.state.layer.querySelector('[data-fs-hint]').textContent, '', name);
    assert.equal(f.frames.length, 0, name + ': no frame left waiting');
  }
});

test('a second finger while dragging turns the part about its pose, and the turn is acted on release', async () => {
  const f = await gestureFixture();
  const { gestures, ev } = f;
  gestures.onDown(ev('pointerdown', 1, 0, 0, f.partEl()));
  gestures.onDown(ev('pointerdown', 2, 100, 0));
  assert.equal(f.state.drag, null, 'two fingers end the drag');
  gestures.onMove(ev('pointermove', 2, 0, 50));
  const g = f.state.layer.querySelector('[data-fs-part="0"]');
  assert.equal(g.getAttribute('transform'), 'translate(1 2) rotate(-90) translate(-100 -100)');
  assert.equal(f.state.view.k, 0.5, 'the fingers came to half their spread: zoomed out by half');
  gestures.onUp(ev('pointerup', 2, 0, 50));
  assert.equal(g.getAttribute('transform'), null);
  assert.deepEqual(f.acts.filter(([type]) => type === 'rotate'), [['rotate', { id: 'a', angle: -90 }]]);
  assert.deepEqual(f.toasts, ['已转动 a：-90°']);
  assert.deepEqual(f.acts.at(-1), ['remember']);
});

test('the editor layer opens over the page with the busy line, and closing gives both back', async () => {
  const { createEditorState } = await load('nesting-fullscreen-state.js');
  const { createEditorLayer } = await load('nesting-fullscreen-layer.js');
  const dom = new JSDOM('<!doctype html><body><div id="panel"><p id="busy">忙</p><span id="after"></span><button id="opener">全屏</button></div></body>');
  const doc = dom.window.document;
  const calls = [];
  const layout = { parts: [], tray: [] };
  const state = createEditorState();
  const trial = { open: async () => calls.push('trial'), leave: () => false, shown: () => false, viewChanged: () => undefined };
  const drawing = { fit: () => calls.push('fit'), render: () => calls.push('render') };
  const gestures = { onDown() {}, onMove() {}, onUp() {}, onWheel() {} };
  const layer = createEditorLayer(state, {
    layout, escape: esc, toast: (m) => calls.push('toast ' + m), busyLine: () => doc.getElementById('busy'),
    showTray: () => calls.push('tray'), performAction: async (a) => calls.push('act ' + a),
    rememberLayout: () => calls.push('remember'), renderParent: () => calls.push('parent'),
  }, dom.window, { drawing, gestures, trial });

  layer.open();
  assert.equal(state.layer, null, 'nothing to lay out: no editor');
  assert.deepEqual(calls.splice(0), ['toast 先加入展开件再排版']);

  layout.tray.push({ id: 'x' });
  doc.getElementById('opener').focus();
  layer.open();
  const el = doc.querySelector('.nestfs');
  assert.equal(el.getAttribute('aria-label'), '全屏调整排版');
  assert.equal(doc.getElementById('busy').parentNode, el.querySelector('.fs-top'));
  assert.equal(doc.activeElement, el.querySelector('[data-fs="back"]'));
  assert.doesNotMatch(el.textContent, /undefined|NaN/);
  dom.window.dispatchEvent(new dom.window.Event('resize'));
  el.querySelector('[data-fs="auto"]').click();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(calls.splice(0), ['fit', 'fit', 'act auto', 'render']);

  el.querySelector('[data-fs="back"]').click();
  assert.equal(doc.querySelector('.nestfs'), null);
  assert.equal(doc.getElementById('busy').nextElementSibling, doc.getElementById('after'), 'the busy line goes back where it was');
  assert.equal(doc.activeElement, doc.getElementById('opener'));
  dom.window.dispatchEvent(new dom.window.Event('resize'));
  assert.deepEqual(calls, ['remember', 'parent'], 'a closed editor does not refit on resize');
});
