// The live figure's parts on their own: which zone a point touches, a
// drag that turns the formed view (one render a frame, nothing after the
// box stops turning) and a tap on a jsdom box.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');
const { loadPageModules } = require('./helpers/page-modules.js');

// In a jsdom window's realm when given one, as the page has them.
const load = (dom = null) => loadPageModules(dom && dom.getInternalVMContext(), ['figures/figure-interaction-hit.js',
  'figures/figure-interaction-rotate.js', 'figures/figure-interaction-tap.js']);

test('the nearest zone within a finger\'s reach is hit, measured in screen pixels', async () => {
  const m = await load();
  const bend = { t: 'bend', segs: [0, 0, 100, 0] };
  const hole = { t: 'hole', pts: [[50, 40]] };
  const dot = { t: 'dot', segs: [200, 200, 200, 200] };
  const zones = [bend, hole, dot];
  const cases = [
    { p: { x: 50, y: 15 }, unitsPerPx: 1, want: bend },
    { p: { x: 50, y: 30 }, unitsPerPx: 1, want: hole },
    // past the segment's end the distance is to its end, not to the line through it
    { p: { x: 118, y: 0 }, unitsPerPx: 1, want: bend },
    { p: { x: 130, y: 0 }, unitsPerPx: 1, want: null },
    { p: { x: 130, y: 0 }, unitsPerPx: 2, want: bend },
    { p: { x: 210, y: 205 }, unitsPerPx: 1, want: dot },
  ];
  for (const c of cases) assert.equal(m.nearestZone(zones, c.p, c.unitsPerPx), c.want, JSON.stringify(c));
  assert.equal(m.nearestZone([], { x: 0, y: 0 }, 1), null);
  assert.equal(m.screenScale({}), null, 'a drawing not rendered has no scale');
});

async function page() {
  const dom = new JSDOM('<!doctype html><body><div id="box"><svg class="dwg"></svg></div><div id="host"></div></body>',
    { runScripts: 'outside-only' });
  const { window } = dom;
  const pointer = (el, type, id, x, y) => el.dispatchEvent(Object.assign(new window.Event(type, { bubbles: true, cancelable: true }),
    { pointerId: id, clientX: x, clientY: y }));
  return { m: await load(dom), box: window.document.getElementById('box'), host: window.document.getElementById('host'), pointer };
}

test('a drag turns the view a render a frame, saves at its end, and stops when the box stops turning', async () => {
  const { m, box, pointer } = await page();
  const frames = [];
  const turning = { rafId: 0, boxes: new WeakMap() };
  const { attachRotate, detachRotate } = m.createTurning(turning, (f) => frames.push(f));
  const angles = [];
  let renders = 0;
  let saves = 0;
  const rot = { get: () => ({ yaw: 1, el: 0.2 }), set: (yaw, el) => angles.push([yaw, el]) };
  const clampEl = (e) => Math.max(-0.5, Math.min(0.5, e));
  attachRotate(box, () => { renders += 1; }, rot, clampEl, () => { saves += 1; });
  attachRotate(box, () => { renders += 100; }, rot, clampEl, () => { saves += 100; });
  pointer(box, 'pointerdown', 1, 100, 100);
  assert.equal(box.style.cursor, 'grabbing');
  assert.equal(box.querySelector('svg').style.cursor, 'grab', 'the drawing keeps the cursor it had at rest');
  pointer(box, 'pointermove', 1, 200, 100);
  pointer(box, 'pointermove', 2, 900, 900);
  pointer(box, 'pointermove', 1, 200, -1000);
  assert.equal(angles.length, 2, 'another pointer turns nothing');
  assert.ok(angles[0][0] > 1 && angles[0][1] === 0.2);
  assert.deepEqual(angles[1], [angles[0][0], 0.5]);
  assert.equal(frames.length, 1, 'one frame asked for the moves before it');
  frames.shift()();
  assert.equal(renders, 1);
  pointer(box, 'pointerup', 1, 200, 100);
  assert.deepEqual([saves, box.style.cursor, box.querySelector('svg').style.cursor], [1, 'grab', '']);

  pointer(box, 'pointerdown', 1, 0, 0);
  pointer(box, 'pointermove', 1, 10, 0);
  detachRotate(box);
  frames.shift()();
  pointer(box, 'pointermove', 1, 20, 0);
  pointer(box, 'pointerup', 1, 20, 0);
  assert.deepEqual([renders, saves, angles.length, frames.length], [1, 1, 3, 0], 'a stopped box renders and saves nothing');
  assert.deepEqual([box.style.cursor, box.style.touchAction, box.dataset.rot], ['', '', undefined]);
});

test('a short still tap inspects the shown drawing; a moved, slow or cancelled one, or a hidden drawing, does not', async () => {
  const { m, box, host, pointer } = await page();
  let clock = 0;
  const seen = [];
  m.attachTap(box, host, (...a) => seen.push(a), () => clock);
  m.attachTap(box, host, () => assert.fail('attached twice'), () => clock);
  const drawing = box.querySelector('svg');
  const gesture = (moveTo, ms, end = 'pointerup') => {
    pointer(drawing, 'pointerdown', 1, 10, 10);
    pointer(drawing, 'pointermove', 1, ...moveTo);
    clock += ms;
    pointer(drawing, end, 1, 12, 12);
  };
  gesture([13, 13], 100);
  assert.deepEqual(seen, [[host, drawing, 12, 12]]);
  gesture([40, 10], 100);
  gesture([11, 11], 600);
  gesture([11, 11], 100, 'pointercancel');
  drawing.setAttribute('aria-hidden', 'true');
  gesture([11, 11], 100);
  assert.equal(seen.length, 1);
});
