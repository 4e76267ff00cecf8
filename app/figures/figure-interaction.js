// Live figures: tap a line of a drawing to see what it measures, drag the
// formed view to turn it. Works on rendered drawings (`svg.dwg` with a
// `data-hid` naming its tap zones); page state arrives through options.
import { cardOf, highlight, rowUnit } from './figure-interaction-card.js';
import { hitTest, screenScale } from './figure-interaction-hit.js';
import { EL_PER_PX, YAW_PER_PX, createTurning } from './figure-interaction-rotate.js';
import { attachTap } from './figure-interaction-tap.js';

// options: document, hots (tap zones by drawing), unit() → the length unit, requestFrame.
function create(options) {
  const o = options || {};
  const doc = o.document || globalThis.document;
  const hots = o.hots;
  const unit = o.unit || (() => '');
  const frame = o.requestFrame || ((f) => globalThis.requestAnimationFrame(f));
  // The frame a turn waits for, and each turning box's listeners, taken off together.
  const turning = { rafId: 0, boxes: new WeakMap() };
  const { attachRotate, detachRotate } = createTurning(turning, frame);

  const mark = (drawing, zone) => highlight(doc, drawing, zone);

  function showPop(host, zone, drawing, side, onClose) {
    if (!host) return null;
    for (const old of host.querySelectorAll(':scope > .pop')) old.remove();
    if (!zone) return null;
    const card = cardOf(doc, zone, drawing, { side, unit: unit(), onClose });
    host.appendChild(card);
    return card;
  }

  function inspectAt(host, drawing, x, y, side, onClose) {
    const zone = hitTest(hots, drawing, x, y);
    mark(drawing, zone);
    showPop(host, zone, drawing, side, onClose);
    return zone;
  }

  return Object.freeze({
    hitTest: (drawing, x, y) => hitTest(hots, drawing, x, y),
    highlight: mark,
    showPop,
    inspectAt,
    attachTap: (box, host) => attachTap(box, host, inspectAt),
    attachRotate,
    detachRotate,
  });
}

export const OVFigureInteraction = Object.freeze({
  create, screenScale, rowUnit, YAW_PER_PX, EL_PER_PX,
});
