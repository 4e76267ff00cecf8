'use strict';
// Figure labels through the WebAssembly build (what users run), every
// component in both units, at defaults and at larger counts: no two labels of
// a figure cover each other, on screen or on the work sheet; a label moved
// apart stays inside the view box; a label that covered nothing, crossed no
// dimension line and stood at its own is written byte for byte as before
// (fixtures/figure-labels.json, written afresh with LABEL_GOLDEN=write).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadEngine } = require('./helpers/engine-loader.js');
const { FIGURES, request, inUnit } = require('./helpers/figure-cases.js');
const { labelsOf, corners, quadsOverlap, crowdedPairs } = require('./helpers/figure-labels.js');
const { misreadElsewhere } = require('./helpers/figure-dimensions.js');

const GOLDEN = path.join(__dirname, 'fixtures', 'figure-labels.json');
const LARGER = [
  ['t1', { t1_n: '24' }], ['e1', { e1_n: '48' }], ['e2', { e2_n: '80' }], ['h1', { h1_n: '20' }],
  ['s1', { s1_n: '36' }], ['r7', { r7_s: '8' }],
];
const CASES = [...FIGURES, ...LARGER];

function nameOf(fig, unit) {
  return [fig[0], JSON.stringify(fig[1] || {}), fig[2] || 1, fig[3] || 'MANUAL', unit].join(' ');
}

function figureOf(engine, fig, unit) {
  const args = { request: request([fig[0], inUnit(engine, fig, unit)], unit, fig[3]), which: fig[2] || 1, capture: true };
  return engine.call('figure', args);
}

function viewBoxCorners(svg) {
  const [x, y, w, h] = /viewBox="([^"]+)"/.exec(svg)[1].split(' ').map(Number);
  return { x0: x, y0: y, x1: x + w, y1: y + h };
}

test('labels of every figure part from each other, inside the view box, and untouched ones keep their markup', async () => {
  const engine = await loadEngine();
  const writing = process.env.LABEL_GOLDEN === 'write';
  const golden = writing ? {} : JSON.parse(fs.readFileSync(GOLDEN, 'utf8'));
  for (const fig of CASES) {
    for (const unit of ['cm', 'mm']) {
      const where = nameOf(fig, unit);
      const { svg, zones } = figureOf(engine, fig, unit);
      const labels = labelsOf(svg);
      if (writing) {
        golden[where] = labels.map((l) => l.markup);
        continue;
      }
      assert.deepEqual(crowdedPairs(labels).map(([i, j]) => `${labels[i].text} / ${labels[j].text}`), [], where);
      const before = golden[where];
      assert.ok(before, `${where} has no golden`);
      assert.equal(labels.length, before.length, where);
      const old = labelsOf(before.join(''), true);
      const crowdedBefore = new Set(crowdedPairs(old).flat());
      const shownBefore = labelsOf(before.join(''));
      const vb = viewBoxCorners(svg);
      labels.forEach((l, i) => {
        if (l.markup === before[i]) return;
        assert.ok(crowdedBefore.has(i) || misreadElsewhere(shownBefore[i], svg, zones),
          `${where}: ${l.text} moved though it covered nothing`);
        for (const [x, y] of corners(l.box))
          assert.ok(x >= vb.x0 && x <= vb.x1 && y >= vb.y0 && y <= vb.y1, `${where}: ${l.text} left the view box`);
      });
    }
  }
  if (writing) fs.writeFileSync(GOLDEN, JSON.stringify(golden, null, 0).replace(/\],"/g, '],\n"') + '\n');
});

// The work sheet draws the capture's annotations: "[n] text" in a font whose
// narrow characters are 0.65 of the height, at the recorded positions.
function annotationQuad(a) {
  const w = [...a.text].reduce((s, ch) => s + (ch.codePointAt(0) > 255 ? 1 : 0.65), 0) * a.height;
  const left = a.anchor === 'end' ? -w : a.anchor === 'middle' ? -w / 2 : 0;
  const r = (a.angle * Math.PI) / 180, cos = Math.cos(r), sin = Math.sin(r), hh = 0.55 * a.height;
  return [[left, -hh], [left + w, -hh], [left + w, hh], [left, hh]].map(([x, y]) => [a.x + x * cos - y * sin, a.y + x * sin + y * cos]);
}

test('the work sheet’s labels do not cover each other', async () => {
  const engine = await loadEngine();
  for (const fig of CASES) {
    for (const unit of ['cm', 'mm']) {
      const { capture } = figureOf(engine, fig, unit);
      const quads = capture.annotations.map(annotationQuad);
      for (let i = 0; i < quads.length; i++)
        for (let j = i + 1; j < quads.length; j++)
          assert.ok(!quadsOverlap(quads[i], quads[j]),
            `${nameOf(fig, unit)}: ${capture.annotations[i].text} / ${capture.annotations[j].text}`);
    }
  }
});
