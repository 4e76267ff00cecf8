// A huge part's preview path is thinned, and stays within its tolerance of
// the geometry: every point of the outline is that close to the thinned
// chain, measured here, not by the engine.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadNestingFacades } = require('./helpers/nesting-facades.js');

// Points of an SVG path data text made of M/L commands (and a Z).
const pointsOf = (d) => [...d.matchAll(/[ML]\s*(-?[\d.e+-]+)[ ,](-?[\d.e+-]+)/g)].map((m) => ({ x: Number(m[1]), y: Number(m[2]) }));

function distanceToSegment(p, a, b) {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const t = dx === 0 && dy === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

const wavy = (n, cx, cy, r) => Array.from({ length: n }, (_, i) => {
  const a = 2 * Math.PI * i / n;
  const k = r * (1 + 0.06 * Math.sin(9 * a));
  return { x: cx + k * Math.cos(a), y: cy + k * Math.sin(a) };
});

test('a huge part is drawn in the preview from a thinned path within 1/4000 of the sheet; a small one from its own', async (t) => {
  const f = await loadNestingFacades();
  const stock = { width: 3000, height: 1500 };
  const cases = [
    { name: 'huge', outlines: Array.from({ length: 60 }, (_, i) => wavy(1500, 200 + (i % 12) * 220, 200 + Math.floor(i / 12) * 220, 90)), thinned: true },
    { name: 'small', outlines: [wavy(400, 200, 200, 90)], thinned: false },
  ];
  for (const c of cases) {
    const layout = new f.mf.NestingLayout(stock);
    t.after(() => layout.free());
    f.engine.call('nesting.addEntities', {
      handle: layout.handle,
      entities: [...c.outlines.map((points) => ({ type: 'POLYLINE', layer: 'CUT', points, closed: true, bulges: [] })),
        { type: 'CIRCLE', layer: 'CUT', points: [], x: 200, y: 200, r: 10 }],
    });
    const [placed] = layout.outlines();
    assert.equal(placed.previewData !== undefined, c.thinned, c.name);
    if (!c.thinned) continue;
    assert.equal(placed.previewData.length, placed.pathData.length);
    assert.equal(placed.previewData.at(-1), placed.pathData.at(-1), 'a circle is drawn as it is');
    const tolerance = 3000 / 4000;
    let kept = 0;
    c.outlines.forEach((outline, i) => {
      // one closed subpath, at the digits the tolerance needs (0.1 mm here): the preview parses megabytes less
      assert.match(placed.previewData[i], /^M[^M]*Z$/);
      assert.doesNotMatch(placed.previewData[i], /\.\d\d/);
      const chain = pointsOf(placed.previewData[i]);
      kept += chain.length;
      chain.push(chain[0]);
      for (const p of outline) {
        let near = Infinity;
        for (let j = 1; j < chain.length; j++) near = Math.min(near, distanceToSegment(p, chain[j - 1], chain[j]));
        assert.ok(near <= tolerance + 1e-9, `${c.name}: outline ${i} point ${p.x},${p.y} is ${near} mm off`);
      }
    });
    assert.ok(kept < 60 * 1500 / 10, `thinned to ${kept} points`);
  }
});
