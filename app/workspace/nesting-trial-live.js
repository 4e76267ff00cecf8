// The trial run's live layer: a canvas over the editor's drawing with the
// path being cut and the tool head.
import { segmentCommand } from './nesting-drawing.js';

export const segmentsPath = (segments) => (segments.length
  ? 'M' + segments[0].start.x + ' ' + segments[0].start.y + segments.map(segmentCommand).join('') : '');

// The live layer: a canvas over the drawing with the path being cut, as far as
// it is cut, and the tool head. Painting it leaves the drawing untouched, so a
// frame costs one small canvas however many paths there are.
export function createLiveLayer(doc, size, view, flipY, colours, legs) {
  const canvas = doc.createElement('canvas');
  const ratio = (doc.defaultView && doc.defaultView.devicePixelRatio) || 1;
  canvas.width = Math.round(size.width * ratio);
  canvas.height = Math.round(size.height * ratio);
  canvas.style.width = size.width + 'px';
  canvas.style.height = size.height + 'px';
  const ctx = canvas.getContext('2d');
  // Every path's shape is made now, before the first frame needs it.
  const shapes = new Map(legs.map((leg) => [leg, new Path2D(segmentsPath(leg.segments))]));
  const pathOf = (leg) => shapes.get(leg) || new Path2D(segmentsPath(leg.segments));
  function draw(leg, cutProgress, head) {
    if (!ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (leg && cutProgress > 0) {
      // sheet millimetres to canvas pixels: the view after the y flip
      ctx.setTransform(ratio * view.k, 0, 0, -ratio * view.k, ratio * view.x, ratio * (view.y + view.k * flipY));
      ctx.lineWidth = 2.6 / view.k;
      ctx.strokeStyle = colours.ink;
      ctx.setLineDash([leg.length, leg.length]);
      ctx.lineDashOffset = leg.length * (1 - cutProgress);
      ctx.stroke(pathOf(leg));
    }
    const x = ratio * (view.x + view.k * head.x);
    const y = ratio * (view.y + view.k * head.y);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.setLineDash([]);
    ctx.globalAlpha = 0.7;
    ctx.fillStyle = colours.soft;
    ctx.beginPath();
    ctx.arc(x, y, 12 * ratio, 0, 2 * Math.PI);
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.fillStyle = colours.ink;
    ctx.beginPath();
    ctx.arc(x, y, 6 * ratio, 0, 2 * Math.PI);
    ctx.fill();
  }
  // One dashed stroke now sets the canvas up; the first seek paints over it.
  if (legs.length) draw(legs[0], 0.5, { x: 0, y: 0 });
  return { canvas, draw };
}

