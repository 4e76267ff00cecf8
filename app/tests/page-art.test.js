// Pictograms and brand images: well-formed SVG, only gradients that METAL_DEFS
// defines, and the brand images at their stated sizes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');
const { loadPageModules } = require('./helpers/page-modules.js');

const dom = new JSDOM('', { runScripts: 'outside-only' });
const { window } = dom;
let BRAND, ICON, METAL_DEFS;
test.before(async () => {
  ({ BRAND, ICON, METAL_DEFS } = await loadPageModules(dom.getInternalVMContext(), ['calculator/page-art.js']));
});
const parse = (text) => new window.DOMParser().parseFromString(text, 'image/svg+xml');
const wellFormed = (doc) => doc.getElementsByTagName('parsererror').length === 0;

test('the fourteen pictograms are well-formed and paint only with defined gradients', () => {
  const defs = parse(METAL_DEFS);
  assert.ok(wellFormed(defs));
  const ids = [...defs.querySelectorAll('linearGradient')].map((g) => g.id);
  assert.deepEqual(ids, ['mtH', 'mtV', 'mtD', 'mtIn']);
  assert.deepEqual(Object.keys(ICON).sort(), ['bands', 'cap', 'circle', 'cone', 'dxf', 'elbow', 'gore', 'miter', 'plate',
    'reducer', 'sq', 'tee', 'tri', 'valve']);
  for (const [key, body] of Object.entries(ICON)) {
    const doc = parse('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 70">' + body + '</svg>');
    assert.ok(wellFormed(doc), key);
    const refs = [...body.matchAll(/url\(#([^)]+)\)/g)].map((m) => m[1]);
    for (const r of refs) assert.ok(ids.includes(r), `${key} refers to #${r}`);
    assert.ok(!/style=/.test(body), `${key} carries no style attribute (the shell's style nonce refuses it)`);
  }
});

test('the brand images are SVG data addresses of their stated sizes', () => {
  const sizes = { mark: ['480', '480'], markInverse: ['480', '480'], wordLight: ['360', '140'] };
  for (const [name, [w, h]] of Object.entries(sizes)) {
    assert.match(BRAND[name], /^data:image\/svg\+xml,/);
    const doc = parse(decodeURIComponent(BRAND[name].slice('data:image/svg+xml,'.length)));
    assert.ok(wellFormed(doc), name);
    const root = doc.documentElement;
    assert.deepEqual([root.getAttribute('width'), root.getAttribute('height')], [w, h], name);
  }
  assert.ok(Object.isFrozen(BRAND) && Object.isFrozen(ICON));
});
