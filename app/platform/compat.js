// Fills the two built-ins older web views lack; runs before every other script.

if (typeof Object.hasOwn !== 'function') {
  Object.defineProperty(Object, 'hasOwn', {
    value: function hasOwn(obj, key) { return Object.prototype.hasOwnProperty.call(Object(obj), key); },
    writable: true, configurable: true,
  });
}

const cryptoObj = globalThis.crypto;
if (cryptoObj && typeof cryptoObj.randomUUID !== 'function' && typeof cryptoObj.getRandomValues === 'function') {
  const uuidV4 = function randomUUID() {
    const b = cryptoObj.getRandomValues(new Uint8Array(16));
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    const hex = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
    return hex.slice(0, 8) + '-' + hex.slice(8, 12) + '-' + hex.slice(12, 16) + '-' + hex.slice(16, 20) + '-' + hex.slice(20);
  };
  try {
    Object.defineProperty(cryptoObj, 'randomUUID', { value: uuidV4, writable: true, configurable: true });
  } catch (_) {
    try { Object.getPrototypeOf(cryptoObj).randomUUID = uuidV4; } catch (_) { /* leave it missing */ }
  }
}
