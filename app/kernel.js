// The kernel's mathematical aliases as plain page globals, and the page's
// reach to the kernel's geometry helpers (computed by the engine).
(function (global) {
  'use strict';

  const aliases = {
    PI: Math.PI,
    sin: Math.sin,
    cos: Math.cos,
    sqrt: Math.sqrt,
    hypot: Math.hypot,
    acos: Math.acos,
    asin: Math.asin,
    abs: Math.abs,
    min: Math.min,
    max: Math.max,
    round: Math.round,
    RAD: Math.PI / 180,
    cosd: (d) => Math.cos(d * Math.PI / 180),
    sind: (d) => Math.sin(d * Math.PI / 180),
    range: (n) => Array.from({ length: Math.max(0, n | 0) }, (_, i) => i),
  };
  for (const [name, value] of Object.entries(aliases)) global[name] = value;
})(globalThis);

// Shared geometry helpers, computed by the engine so the page and the engine
// agree to the last bit. Available once Engine.ready has settled.
(function (global) {
  'use strict';
  const names = ['polyArea', 'bboxOf', 'dedupe', 'cutPolyline', 'lineHit', 'placeTri', 'vMark', 'lapWrapValue',
    'seqSide', 'seqTop', 'seqEnd', 'stadiumSeq'];
  for (const fn of names) {
    global[fn] = (...args) => global.Engine.call('kernel.helper', { fn, args });
  }
})(globalThis);
