// The figure bridge over the WebAssembly build: the manufacturing outline laid
// over flat figures only, and captures composed into millimetre geometry.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine } = require('./helpers/engine-loader.js');

const request = (k, unit = 'cm', vals = {}) => ({ k, unit, machining: 'MANUAL', vals });

test('the overlay is drawn up to tau 0.001 and never above it', async () => {
  const engine = await loadEngine();
  const flat = engine.call('figure.render', { request: request('v6'), tau: 0.001 });
  assert.match(flat.svg, /data-core-cut/);
  const above = engine.call('figure.render', { request: request('v6'), tau: 0.0011 });
  assert.doesNotMatch(above.svg, /data-core-cut/);
  // The plain figure entry and a capture never see it.
  assert.doesNotMatch(engine.call('figure', { request: request('v6') }).svg, /data-core-cut/);
  assert.doesNotMatch(engine.call('figGeo', { request: request('v6') }).svg, /data-core-cut/);
});

test('a capture becomes millimetre geometry with the kernel outline as its CUT', async () => {
  const engine = await loadEngine();
  for (const unit of ['cm', 'mm']) {
    const cap = engine.call('figGeo', { request: request('v6', unit) });
    const direct = engine.call('directFigureGeometry', { request: request('v6', unit) });
    const cut = cap.geometry.entities.filter((e) => e.layer === 'CUT');
    assert.deepEqual(cut, direct.entities.filter((e) => e.layer === 'CUT'), unit);
    // Every captured note comes out scaled and mirrored once.
    const scale = unit === 'cm' ? 10 : 1;
    cap.annotations.forEach((a, i) => {
      const g = cap.geometry.annotations[i];
      assert.ok(Math.abs(g.x - a.x * scale) < 1e-9 && Math.abs(g.y + a.y * scale) < 1e-9, `${unit} note ${i}`);
    });
  }
});

test('unusable pages give null', async () => {
  const engine = await loadEngine();
  assert.equal(engine.call('figGeo', { request: request('nope') }), null);
  assert.equal(engine.call('figGeo', { request: request('v7', 'cm', { v7_A: '1', v7_B: '1', v7_C: '100' }) }), null);
});

test('automatic selection: cut-only pages their cut geometry, elbows their profile with bends', async () => {
  const engine = await loadEngine();
  const layers = (g) => [...new Set(g.entities.map((e) => e.layer))].sort();
  const elbowAuto = engine.call('autoSourceGeometry', { request: request('e1') });
  const elbowManual = engine.call('directFigureGeometry', { request: request('e1') });
  assert.deepEqual(layers(elbowAuto), ['BEND', 'CUT']);
  assert.deepEqual(layers(elbowManual), ['CUT']);
  assert.ok(engine.call('autoSourceGeometry', { request: request('v6') }).entities.length > 0);
});
