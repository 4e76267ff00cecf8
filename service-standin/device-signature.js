// Device keys of the v2 logins: a P-256 public key as base64 DER, the device
// id derived from it, and the check of a signed one-time challenge.
'use strict';
const crypto = require('node:crypto');

const SIGNED_PREFIX = 'orvsm-device-login-v2|';

function decodeBase64(text) {
  if (typeof text !== 'string' || !/^[A-Za-z0-9+/]+={0,2}$/.test(text) || text.length % 4 !== 0) return null;
  return Buffer.from(text, 'base64');
}

// The key object of a base64 DER P-256 public key, or null.
function publicKeyFromBase64(text) {
  const der = decodeBase64(text);
  if (!der) return null;
  try {
    const key = crypto.createPublicKey({ key: der, format: 'der', type: 'spki' });
    const details = key.asymmetricKeyDetails || {};
    if (key.asymmetricKeyType !== 'ec' || details.namedCurve !== 'prime256v1') return null;
    return { key, der };
  } catch (_) {
    return null;
  }
}

const deviceIdOf = (der) => 'k' + crypto.createHash('sha256').update(der).digest('hex');

function signedText(challengeId, challenge) {
  return SIGNED_PREFIX + challengeId + '|' + challenge;
}

// True when `signature` (base64 DER ECDSA) signs the challenge text with the key.
function verifyDeviceSignature(key, challengeId, challenge, signature) {
  const sig = decodeBase64(signature);
  if (!sig) return false;
  try {
    return crypto.verify('sha256', Buffer.from(signedText(challengeId, challenge), 'utf8'),
      { key, dsaEncoding: 'der' }, sig);
  } catch (_) {
    return false;
  }
}

module.exports = { publicKeyFromBase64, deviceIdOf, signedText, verifyDeviceSignature };
