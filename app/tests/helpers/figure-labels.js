'use strict';
// A figure's labels read back from its markup, without the engine's help:
// each badge and text group with its rotation, and the rectangle it covers in
// drawing units (1 font size for a character above code 255, 0.65 for others,
// the whole line height across).
const LABEL = /(<g transform="rotate\(([^)]*)\)">)?(<circle [^>]*stroke="var\(--panel\)"[^>]*\/><text [^>]*>\d+<\/text>)?<text ([^>]*)>([^<]*)<\/text>(<\/g>)?/g;

function attr(attrs, name) {
  const m = new RegExp(`(?:^| )${name}="([^"]*)"`).exec(attrs);
  return m ? m[1] : null;
}

function ems(text, narrow = 0.65) {
  let w = 0;
  for (const ch of text.replace(/&(amp|lt|gt|quot);/g, '&')) w += ch.codePointAt(0) > 255 ? 1 : narrow;
  return w;
}

// With `room`, each label claims more than it shows: the whole line height
// and the width of its work-sheet form "[n] text", the room the figure keeps
// free around a label before it moves one.
function labelsOf(svg, room = false) {
  const out = [];
  for (const m of svg.matchAll(LABEL)) {
    const a = m[4], size = Number(attr(a, 'font-size'));
    const x = Number(attr(a, 'x')), y = Number(attr(a, 'y')), anchor = attr(a, 'text-anchor');
    const badge = m[3] ? Number(/<circle cx="([^"]+)"/.exec(m[3])[1]) - 0.62 * size : null;
    const width = ems(m[5]) * size;
    const left = badge !== null ? badge : anchor === 'middle' ? x - width / 2 : anchor === 'end' ? x - width : x;
    const right = badge !== null ? x + width : left + width;
    const turn = m[2] ? m[2].split(' ').map(Number) : [0, 0, 0];
    let hw = (right - left) / 2, hh = 0.72 * size;
    if (room) {
      const number = m[3] ? />(\d+)<\/text>/.exec(m[3])[1] : null;
      hw = 1.05 * Math.max(hw, (ems(number ? `[${number}] ${m[5]}` : m[5], 0.7) * size) / 2);
      hh = 0.85 * size;
    }
    out.push({
      markup: m[0], text: m[5], size,
      box: { c: [(left + right) / 2, y], hw, hh, deg: turn[0], about: [turn[1], turn[2]] },
    });
  }
  return out;
}

// Corners of a label's rectangle after its rotation.
function corners({ c, hw, hh, deg, about }) {
  const a = (deg * Math.PI) / 180, cos = Math.cos(a), sin = Math.sin(a);
  return [[-hw, -hh], [hw, -hh], [hw, hh], [-hw, hh]].map(([dx, dy]) => {
    const px = c[0] + dx - about[0], py = c[1] + dy - about[1];
    return [about[0] + px * cos - py * sin, about[1] + px * sin + py * cos];
  });
}

// Separating axes of two convex quadrilaterals; touching edges count as apart.
function quadsOverlap(p, q) {
  for (const poly of [p, q]) {
    for (let i = 0; i < 4; i++) {
      const [x1, y1] = poly[i], [x2, y2] = poly[(i + 1) % 4];
      const n = [y1 - y2, x2 - x1];
      const proj = (pts) => pts.map(([x, y]) => x * n[0] + y * n[1]);
      const a = proj(p), b = proj(q);
      const gap = 1e-6 * Math.hypot(n[0], n[1]);
      if (Math.max(...a) <= Math.min(...b) + gap || Math.max(...b) <= Math.min(...a) + gap) return false;
    }
  }
  return true;
}

// Index pairs of labels whose rectangles overlap.
function crowdedPairs(labels) {
  const quads = labels.map((l) => corners(l.box));
  const pairs = [];
  for (let i = 0; i < quads.length; i++)
    for (let j = i + 1; j < quads.length; j++) if (quadsOverlap(quads[i], quads[j])) pairs.push([i, j]);
  return pairs;
}

module.exports = { labelsOf, corners, quadsOverlap, crowdedPairs };
