'use strict';
// The coverage raster against plane geometry: what one face leaves on the
// image, summed over the pixels, is the face's area (its fill) or the area of
// its outline stroked with round joins; faces laid over each other let
// through the product of what each lets through.
const test = require('node:test');
const assert = require('node:assert/strict');

// The raster makes an ImageData; node has none.
globalThis.ImageData ??= class {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.data = new Uint8ClampedArray(4 * width * height);
  }
};

const SIZE = 64;
const INK = [10, 20, 30];

async function rasterOf(faces, { lineWidth = 0, strokeOpacity = 0 } = {}) {
  const { createFaceRaster } = await import('../figures/face-raster.js');
  const numbers = faces.flatMap(({ opacity, pts }) => [pts.length / 2, opacity, ...pts]);
  const raster = createFaceRaster(SIZE, SIZE);
  raster.paint(Float64Array.from(numbers), faces.length, 1, 0, 0, lineWidth, strokeOpacity, INK);
  return raster.image.data;
}

const alphaAt = (data, x, y) => data[4 * (y * SIZE + x) + 3] / 255;
const inkedArea = (data) => {
  let sum = 0;
  for (let i = 3; i < data.length; i += 4) sum += data[i] / 255;
  return sum;
};

// A w × h rectangle turned by `turn` radians about (cx, cy).
function rectangle(cx, cy, w, h, turn = 0) {
  const c = Math.cos(turn);
  const s = Math.sin(turn);
  return [[-w, -h], [w, -h], [w, h], [-w, h]].flatMap(([x, y]) => [cx + (x / 2) * c - (y / 2) * s, cy + (x / 2) * s + (y / 2) * c]);
}

test('a filled face covers its area, wherever its edges cut the pixels', async () => {
  const cases = [
    { name: 'on pixel edges', pts: rectangle(20, 20, 10, 6), area: 60 },
    { name: 'on half pixels', pts: rectangle(20.5, 20.5, 10, 6), area: 60 },
    { name: 'turned', pts: rectangle(30.3, 31.7, 17.2, 9.4, 0.7), area: 17.2 * 9.4 },
    { name: 'triangle', pts: [5.2, 3.1, 40.7, 12.9, 18.4, 50.3], area: Math.abs((40.7 - 5.2) * (50.3 - 3.1) - (18.4 - 5.2) * (12.9 - 3.1)) / 2 },
    { name: 'half off the left edge', pts: rectangle(0, 30, 20, 10), area: 100 },
    { name: 'half off the bottom edge', pts: rectangle(30, SIZE, 10, 20), area: 100 },
  ];
  for (const c of cases) {
    const data = await rasterOf([{ opacity: 1, pts: c.pts }]);
    assert.ok(Math.abs(inkedArea(data) - c.area) < 0.01 * c.area + 0.5, `${c.name}: ${inkedArea(data)} against ${c.area}`);
  }
});

test('an outline stroked with round joins covers the band around it', async () => {
  // The outer rectangle with rounded corners less the inner one.
  const band = (w, h, s) => (w + s) * (h + s) - (4 - Math.PI) * (s / 2) ** 2 - (w - s) * (h - s);
  // A corner given twice, as the engine's quads do where they close to a point.
  const twice = (pts) => [...pts.slice(0, 4), ...pts.slice(2)];
  for (const [w, h, s, turn, shape] of [[20, 12, 1.4, 0], [20, 12, 3, 0], [24.5, 9.3, 2.2, 0.4], [20, 12, 1.4, 0.2, twice]]) {
    const pts = (shape || ((p) => p))(rectangle(32, 32, w, h, turn));
    const data = await rasterOf([{ opacity: 0, pts }], { lineWidth: s, strokeOpacity: 1 });
    const want = band(w, h, s);
    assert.ok(Math.abs(inkedArea(data) - want) < 0.02 * want, `${w}×${h} at ${s}: ${inkedArea(data)} against ${want}`);
  }
});

test('faces laid over each other let through the product of what each does', async () => {
  const left = { opacity: 0.5, pts: rectangle(20, 20, 20, 20) };
  const right = { opacity: 0.3, pts: rectangle(30, 20, 20, 20) };
  const stroked = { lineWidth: 2, strokeOpacity: 0.4 };
  for (const faces of [[left, right], [right, left]]) {
    const data = await rasterOf(faces);
    assert.ok(Math.abs(alphaAt(data, 15, 20) - 0.5) < 0.01);
    assert.ok(Math.abs(alphaAt(data, 35, 20) - 0.3) < 0.01);
    assert.ok(Math.abs(alphaAt(data, 25, 20) - (1 - 0.5 * 0.7)) < 0.01);
    assert.equal(alphaAt(data, 50, 50), 0);
    // Inside a face, away from outlines, a stroke adds nothing; an outline
    // over both fills adds once; where two outlines run together (below
    // both fills) each counts.
    const withStrokes = await rasterOf(faces, stroked);
    assert.ok(Math.abs(alphaAt(withStrokes, 15, 15) - 0.5) < 0.01);
    assert.ok(Math.abs(alphaAt(withStrokes, 20, 20) - (1 - 0.5 * 0.7 * 0.6)) < 0.01);
    assert.ok(Math.abs(alphaAt(withStrokes, 24, 30) - (1 - 0.6 * 0.6)) < 0.01);
  }
  const data = await rasterOf([left]);
  assert.deepEqual([...data.slice(4 * (20 * SIZE + 15), 4 * (20 * SIZE + 15) + 3)], INK);
});
