// One lane worker of lane-pool.js: its own engine, one nesting per message.
'use strict';
const { parentPort } = require('node:worker_threads');
const { loadEngine } = require('../../app/tests/helpers/engine-loader.js');

parentPort.on('message', async (m) => {
  try {
    const engine = await loadEngine();
    if (m.warm) return parentPort.postMessage({ ok: true });
    const { handle } = engine.call('nesting.deserialize', { text: m.text });
    try {
      engine.call('nesting.setStock', { handle, width: m.sheet[0], height: m.sheet[1] });
      parentPort.postMessage({ ok: true, result: engine.call('nesting.autoNest', { handle, options: m.options }) });
    } finally {
      engine.call('nesting.free', { handle });
    }
  } catch (e) {
    parentPort.postMessage({ ok: false, message: String(e && e.message) });
  }
});
