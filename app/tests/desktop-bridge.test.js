// The bridge module OVDesktop over a recording invoke, as the shell offers it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadModules } = require('./helpers/page-modules.js');

const PENDING_ENGINE = { ready: new Promise(() => {}) };

async function loadBridge(window) {
  await loadModules(vm.createContext({ window }), ['assets/index-CxYT3zTL.js'],
    { replace: { 'platform/engine-client.js': { Engine: PENDING_ENGINE } } });
  return window.OVDesktop;
}

function recordingInvoke(answer) {
  const calls = [];
  const invoke = (cmd, args) => { calls.push([cmd, args]); return Promise.resolve(answer); };
  return { calls, invoke };
}

test('without an invoke function from the host, OVDesktop stays undefined', async () => {
  assert.equal(await loadBridge({}), undefined);
  assert.equal(await loadBridge({ __OVSM__: { core: {} } }), undefined);
});

test('OVDesktop is frozen, has exactly its eight members and passes arguments on unchanged', async () => {
  const host = recordingInvoke('answer');
  const D = await loadBridge({ __OVSM__: { core: { invoke: host.invoke } } });
  assert.ok(Object.isFrozen(D));
  assert.deepEqual(Object.keys(D).sort(), ['apiBase', 'deviceIdV2', 'devicePublicKey', 'saveFile', 'secureDelete',
    'secureGet', 'secureSet', 'signDeviceChallenge']);
  const original = D.saveFile;
  assert.throws(() => { D.saveFile = null; }, TypeError);  // strict code; sloppy code is ignored silently
  assert.equal(D.saveFile, original);
  assert.equal(D.apiBase(), 'https://api.orvane.com');

  const bytes = [0, 255, 7];
  assert.equal(await D.saveFile('a.dxf', bytes, 'application/dxf'), 'answer');
  await D.deviceIdV2();
  await D.devicePublicKey();
  await D.signDeviceChallenge('orvsm-device-login-v2|c|x');
  await D.secureGet('member');
  await D.secureSet('member', '{"at":"a"}');
  await D.secureDelete('member');
  // The argument objects come from the bridge's own realm: compare their content.
  assert.deepEqual(JSON.parse(JSON.stringify(host.calls)), [
    ['save_file', { name: 'a.dxf', bytes, mime: 'application/dxf' }],
    ['device_id_v2', {}],
    ['device_public_key', {}],
    ['sign_device_challenge', { message: 'orvsm-device-login-v2|c|x' }],
    ['secure_get', { key: 'member' }],
    ['secure_set', { key: 'member', value: '{"at":"a"}' }],
    ['secure_delete', { key: 'member' }],
  ]);
  assert.equal(host.calls[0][1].bytes, bytes, 'the byte array itself, not a copy');
});

test('apiBase names the service the shell admits, else the program\'s own', async () => {
  const invoke = () => Promise.resolve(null);
  for (const [serviceOrigin, want] of [
    ['https://127.0.0.1:8443', 'https://127.0.0.1:8443'],
    [undefined, 'https://api.orvane.com'],
    ['', 'https://api.orvane.com'],
    [42, 'https://api.orvane.com'],
  ]) {
    assert.equal((await loadBridge({ __OVSM__: { core: { invoke }, serviceOrigin } })).apiBase(), want, String(serviceOrigin));
  }
});

test('the internal invoke serves when the public one is missing, and rejections pass through', async () => {
  const D = await loadBridge({ __OVSM_INTERNALS__: { invoke: () => Promise.reject('安全存储键名不合法') } });
  await assert.rejects(D.secureGet('a b'), (e) => e === '安全存储键名不合法');
});
