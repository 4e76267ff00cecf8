// The catalogue the page is built with, which its first view is drawn from
// before the engine is ready, is the engine's own answer: the WebAssembly
// engine's through the page's facade and the native build's.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { loadEngine, callNative, ROOT } = require('./helpers/engine-loader.js');

test('the built catalogue is the engine\'s answer, in WebAssembly and native', async () => {
  const { BUILT_CATALOGUE } = await import(pathToFileURL(path.join(ROOT, 'app', 'engine', 'catalogue.js')).href);
  assert.ok(BUILT_CATALOGUE.pages.length > 0);
  assert.deepEqual(BUILT_CATALOGUE, (await loadEngine()).call('catalogue', {}));
  assert.deepEqual(BUILT_CATALOGUE, callNative('catalogue', {}));
});
