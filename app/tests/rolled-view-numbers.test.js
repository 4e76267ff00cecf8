'use strict';
// The rolled view answered as numbers is the rolled view's markup: the same
// paths in the same order, with the same points (to the markup's three
// decimals), fills, strokes and opacities, in the same frame. Read from the
// markup's own text, so neither side checks itself.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { loadEngine } = require('./helpers/engine-loader.js');

const ENGINE_DIR = path.join(__dirname, '..', 'engine');

// The module itself: the numbers are read beside the answer through the
// binding's own view, copied before the next call.
async function loadModule() {
  const factory = require(path.join(ENGINE_DIR, 'engine.js'));
  const m = await factory({ wasmBinary: fs.readFileSync(path.join(ENGINE_DIR, 'engine.wasm')) });
  return {
    call(entry, args) {
      const answer = JSON.parse(m.call(entry, JSON.stringify(args)));
      if (!answer.ok) throw new Error(answer.message);
      return answer.value;
    },
    callNumbers(entry, args) {
      const value = this.call(entry, args);
      return { value, numbers: m.numbers().slice() };
    },
  };
}

const POSES = [
  { tau: 1, view: { yaw: -0.62, el: 0.3 } },
  { tau: 0.37, view: { yaw: 2.2, el: 0.5 } },
];
const TOLERANCE = 0.0006;

function attr(tag, name) {
  const m = new RegExp(` ${name}="([^"]*)"`).exec(tag);
  return m ? m[1] : null;
}

// Every path of the markup: points, closed, fill opacity (faces) or ink,
// width and opacity (strokes).
function markupPaths(svg) {
  return [...svg.matchAll(/<path [^>]*\/>/g)].map(([tag]) => {
    const d = attr(tag, 'd');
    const pts = d.replace(/[MLZ]/g, ' ').trim().split(/\s+/).map(Number);
    const face = attr(tag, 'fill') === 'var(--fig)';
    return {
      pts, closed: d.endsWith('Z'), face,
      fillOpacity: face ? Number(attr(tag, 'fill-opacity')) : null,
      ink: attr(tag, 'stroke'),
      width: Number(attr(tag, 'stroke-width')),
      opacity: Number(attr(tag, 'stroke-opacity') ?? 1),
    };
  });
}

function numberPaths(view, numbers) {
  const out = [];
  let at = 0;
  for (let f = 0; f < view.faces; f++) {
    const n = numbers[at];
    out.push({ pts: Array.from(numbers.subarray(at + 2, at + 2 + 2 * n)), closed: true, face: true,
      fillOpacity: numbers[at + 1], ink: 'var(--fig)', width: view.faceWidth, opacity: view.faceStrokeOpacity });
    at += 2 + 2 * n;
  }
  for (let s = 0; s < view.strokes; s++) {
    const n = numbers[at];
    out.push({ pts: Array.from(numbers.subarray(at + 5, at + 5 + 2 * n)), closed: numbers[at + 4] === 1, face: false,
      fillOpacity: null, ink: numbers[at + 1] === 1 ? 'var(--mark)' : 'var(--fig)', width: numbers[at + 2], opacity: numbers[at + 3] });
    at += 5 + 2 * n;
  }
  assert.equal(at, numbers.length, 'every number belongs to a path');
  return out;
}

const near = (a, b) => Math.abs(a - b) <= TOLERANCE;

function samePath(m, n, where) {
  assert.equal(n.face, m.face, `${where}: face or stroke`);
  assert.equal(n.closed, m.closed, `${where}: closed`);
  assert.equal(n.ink, m.ink, `${where}: ink`);
  assert.equal(n.pts.length, m.pts.length, `${where}: points`);
  for (let i = 0; i < m.pts.length; i++) assert.ok(near(n.pts[i], m.pts[i]), `${where}: point ${i}: ${n.pts[i]} vs ${m.pts[i]}`);
  for (const key of ['width', 'opacity', 'fillOpacity'])
    if (m[key] !== null) assert.ok(near(n[key], m[key]), `${where}: ${key} ${n[key]} vs ${m[key]}`);
}

test('the rolled view as numbers is the rolled view as markup', async () => {
  const engine = await loadModule();
  const pages = engine.call('catalogue', {}).pages.filter((p) => p.ready);
  const rolled = [];
  for (const page of pages)
    for (const unit of ['cm', 'mm']) {
      const request = { k: page.k, vals: {}, unit, machining: 'MANUAL' };
      for (const pose of POSES) {
        let answer;
        try {
          answer = engine.callNumbers('rolledView', { request, ...pose });
        } catch (e) {
          // Only pages without a rolled view refuse, and the markup is then flat.
          assert.doesNotMatch(engine.call('figure', { request, ...pose }).svg, /stroke-opacity="0.35"/, page.k);
          continue;
        }
        const where = `${page.k} ${unit} tau ${pose.tau}`;
        const svg = engine.call('figure', { request, ...pose }).svg;
        const frame = /viewBox="([^"]*)"/.exec(svg)[1].split(' ').map(Number);
        answer.value.frame.forEach((v, i) => assert.ok(near(v, frame[i]), `${where}: frame`));
        const fromMarkup = markupPaths(svg);
        const fromNumbers = numberPaths(answer.value, answer.numbers);
        assert.equal(fromNumbers.length, fromMarkup.length, `${where}: paths`);
        fromMarkup.forEach((m, i) => samePath(m, fromNumbers[i], `${where} path ${i}`));
        rolled.push(page.k);
      }
    }
  assert.ok(rolled.includes('h1') && rolled.includes('t2') && rolled.includes('s1'), 'the heavy rolled views are among them');
});

test('a view that does not roll is refused in the page\'s sentence', async () => {
  const engine = await loadModule();
  const request = { k: 't1', vals: {}, unit: 'cm', machining: 'MANUAL' };
  assert.throws(() => engine.callNumbers('rolledView', { request, tau: 0 }), { message: '“三通”的立体卷圆视图还不能显示，请看平面展开图' });
  assert.throws(() => engine.callNumbers('rolledView', { request, tau: 1, which: 2 }), /立体卷圆视图还不能显示|没有第二张图/);
});

// A frame paints from the engine's own memory: the numbers handed to use()
// are those the page's copy holds, whatever was asked before.
test('numbers read in place are the copied numbers', async () => {
  const engine = await loadEngine();
  const args = { request: { k: 'h1', vals: {}, unit: 'cm', machining: 'MANUAL' }, tau: 1, view: { yaw: 0.6, el: 0.3 } };
  const copied = engine.callNumbers('rolledView', args).numbers;
  engine.call('rolledView', { ...args, tau: 0.4 });
  const kept = engine.useNumbers('rolledView', args, (value, numbers) => {
    assert.equal(value.numbers, numbers.length);
    return Array.from(numbers);
  });
  assert.deepEqual(kept, Array.from(copied));
});
