'use strict';
// Calls one entry through the WebAssembly engine and the native build and
// requires the same answer: same shape, texts and flags, numbers within 1e-9
// relative (glibc and the WebAssembly math may differ in the last bit).
const assert = require('node:assert/strict');
const { callNative } = require('./engine-loader.js');

const RELATIVE = 1e-9;

// The path of the first difference, or null when the answers agree.
function firstDifference(a, b, path = '$') {
  if (typeof a === 'number' && typeof b === 'number') {
    return a === b || Math.abs(a - b) <= RELATIVE * Math.max(1, Math.abs(a), Math.abs(b)) ? null : `${path}: ${a} != ${b}`;
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b)) return `${path}: array against non-array`;
    if (a.length !== b.length) return `${path}: length ${a.length} != ${b.length}`;
    for (let i = 0; i < a.length; i++) {
      const d = firstDifference(a[i], b[i], `${path}[${i}]`);
      if (d) return d;
    }
    return null;
  }
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    const ka = Object.keys(a).sort(), kb = Object.keys(b).sort();
    if (ka.join(',') !== kb.join(',')) return `${path}: keys ${ka} != ${kb}`;
    for (const k of ka) {
      const d = firstDifference(a[k], b[k], `${path}.${k}`);
      if (d) return d;
    }
    return null;
  }
  return a === b ? null : `${path}: ${JSON.stringify(a)} != ${JSON.stringify(b)}`;
}

function assertClose(a, b, path = '$') {
  const diff = firstDifference(a, b, path);
  assert.equal(diff, null, diff || '');
}

// The WebAssembly answer (what users run), after checking the native one agrees.
function agreed(engine, entry, args) {
  let wasm, native, wasmErr, nativeErr;
  try { wasm = engine.call(entry, args); } catch (e) { wasmErr = e.message; }
  try { native = callNative(entry, args); } catch (e) { nativeErr = e.message; }
  assert.equal(wasmErr, nativeErr, `${entry} ${JSON.stringify(args).slice(0, 200)}`);
  if (!wasmErr) assertClose(wasm, native, `${entry} ${JSON.stringify(args).slice(0, 200)}`);
  return { value: wasm, error: wasmErr };
}

module.exports = { firstDifference, assertClose, agreed };
