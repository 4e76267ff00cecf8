// The fullscreen viewer's view-box maths and gestures, driven with a fake
// screen box: the drawing point under a finger stays under it, a short
// still touch inspects, a second one fits, a drag pans.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageModules } = require('./helpers/page-modules.js');

const load = () => loadPageModules(null, ['figures/figure-viewer-view.js', 'figures/figure-viewer-gestures.js']);

// The drawing point under a client point, read from the view box as the
// screen shows it (base has the box's shape, so one scale serves both axes).
function drawingPointAt(vb, rect, x, y) {
  return { x: vb[0] + (x - rect.left) / rect.width * vb[2], y: vb[1] + (y - rect.top) / rect.height * vb[3] };
}

function near(a, b, what) {
  assert.ok(Math.abs(a.x - b.x) < 1e-9 && Math.abs(a.y - b.y) < 1e-9, `${what}: ${JSON.stringify(a)} vs ${JSON.stringify(b)}`);
}

test('the drawing box widens to the screen box and stays centred', async () => {
  const m = await load();
  const cases = [
    { vb: { x: 0, y: 0, width: 100, height: 50 }, box: [400, 400], want: { w: 100, h: 100, cx: 50, cy: 25 } },
    { vb: { x: -10, y: 20, width: 40, height: 80 }, box: [800, 400], want: { w: 160, h: 80, cx: 10, cy: 60 } },
    // a box not laid out yet keeps the drawing's own shape
    { vb: { x: 0, y: 0, width: 30, height: 10 }, box: [0, 0], want: { w: 30, h: 10, cx: 15, cy: 5 } },
    { vb: { x: 0, y: 0, width: 0, height: 10 }, box: [400, 400], want: null },
    { vb: null, box: [400, 400], want: null },
  ];
  for (const c of cases) assert.deepEqual(m.baseOf(c.vb, ...c.box), c.want, JSON.stringify(c));
});

test('zooming about a point keeps the drawing point under it, pinching carries it to the new midpoint', async () => {
  const m = await load();
  const rect = { left: 20, top: 60, width: 400, height: 300 };
  const base = m.baseOf({ x: -5, y: 3, width: 120, height: 40 }, rect.width, rect.height);
  const z0 = { s: 1.7, ox: 4, oy: -2 };
  const from = { x: 90, y: 300 };
  const before = drawingPointAt(m.viewBoxOf(base, z0), rect, from.x, from.y);
  const zoomed = m.zoomedAbout(base, rect, z0, 3.1, from, from);
  near(drawingPointAt(m.viewBoxOf(base, zoomed), rect, from.x, from.y), before, 'zoom about the cursor');
  const to = { x: 250, y: 100 };
  const pinched = m.zoomedAbout(base, rect, z0, 0.9, from, to);
  near(drawingPointAt(m.viewBoxOf(base, pinched), rect, to.x, to.y), before, 'pinch moved to a new midpoint');
  // without a point the centre stays
  const centre = { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  near(drawingPointAt(m.viewBoxOf(base, m.zoomedAbout(base, rect, z0, 5)), rect, centre.x, centre.y),
    drawingPointAt(m.viewBoxOf(base, z0), rect, centre.x, centre.y), 'button zoom about the centre');
  assert.equal(m.clampS(100), m.S_MAX);
  assert.equal(m.clampS(0.01), m.S_MIN);
});

// A viewer's state over a fake screen box holding one drawing.
function viewer(m, { formed = false } = {}) {
  const rect = { left: 0, top: 0, width: 400, height: 400 };
  const drawing = { attrs: {}, setAttribute(k, val) { this.attrs[k] = val; } };
  const box = { querySelector: () => drawing, getBoundingClientRect: () => rect, setPointerCapture() {} };
  const calls = { inspect: [], fit: 0, save: 0, repaint: 0, rot: [] };
  let clock = 1000;
  const v = {
    base: m.baseOf({ x: 0, y: 0, width: 100, height: 100 }, 400, 400), Z: { s: 2, ox: 0, oy: 0 }, pointers: new Map(),
    snap: null, lastTap: 0, cand: null, painted: true,
  };
  const g = m.createGestures(v, {
    box, el: 'viewer', formed, clampEl: (e) => Math.max(-1, Math.min(1, e)),
    ix: { inspectAt: (...a) => calls.inspect.push(a), highlight() {} },
    rot: { get: () => ({ yaw: 0.5, el: 0.2 }), set: (yaw, el) => calls.rot.push([yaw, el]) },
    save: () => { calls.save += 1; }, repaintSoon: () => { calls.repaint += 1; }, fit: () => { calls.fit += 1; },
    now: () => clock,
  });
  const ev = (type, id, x, y) => ({ type, pointerId: id, clientX: x, clientY: y, target: {}, preventDefault() {} });
  const touch = (id, x, y) => g.onDown(ev('pointerdown', id, x, y));
  const move = (id, x, y) => g.onMove(ev('pointermove', id, x, y));
  const lift = (id, x, y, type = 'pointerup') => g.onUp(ev(type, id, x, y));
  return { v, g, calls, drawing, rect, touch, move, lift, wait: (ms) => { clock += ms; } };
}

test('a short still touch inspects with the card clear of it; a second one soon after fits instead', async () => {
  const m = await load();
  const f = viewer(m);
  f.touch(1, 300, 100);
  f.move(1, 304, 103);
  f.lift(1, 304, 103);
  assert.deepEqual(f.calls.inspect, [['viewer', f.drawing, 304, 103, '']]);
  f.wait(200);
  f.touch(1, 305, 103);
  f.lift(1, 305, 103);
  assert.equal(f.calls.fit, 1);
  assert.equal(f.calls.inspect.length, 1);
  // not taps: a touch that wandered and came back, a long press, a cancelled touch
  f.wait(1000);
  f.touch(1, 100, 300);
  f.move(1, 130, 300);
  f.lift(1, 101, 300);
  f.touch(2, 100, 300);
  f.wait(600);
  f.lift(2, 100, 300);
  f.touch(3, 100, 300);
  f.lift(3, 100, 300, 'pointercancel');
  assert.equal(f.calls.inspect.length, 1);
  assert.equal(f.calls.save, 5, 'each gesture saves when the last finger lifts');
  assert.deepEqual(m.cardSide({ left: 0, top: 0, width: 800, height: 400 }, 100, 100), 'right');
  assert.deepEqual(m.cardSide({ left: 0, top: 0, width: 800, height: 400 }, 700, 100), 'left');
  assert.deepEqual(m.cardSide({ left: 0, top: 0, width: 400, height: 800 }, 100, 700), 'top');
});

test('one finger drags the flat drawing with it, or turns the formed view; two fingers pinch', async () => {
  const m = await load();
  const flat = viewer(m);
  flat.touch(1, 200, 200);
  const under = drawingPointAt(m.viewBoxOf(flat.v.base, flat.v.Z), flat.rect, 200, 200);
  flat.move(1, 260, 150);
  near(drawingPointAt(flat.drawing.attrs.viewBox.split(' ').map(Number), flat.rect, 260, 150), under, 'dragged point');
  flat.touch(2, 300, 150);
  const mid = { x: 280, y: 150 };
  const midPoint = drawingPointAt(m.viewBoxOf(flat.v.base, flat.v.Z), flat.rect, mid.x, mid.y);
  flat.move(2, 340, 150);
  assert.ok(Math.abs(flat.v.Z.s - 2 * 80 / 40) < 1e-9, 'spread doubled, zoom doubled');
  near(drawingPointAt(m.viewBoxOf(flat.v.base, flat.v.Z), flat.rect, 300, 150), midPoint, 'pinch keeps the midpoint');
  assert.equal(flat.calls.rot.length, 0);

  const formed = viewer(m, { formed: true });
  formed.touch(1, 200, 200);
  formed.move(1, 210, 0);
  assert.equal(formed.calls.repaint, 1);
  const [[yaw, el]] = formed.calls.rot;
  assert.ok(yaw > 0.5, 'dragging right turns the yaw up');
  assert.equal(el, 1, 'the elevation passes through the clamp');
  formed.lift(1, 210, 0);
  assert.equal(formed.calls.inspect.length, 0, 'a formed view is not inspected');
});
