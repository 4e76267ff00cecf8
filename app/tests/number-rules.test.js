// The engine's number rules against Node's own: String(x), x.toFixed(d) and
// Math.round(x), in the WebAssembly build and the native build alike. Every
// displayed number and every written file goes through these three.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadEngine, callNative } = require('./helpers/engine-loader.js');

// A fixed seed keeps a failure reproducible.
function xorshift(seed) {
  let s = seed >>> 0;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s;
  };
}

const FIXED = [
  0, -0, 1, -1, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 2.25, -2.25, 0.125, -0.125, 1.005, -1.005, 0.49999999999999994,
  -0.49999999999999994, 1e21, -1e21, 999999999999999900000, 1e21 - 65536 * 2, 1e20, 1e-7, -1e-7, 1.5e-7, 1e-6,
  0.000001234, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -1.7976931348623157e308,
  // eslint-disable-next-line no-loss-of-precision -- a literal that rounds as it is read is a case
  0.1 + 0.2, 123456.789, -123456.789, 4503599627370495.5, 4503599627370496, 9007199254740993, 9.995, 9.9951,
  0.045, 1.45, 8.345, 10.235, 1234.5678, 0.3, 2 ** 53, 2 ** -1074, 1 / 3, 2 / 3, 100, 1e100, 1.1e-10, 25e-7,
  'NaN', 'Infinity', '-Infinity',
];

function randomDoubles(count, seed) {
  const next = xorshift(seed);
  const buf = new DataView(new ArrayBuffer(8));
  const out = [];
  // Raw bit patterns cover every exponent; non-finite patterns are skipped.
  while (out.length < count) {
    buf.setUint32(0, next()); buf.setUint32(4, next());
    const x = buf.getFloat64(0);
    if (Number.isFinite(x)) out.push(x);
  }
  return out;
}

function randomDecimals(count, seed) {
  const next = xorshift(seed);
  const out = [];
  for (let i = 0; i < count; i++) {
    const places = next() % 7;
    const v = (next() % 2000001 - 1000000) / 10 ** places;
    out.push(v);
  }
  return out;
}

// Values halfway at some decimal place: x.5, x.x5, x.xx5 ... (mostly not
// exact in binary, which is where a wrong rounding shows).
function tieValues(count, seed) {
  const next = xorshift(seed);
  const out = [];
  for (let i = 0; i < count; i++) {
    const places = next() % 8;
    const whole = next() % 100000;
    const v = (whole * 10 + 5) / 10 ** (places + 1);
    out.push(next() % 2 ? v : -v);
  }
  return out;
}

// Values within a few ulps either side of 1e21, where toFixed switches to String.
function near1e21() {
  const out = [];
  let up = 1e21;
  let down = 1e21;
  for (let i = 0; i < 8; i++) {
    out.push(up, down, -up, -down);
    up = nextAfter(up, 1);
    down = nextAfter(down, -1);
  }
  return out;
}

function nextAfter(x, direction) {
  const buf = new DataView(new ArrayBuffer(8));
  buf.setFloat64(0, x);
  buf.setBigUint64(0, buf.getBigUint64(0) + BigInt(direction));
  return buf.getFloat64(0);
}

// Powers of two and their neighbours: the round-trip interval is lopsided
// there, so the nearest short decimal is easy to get wrong.
function nearPowersOfTwo() {
  const out = [];
  for (let k = -1074; k <= 1023; k += 7) {
    const p = 2 ** k;
    out.push(p, nextAfter(p, 1));
    if (k > -1074) out.push(nextAfter(p, -1));
  }
  return out;
}

// Subnormals: few of them come up among random bit patterns.
function subnormals(count, seed) {
  const next = xorshift(seed);
  const buf = new DataView(new ArrayBuffer(8));
  const out = [];
  for (let i = 0; i < count; i++) {
    buf.setUint32(0, (next() & 0x800fffff) >>> 0); buf.setUint32(4, next());
    out.push(buf.getFloat64(0));
  }
  return out;
}

const VALUES = [
  ...FIXED,
  ...near1e21(),
  ...nearPowersOfTwo(),
  ...subnormals(300, 0x5eed6),
  ...randomDoubles(2000, 0x5eed1),
  ...randomDecimals(1500, 0x5eed2),
  ...tieValues(1500, 0x5eed3),
];

// JSON carries neither -0 nor non-finite numbers: those go as strings.
function wire(v) {
  if (typeof v === 'number' && Object.is(v, -0)) return '-0';
  return v;
}
function jsValue(v) {
  return typeof v === 'string' ? Number(v) : v;
}

// One argument of the native command line stays well under the kernel's limit.
const NATIVE_CHUNK = 2000;
function chunks(values) {
  const out = [];
  for (let i = 0; i < values.length; i += NATIVE_CHUNK) out.push(values.slice(i, i + NATIVE_CHUNK));
  return out;
}
function nativeBatch(entry, values, extra) {
  return [].concat(...chunks(values).map((c) => callNative(entry, { ...extra, values: c.map(wire) })));
}

const builds = [
  { name: 'wasm', run: async (entry, values, extra) => (await loadEngine()).call(entry, { ...extra, values: values.map(wire) }) },
  { name: 'native', run: async (entry, values, extra) => nativeBatch(entry, values, extra) },
];

function mismatches(values, got, expected, same) {
  const bad = [];
  values.forEach((v, i) => {
    if (!same(got[i], expected(jsValue(v)))) bad.push(`${String(jsValue(v))}: got ${String(got[i])} want ${String(expected(jsValue(v)))}`);
  });
  return bad.slice(0, 20);
}

const sameText = (a, b) => a === b;

for (const build of builds) {
  test(`${build.name}: numbers cross the boundary unchanged`, async () => {
    const finite = VALUES.filter((v) => typeof v === 'number' && !Object.is(v, -0));
    const echo = build.name === 'wasm'
      ? (await loadEngine()).call('ping', finite).echo
      : [].concat(...chunks(finite).map((c) => callNative('ping', c).echo));
    assert.deepEqual(mismatches(finite, echo, (x) => x, Object.is), []);
  });

  test(`${build.name}: number text is String(x)`, async () => {
    const got = await build.run('numberText', VALUES);
    assert.deepEqual(mismatches(VALUES, got, String, sameText), []);
  });

  test(`${build.name}: toFixed(d) for d = 0..20`, async () => {
    for (let d = 0; d <= 20; d++) {
      const got = await build.run('toFixed', VALUES, { digits: d });
      assert.deepEqual(mismatches(VALUES, got, (x) => x.toFixed(d), sameText), [], `digits ${d}`);
    }
  });

  test(`${build.name}: toFixed up to 100 digits, and a sentence beyond, where Node refuses too`, async () => {
    const some = [...FIXED, ...randomDoubles(200, 0x5eed4), ...tieValues(200, 0x5eed5)];
    for (const d of [21, 37, 64, 100]) {
      const got = await build.run('toFixed', some, { digits: d });
      assert.deepEqual(mismatches(some, got, (x) => x.toFixed(d), sameText), [], `digits ${d}`);
    }
    for (const d of [-1, 101]) {
      assert.throws(() => (1.25).toFixed(d), RangeError);
      await assert.rejects(async () => build.run('toFixed', [1.25], { digits: d }), { message: '小数位数必须在 0 到 100 之间' });
    }
  });

  // odd / 2^m ends in a 5 at decimal m: at m - 1 digits it is an exact tie,
  // which goes up (away from zero), unlike printf's ties-to-even.
  test(`${build.name}: toFixed on exact binary ties, one to sixty places deep`, async () => {
    const next = xorshift(0x5eed7);
    for (let m = 1; m <= 60; m++) {
      const ties = [];
      for (let i = 0; i < 6; i++) {
        const odd = (next() % 2 ** Math.min(m, 20)) * 2 + 1;
        // A whole part only while the sum stays exact in 53 bits.
        const v = odd / 2 ** m + (m <= 40 ? next() % 1000 : 0);
        ties.push(i % 2 ? v : -v);
      }
      const got = await build.run('toFixed', ties, { digits: m - 1 });
      assert.deepEqual(mismatches(ties, got, (x) => x.toFixed(m - 1), sameText), [], `2^-${m}`);
    }
  });

  test(`${build.name}: round is Math.round, sign of zero included`, async () => {
    const finite = VALUES.filter((v) => typeof v === 'number');
    const got = await build.run('round', finite);
    assert.deepEqual(mismatches(finite, got, Math.round, Object.is), []);
  });
}

