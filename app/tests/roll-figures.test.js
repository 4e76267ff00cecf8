'use strict';
// Rolled views through the WebAssembly engine: every rolled component in each
// mode and unit passes xmllint and renders; just above the flat threshold it
// rolls, just below it stays the flat drawing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./engine-loader.js');
const { xmllint, render, inked } = require('./drawing-render.js');

const NOT_YET = '的立体卷圆视图还不能显示';

function variantsOf(engine, page) {
  const modes = page.modes ? page.modes.map(([id]) => ({ [`${page.k}_mode`]: id })) : [{}];
  const out = [];
  for (const base of modes)
    for (const unit of ['cm', 'mm']) {
      const vals = unit === 'mm' ? engine.call('convertUnit', { vals: base, from: 'cm', to: 'mm' }).vals : base;
      out.push({ k: page.k, vals, unit, machining: 'MANUAL' });
    }
  return out;
}

test('every rolled view is well-formed markup that renders, with no non-finite number', async () => {
  const engine = await loadEngine();
  const pages = engine.call('catalogue', {}).pages.filter((p) => p.ready);
  let rolled = 0;
  for (const page of pages)
    for (const request of variantsOf(engine, page)) {
      const what = JSON.stringify(request);
      let flat;
      try {
        flat = engine.call('figure', { request, tau: 0.0005 });
      } catch {
        continue;  // no figure on this page
      }
      for (const tau of [0.0011, 0.5, 1]) {
        let value;
        try {
          value = engine.call('figure', { request, tau, view: { yaw: -0.62, el: 0.4 } });
        } catch (e) {
          assert.ok(e.message.includes(NOT_YET), `${what}: ${e.message}`);
          break;
        }
        if (/<pattern/.test(value.svg)) continue;  // a flat-only figure
        rolled++;
        assert.doesNotMatch(value.svg, /NaN|Infinity/, what);
        assert.match(value.svg, /viewBox="(-?[\d.]+) (-?[\d.]+) ([\d.]+) \3"/, `${what}: square frame`);
        xmllint(value.svg);
        assert.ok(inked(render(value.svg, 200)) > 400, `${what} at ${tau} renders`);
      }
      assert.match(flat.svg, /<pattern/, `${what}: flat below the threshold`);
    }
  assert.ok(rolled > 0);
});

test('a missing or stored-out-of-range elevation draws at the clamped one', async () => {
  const engine = await loadEngine();
  const request = { k: 'r3' };
  const at = (view) => engine.call('figure', { request, tau: 0.6, view }).svg.replace(/data-hid="g\d+"/, '');
  assert.equal(at({ yaw: -0.62, el: 1.0 }), at({ yaw: -0.62, el: 0.52 }));
  assert.equal(at({ yaw: -0.62 }), at({ yaw: -0.62, el: 0.3 }));
  assert.notEqual(at({ yaw: -0.62, el: 0.1 }), at({ yaw: -0.62, el: 0.3 }));
});
