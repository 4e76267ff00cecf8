'use strict';
// Rolled views through the WebAssembly engine: every rolled component in each
// mode and unit passes xmllint and renders; just above the flat threshold it
// rolls, just below it stays the flat drawing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');
const { xmllint, render, inked } = require('./helpers/drawing-render.js');

// Views that change which figure a page draws.
const VIEWS = {
  e1: ['半页', '整套'], e2: ['半页', '整套'], h1: ['原图', '下料页'], t3: ['管斜接展开', '平面椭圆孔'],
};
// Figures drawn flat at any roll fraction.
const FLAT_ONLY = new Set(['miterPlane', 'earSock', 'earCap', 'positiveCircle', 'variablePlate', 'arbTriangle']);

function variantsOf(engine, page) {
  let bases = page.modes ? page.modes.map(([id]) => ({ [`${page.k}_mode`]: id })) : [{}];
  if (VIEWS[page.k]) bases = bases.flatMap((b) => VIEWS[page.k].map((v) => ({ ...b, [`${page.k}_view`]: v })));
  const out = [];
  for (const base of bases)
    for (const unit of ['cm', 'mm']) {
      const vals = unit === 'mm' ? engine.call('convertUnit', { vals: base, from: 'cm', to: 'mm' }).vals : base;
      out.push({ k: page.k, vals, unit, machining: 'MANUAL' });
    }
  return out;
}

test('every rolled view is well-formed markup that renders, with no non-finite number', async () => {
  const engine = await loadEngine();
  const pages = engine.call('catalogue', {}).pages.filter((p) => p.ready);
  const rolledKinds = new Set();
  for (const page of pages)
    for (const request of variantsOf(engine, page)) {
      const what = JSON.stringify(request);
      let flat;
      try {
        flat = engine.call('figure', { request, tau: 0.0005 });
      } catch {
        continue;  // no figure on this page
      }
      assert.match(flat.svg, /<pattern/, `${what}: flat below the threshold`);
      for (const tau of [0.0011, 0.5, 1]) {
        const value = engine.call('figure', { request, tau, view: { yaw: -0.62, el: 0.4 } });
        if (FLAT_ONLY.has(value.kind)) {
          assert.match(value.svg, /<pattern/, `${what}: ${value.kind} stays flat`);
          continue;
        }
        rolledKinds.add(value.kind);
        assert.doesNotMatch(value.svg, /<pattern/, `${what} at ${tau} rolls`);
        assert.doesNotMatch(value.svg, /NaN|Infinity/, what);
        assert.match(value.svg, /viewBox="(-?[\d.]+) (-?[\d.]+) ([\d.]+) \3"/, `${what}: square frame`);
        xmllint(value.svg);
        assert.ok(inked(render(value.svg, 200)) > 400, `${what} at ${tau} renders`);
      }
    }
  const expected = ['reducer', 'cone', 'bands', 'cap', 'tri', 'teePiece', 'sqPieces', 'elbow', 'stadium',
    'elbowSet', 'gore', 'goreCut', 'valve1', 'valve1Fl', 'earBelt', 'box'];
  assert.deepEqual([...rolledKinds].sort(), expected.sort());
});

test('a missing or stored-out-of-range elevation draws at the clamped one', async () => {
  const engine = await loadEngine();
  const request = { k: 'r3' };
  const at = (view) => engine.call('figure', { request, tau: 0.6, view }).svg.replace(/data-hid="g\d+"/, '');
  assert.equal(at({ yaw: -0.62, el: 1.0 }), at({ yaw: -0.62, el: 0.52 }));
  assert.equal(at({ yaw: -0.62 }), at({ yaw: -0.62, el: 0.3 }));
  assert.notEqual(at({ yaw: -0.62, el: 0.1 }), at({ yaw: -0.62, el: 0.3 }));
});
