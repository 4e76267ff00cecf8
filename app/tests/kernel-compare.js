// Deep comparison of two engine answers: same shape, same texts and flags,
// numbers within a relative tolerance (glibc and the WebAssembly math may
// differ in the last bit).
'use strict';

function closeNumbers(a, b, rel) {
  if (a === b) return true;
  return Math.abs(a - b) <= rel * Math.max(1, Math.abs(a), Math.abs(b));
}

// Returns the path of the first difference, or null when the answers agree.
function firstDifference(a, b, rel = 1e-9, path = '$') {
  if (typeof a === 'number' && typeof b === 'number') {
    return closeNumbers(a, b, rel) ? null : `${path}: ${a} != ${b}`;
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b)) return `${path}: array against non-array`;
    if (a.length !== b.length) return `${path}: length ${a.length} != ${b.length}`;
    for (let i = 0; i < a.length; i++) {
      const d = firstDifference(a[i], b[i], rel, `${path}[${i}]`);
      if (d) return d;
    }
    return null;
  }
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    const ka = Object.keys(a).sort(), kb = Object.keys(b).sort();
    if (ka.join(',') !== kb.join(',')) return `${path}: keys ${ka} != ${kb}`;
    for (const k of ka) {
      const d = firstDifference(a[k], b[k], rel, `${path}.${k}`);
      if (d) return d;
    }
    return null;
  }
  return a === b ? null : `${path}: ${JSON.stringify(a)} != ${JSON.stringify(b)}`;
}

module.exports = { firstDifference };
