// A stand-in for the phone host's bridge OVApp, for page tests: every member
// answers synchronously, as the phone host does, and every call is recorded.
// In node: require(...).createOVAppFake(options); in a browser page (for example
// through an init script): globalThis.createOVAppFake(options).install().
//
// options: answers to override ({ apiBase: 'https://...', saveFile: 'ERR:disk' }),
// `throwing`: names of members that throw (callers treat those as absent),
// `absent`: names of members left out, `store`: the initial secure store.
(function (global) {
  'use strict';

  const MEMBERS = ['apiBase', 'hwId', 'modelName', 'deviceIdV2', 'deviceId', 'devicePublicKey',
    'signDeviceChallenge', 'secureGet', 'secureSet', 'saveFile', 'shareFile', 'systemBars', 'immersive', 'orient'];

  function createOVAppFake(options) {
    const opts = options || {};
    const answers = opts.answers || {};
    const store = new Map(Object.entries(opts.store || {}));
    const calls = [];
    const defaults = {
      apiBase: () => 'https://api.orvane.com',
      hwId: () => '',
      modelName: () => 'Test Phone X',
      deviceIdV2: () => 'k' + '0'.repeat(64),
      deviceId: () => 'phone-device-id',
      devicePublicKey: () => '',
      signDeviceChallenge: () => '',
      secureGet: (key) => (store.has(key) ? store.get(key) : ''),
      secureSet: (key, value) => { store.set(key, String(value)); },
      saveFile: (name) => 'OK:/storage/emulated/0/Download/' + name,
      shareFile: () => 'OK',
      systemBars: () => undefined,
      immersive: () => undefined,
      orient: () => undefined,
    };
    const fake = { calls, store };
    for (const name of MEMBERS) {
      if ((opts.absent || []).includes(name)) continue;
      fake[name] = (...args) => {
        calls.push({ name, args });
        if ((opts.throwing || []).includes(name)) throw new Error(name + ' failed in the fake host');
        if (Object.prototype.hasOwnProperty.call(answers, name)) {
          const answer = answers[name];
          return typeof answer === 'function' ? answer(...args) : answer;
        }
        return defaults[name](...args);
      };
    }
    fake.install = (target) => {
      (target || global).OVApp = fake;
      return fake;
    };
    return fake;
  }

  if (typeof module === 'object' && module.exports) module.exports = { createOVAppFake, MEMBERS };
  else global.createOVAppFake = createOVAppFake;
})(globalThis);
