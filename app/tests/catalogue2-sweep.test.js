'use strict';
// The whole catalogue at its defaults: every ready page, every mode, both
// units and both machining modes, runs without error and with finite numbers,
// and the WebAssembly and native answers agree.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');
const { agreed } = require('./helpers/engine-agreement.js');

const OURS = ['e1', 'e2', 'e3', 'e4', 'e5', 'h1', 'h2', 'v1', 'v4', 'v5', 'v6', 'v7'];

function finiteEverywhere(x, path) {
  if (typeof x === 'number') assert.ok(Number.isFinite(x), path);
  else if (x && typeof x === 'object') for (const [k, v] of Object.entries(x)) finiteEverywhere(v, `${path}.${k}`);
}

test('every page runs at its defaults in both units and machining modes', async () => {
  const engine = await loadEngine();
  const { value: catalogue } = agreed(engine, 'catalogue', {});
  assert.equal(catalogue.pages.length, 22);
  for (const k of OURS) assert.ok(catalogue.pages.find((p) => p.k === k).ready, k);
  for (const page of catalogue.pages.filter((p) => p.ready)) {
    const variants = page.modes ? page.modes.map(([id]) => ({ [`${page.k}_mode`]: id })) : [{}];
    for (const base of variants) {
      for (const unit of ['cm', 'mm']) {
        // A page switched to millimetres keeps its defaults' sizes.
        const vals = unit === 'mm' ? agreed(engine, 'convertUnit', { vals: base, from: 'cm', to: 'mm' }).value.vals : base;
        for (const machining of ['MANUAL', 'AUTO']) {
          const what = `${page.k} ${JSON.stringify(base)} ${unit} ${machining}`;
          const { value, error } = agreed(engine, 'run', { k: page.k, vals, unit, machining });
          assert.equal(error, undefined, what);
          assert.equal(value.err, undefined, `${what}: ${value.err}`);
          assert.ok(value.key.length > 0, what);
          finiteEverywhere(value, what);
        }
      }
    }
  }
});
