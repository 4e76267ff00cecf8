// Which host the page runs in: the desktop shell (its bridge or its own
// address) or a browser or phone host.

// The shell injects its core before any page script; the bridge module that
// turns it into OVDesktop may run after the page has started.
function shellCoreInjected() {
  const host = globalThis.__OVSM__;
  const internals = globalThis.__OVSM_INTERNALS__;
  return !!((host && host.core && typeof host.core.invoke === 'function')
    || (internals && typeof internals.invoke === 'function'));
}

export function isDesktopHost() {
  try {
    if (globalThis.OVDesktop || shellCoreInjected()) return true;
  } catch (e) { /* counts as absent */ }
  try {
    return location.protocol === 'ovsm:' && location.host === 'app';
  } catch (e) {
    return false;
  }
}

export function applyShell() {
  if (isDesktopHost()) document.documentElement.setAttribute('data-shell', 'desktop');
}

export function isDesktopShell() {
  return document.documentElement.getAttribute('data-shell') === 'desktop';
}

export function waitDesktopBridge(limit = 1500) {
  if (globalThis.OVDesktop) return Promise.resolve(true);
  if (!isDesktopHost()) return Promise.resolve(false);
  return new Promise((resolve) => {
    const start = Date.now();
    const poll = () => {
      if (globalThis.OVDesktop) resolve(true);
      else if (Date.now() - start >= limit) resolve(!!globalThis.OVDesktop);
      else setTimeout(poll, 40);
    };
    setTimeout(poll, 40);
  });
}
