'use strict';
// A figure's dimension lines read back from its markup, without the engine's
// help: a tick across each end, alike, after the line between them (whole, or
// broken around its label into pieces on it, or gone when its label covers
// it whole). Each is paired with its label
// through its tap zone, and the label checked against every line.
const { labelsOf } = require('./figure-labels.js');

const PATH = /<path d="([^"]+)"([^>]*)\/>/g;

// The polylines of path data made of M and L commands, or null for any other.
function polylinesOf(d) {
  if (/[^ML0-9.\-e ]/.test(d)) return null;
  const out = [];
  for (const part of d.split('M').filter((p) => p.trim())) {
    const pts = part.split('L').map((xy) => xy.trim().split(/ +/).map(Number));
    if (pts.some((p) => p.length !== 2 || p.some((v) => !Number.isFinite(v)))) return null;
    out.push(pts);
  }
  return out;
}

const mid = (s) => [(s[0] + s[2]) / 2, (s[1] + s[3]) / 2];
const len = (s) => Math.hypot(s[2] - s[0], s[3] - s[1]);
const TOL = 2e-3;  // markup numbers have three decimals

// Strokes of the dimension colour, in drawing order, each as its two-point
// segments (null when it is anything but straight pieces) and its width.
function markStrokes(svg) {
  const out = [];
  for (const m of svg.matchAll(PATH)) {
    if (!/ stroke="var\(--mark\)"/.test(m[2]) || !/fill="none"/.test(m[2])) continue;
    const lines = polylinesOf(m[1]);
    const segs = lines && lines.every((l) => l.length === 2) ? lines.map(([a, b]) => [...a, ...b]) : null;
    const width = Number((/stroke-width="([^"]+)"/.exec(m[2]) || [])[1]);
    out.push({ segs, attrs: m[2], width });
  }
  return out;
}

// A tick: one straight stroke a few times as long as it is wide.
const tickOf = (s) => (s && s.segs && s.segs.length === 1 && len(s.segs[0]) <= 4 * s.width ? s.segs[0] : null);

// Whether two strokes are the ticks of one dimension: alike, parallel, and
// across the line between their middles.
function tickPair(a, b) {
  const p = tickOf(a), q = tickOf(b);
  if (!p || !q || a.attrs !== b.attrs || Math.abs(len(p) - len(q)) > TOL) return null;
  const whole = [...mid(p), ...mid(q)];
  const L = len(whole) || 1, u = [(whole[2] - whole[0]) / L, (whole[3] - whole[1]) / L];
  const across = (t) => Math.abs(((t[2] - t[0]) * u[0] + (t[3] - t[1]) * u[1]) / (len(t) || 1));
  const slack = (2 * TOL) / Math.min(len(p), L);
  return across(p) <= slack && across(q) <= slack ? whole : null;
}

// Whether every piece of a stroke lies on the segment `whole`.
function onSegment(stroke, whole) {
  return stroke && stroke.segs && stroke.segs.length > 0 &&
    stroke.segs.every((s) => [s.slice(0, 2), s.slice(2)].every((p) => distanceToSegment(p, whole) <= TOL));
}

// [{whole: [x1, y1, x2, y2], drawn: the pieces on screen}] of every dimension:
// its two ticks, and the stroke before them when that lies between them.
function dimensionLines(svg) {
  const strokes = markStrokes(svg);
  const out = [];
  for (let i = 0; i + 1 < strokes.length; i++) {
    const whole = tickPair(strokes[i], strokes[i + 1]);
    if (!whole) continue;
    const line = strokes[i - 1];
    const drawn = line && line.attrs === strokes[i].attrs && onSegment(line, whole) ? line.segs : [];
    out.push({ whole, drawn });
    i += 1;
  }
  return out;
}

function distanceToSegment(p, s) {
  const dx = s[2] - s[0], dy = s[3] - s[1], l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.min(1, Math.max(0, ((p[0] - s[0]) * dx + (p[1] - s[1]) * dy) / l2)) : 0;
  return Math.hypot(p[0] - (s[0] + t * dx), p[1] - (s[1] + t * dy));
}

// A label box's centre and reading direction after its rotation.
function frameOf({ c, deg, about }) {
  const a = (deg * Math.PI) / 180, cos = Math.cos(a), sin = Math.sin(a);
  const px = c[0] - about[0], py = c[1] - about[1];
  return { centre: [about[0] + px * cos - py * sin, about[1] + px * sin + py * cos], u: [cos, sin] };
}

// Length of the part of segment s strictly inside the label's box shrunk by
// `inset` on every side (0 when it passes outside or only touches).
function lengthInside(s, box, inset = 0) {
  const { centre, u } = frameOf(box);
  const v = [-u[1], u[0]];
  const local = (x, y) => [(x - centre[0]) * u[0] + (y - centre[1]) * u[1], (x - centre[0]) * v[0] + (y - centre[1]) * v[1]];
  const [px, py] = local(s[0], s[1]);
  const [qx, qy] = local(s[2], s[3]);
  const hw = box.hw - inset, hh = box.hh - inset;
  let t0 = 0, t1 = 1;
  const dx = qx - px, dy = qy - py;
  for (const [p, q] of [[-dx, px + hw], [dx, hw - px], [-dy, py + hh], [dy, hh - py]]) {
    if (p === 0) {
      if (q <= 0) return 0;
      continue;
    }
    const t = q / p;
    if (p < 0) t0 = Math.max(t0, t);
    else t1 = Math.min(t1, t);
    if (t0 >= t1) return 0;
  }
  return (t1 - t0) * len(s);
}

const sameSeg = (a, b, tol) => [[0, 1, 2, 3], [2, 3, 0, 1]].some((o) => o.every((k, i) => Math.abs(a[k] - b[i]) <= tol));

// Whether p lies within the label's box, with some slack for rounding.
function holds(label, p) {
  const { centre, u } = frameOf(label.box);
  const dx = p[0] - centre[0], dy = p[1] - centre[1], slack = 0.05 * label.size;
  return Math.abs(dx * u[0] + dy * u[1]) <= label.box.hw + slack && Math.abs(-dx * u[1] + dy * u[0]) <= label.box.hh + slack;
}

// Each dimension's tap zone, its line in the markup and its label there.
function pairedDimensions(svg, zones) {
  const hid = /data-hid="([^"]+)"/.exec(svg)[1];
  const lines = dimensionLines(svg);
  const labels = labelsOf(svg);
  const pairs = [];
  for (const z of zones[hid] || []) {
    if (z.rows.length !== 1 || z.rows[0][0] !== '尺寸' || z.segs.length !== 1 || z.pts.length !== 1) continue;
    const value = z.rows[0][1];
    const line = lines.findIndex((l) => sameSeg(l.whole, z.segs[0], 2e-3 + 1e-6 * Math.abs(z.segs[0][0])));
    const label = labels.findIndex((l) => (l.text === `${z.t} ${value}` || l.text === value) && holds(l, z.pts[0]));
    pairs.push({ name: `${z.t} ${value}`, value, line, label });
  }
  return { lines, labels, pairs };
}

// What a reader would misread in one label: standing nearer another line
// than its own (index `own`, -1 for a text that names no line), or a line
// through it. `asDrawn` takes the lines as the markup draws them (its own
// broken around it), else whole, its own left out.
function misreadings(label, own, lines, asDrawn) {
  const out = [];
  if (own >= 0) {
    const at = frameOf(label.box).centre;
    const d = distanceToSegment(at, lines[own].whole);
    lines.forEach((l, k) => {
      if (k !== own && distanceToSegment(at, l.whole) <= d) out.push({ nearer: k });
    });
  }
  lines.forEach((l, k) => {
    const pieces = asDrawn ? l.drawn : k === own ? [] : [l.whole];
    if (pieces.some((p) => lengthInside(p, label.box) > 0)) out.push({ through: k });
  });
  return out;
}

// What a reader would misread in one figure, as sentences; with the number
// of dimensions its zones name and of lines its markup shows.
function dimensionFaults(svg, zones) {
  const { lines, labels, pairs } = pairedDimensions(svg, zones);
  const faults = [];
  const nameOf = (k) => (pairs.find((q) => q.line === k) || { name: lines[k].whole.join(' ') }).name;
  for (const p of pairs) if (p.line < 0 || p.label < 0) faults.push(`${p.name}: ${p.line < 0 ? 'no line' : 'no label'} in the markup`);
  labels.forEach((label, i) => {
    const pair = pairs.find((q) => q.label === i && q.line >= 0);
    for (const m of misreadings(label, pair ? pair.line : -1, lines, true))
      faults.push(m.nearer !== undefined ? `${label.text} stands nearer the line of ${nameOf(m.nearer)}`
        : `the line of ${nameOf(m.through)} runs through ${label.text}`);
  });
  return { faults, dimensions: pairs.length, lines: lines.length };
}

// Whether a label parsed from other markup of this figure (its earlier form)
// would be misread against the figure's dimension lines; a dimension's label
// finds its line by its text.
function misreadElsewhere(label, svg, zones) {
  const { lines, pairs } = pairedDimensions(svg, zones);
  const pair = pairs.find((q) => q.line >= 0 && (q.name === label.text || q.value === label.text));
  return misreadings(label, pair ? pair.line : -1, lines, false).length > 0;
}

module.exports = { dimensionLines, dimensionFaults, misreadElsewhere };
