// Shared steps of the figure tests: where a drawing point is on screen,
// pointer gestures with the mouse, and the viewer's zoom read from its view box.
'use strict';

const CHOSEN = { modeChosen: true, manufacturingMode: 'MANUAL' };
// The circle of the h2 drawing (100 cm round), centred on the origin.
const H2_R = 15.915494309189533;

async function clientOf(page, sel, x, y) {
  return page.evaluate(([s, px, py]) => {
    const p = new DOMPoint(px, py).matrixTransform(document.querySelector(s).getScreenCTM());
    return { x: p.x, y: p.y };
  }, [sel, x, y]);
}

async function drawingOf(page, sel, x, y) {
  return page.evaluate(([s, cx, cy]) => {
    const p = new DOMPoint(cx, cy).matrixTransform(document.querySelector(s).getScreenCTM().inverse());
    return { x: p.x, y: p.y };
  }, [sel, x, y]);
}

// A press at p that wanders `move` pixels sideways and back, held `hold` ms.
async function press(page, p, { move = 0, hold = 0 } = {}) {
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  if (move) {
    await page.mouse.move(p.x + move, p.y);
    await page.mouse.move(p.x, p.y);
  }
  if (hold) await page.waitForTimeout(hold);
  await page.mouse.up();
}

// Two taps `gap` ms apart, timed inside the page (driving the mouse from
// here adds round trips of unknown length).
async function tapTwice(page, p, gap) {
  await page.evaluate(async ([x, y, ms]) => {
    const target = document.elementFromPoint(x, y);
    const tap = () => {
      for (const type of ['pointerdown', 'pointerup']) {
        target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, pointerId: 9, isPrimary: true }));
      }
    };
    tap();
    await new Promise((r) => setTimeout(r, ms));
    tap();
  }, [p.x, p.y, gap]);
}

async function drag(page, from, dx, dy) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx, from.y + dy, { steps: 8 });
  await page.mouse.up();
}

async function frames(page, n = 2) {
  await page.evaluate((k) => new Promise((resolve) => {
    const step = (i) => (i ? requestAnimationFrame(() => step(i - 1)) : resolve());
    step(k);
  }), n);
}

async function openViewer(page, button = '#zoomb') {
  await page.click(button);
  await page.waitForSelector('#zbox svg');
  await frames(page);
}

// The viewer's state as a user sees it: its view box against the drawing's own box.
async function viewState(page) {
  return page.evaluate(() => {
    const svg = document.querySelector('#zbox svg');
    const vb = svg.viewBox.baseVal;
    const box = document.querySelector('#zbox').getBoundingClientRect();
    return { x: vb.x, y: vb.y, w: vb.width, h: vb.height, cx: vb.x + vb.width / 2, cy: vb.y + vb.height / 2,
      bw: box.width, bh: box.height };
  });
}

// Zoom factor and offset from a drawing's own view box (x, y, w, h) widened to the box.
function zoomOf(own, v) {
  const ratio = v.bw / v.bh;
  const baseW = own.w / own.h < ratio ? own.h * ratio : own.w;
  return { s: baseW / v.w, ox: v.cx - (own.x + own.w / 2), oy: v.cy - (own.y + own.h / 2) };
}

async function ownViewBox(page, sel) {
  return page.evaluate((s) => {
    const vb = document.querySelector(s).viewBox.baseVal;
    return { x: vb.x, y: vb.y, w: vb.width, h: vb.height };
  }, sel);
}

async function tool(page, z) {
  await page.evaluate((name) => document.querySelector('.zoom [data-z="' + name + '"]').click(), z);
}

async function card(page, host) {
  return page.evaluate((h) => {
    const el = document.querySelector(h + ' > .pop');
    if (!el) return null;
    return {
      cls: el.className, title: el.querySelector('b').textContent, close: el.querySelector('.px').getAttribute('aria-label'),
      rows: Array.from(el.querySelectorAll('dd'), (dd) => [dd.previousElementSibling.textContent, dd.firstChild.textContent,
        dd.querySelector('u').textContent]),
    };
  }, host);
}

module.exports = { CHOSEN, H2_R, clientOf, drawingOf, press, tapTwice, drag, frames, openViewer, viewState, zoomOf, ownViewBox, tool, card };
