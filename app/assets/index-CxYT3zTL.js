// The page's view of the desktop shell: OVDesktop turns page calls into the
// shell's native commands and hands back their answers as promises. It exists
// only when the shell offers its invoke function; elsewhere callers fall back.
const SERVICE_ORIGIN = 'https://api.orvane.com';

const hostInvoke = (() => {
  const host = window.__OVSM__;
  if (host && host.core && typeof host.core.invoke === 'function') return host.core.invoke;
  const internals = window.__OVSM_INTERNALS__;
  if (internals && typeof internals.invoke === 'function') return internals.invoke;
  return null;
})();

if (hostInvoke) {
  window.OVDesktop = Object.freeze({
    apiBase: () => SERVICE_ORIGIN,
    deviceIdV2: () => hostInvoke('device_id_v2', {}),
    devicePublicKey: () => hostInvoke('device_public_key', {}),
    signDeviceChallenge: (message) => hostInvoke('sign_device_challenge', { message }),
    secureGet: (key) => hostInvoke('secure_get', { key }),
    secureSet: (key, value) => hostInvoke('secure_set', { key, value }),
    secureDelete: (key) => hostInvoke('secure_delete', { key }),
    saveFile: (name, bytes, mime) => hostInvoke('save_file', { name, bytes, mime }),
  });
}
