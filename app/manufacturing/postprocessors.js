// Device-program writers, computed by the engine: the built-in profiles, the
// program text of machine paths, and the check of user-defined profiles.
import { Engine } from '../platform/engine-client.js';


function deepFreeze(value) {
  if (value && typeof value === 'object') {
    for (const v of Object.values(value)) deepFreeze(v);
    Object.freeze(value);
  }
  return value;
}

let profiles = null;

const SheetPostprocessors = Object.freeze({
  // Read from the engine once it is ready; the table is static.
  get profiles() {
    if (!profiles) profiles = deepFreeze(Object.fromEntries(Engine.call('machine.profiles')));
    return profiles;
  },
  program(paths, config) {
    return Engine.callExact('machine.program', { paths: paths || [], config: config || {} });
  },
  customProfile(value) {
    return Engine.callExact('machine.customProfile', { value });
  },
});

export { SheetPostprocessors };
