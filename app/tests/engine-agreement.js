'use strict';
// Calls one entry through the WebAssembly engine and the native build and
// requires the same answer (numbers may differ in their last bits).
const assert = require('node:assert/strict');
const { callNative } = require('./engine-loader.js');

function assertClose(a, b, path = '') {
  if (typeof a === 'number' && typeof b === 'number') {
    assert.ok(Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(a)), `${path}: ${a} vs ${b}`);
  } else if (Array.isArray(a)) {
    assert.ok(Array.isArray(b), path);
    assert.equal(a.length, b.length, `${path}: length`);
    a.forEach((x, i) => assertClose(x, b[i], `${path}[${i}]`));
  } else if (a && typeof a === 'object') {
    assert.deepEqual(Object.keys(a).sort(), Object.keys(b).sort(), path);
    for (const k of Object.keys(a)) assertClose(a[k], b[k], `${path}.${k}`);
  } else {
    assert.equal(a, b, path);
  }
}

// The WebAssembly answer (what users run), after checking the native one agrees.
function agreed(engine, entry, args) {
  let wasm, native, wasmErr, nativeErr;
  try { wasm = engine.call(entry, args); } catch (e) { wasmErr = e.message; }
  try { native = callNative(entry, args); } catch (e) { nativeErr = e.message; }
  assert.equal(wasmErr, nativeErr, `${entry} ${JSON.stringify(args)}`);
  if (!wasmErr) assertClose(wasm, native, `${entry} ${JSON.stringify(args)}`);
  return { value: wasm, error: wasmErr };
}

module.exports = { assertClose, agreed };
