// The worker's checks of a layout of many paths reach the page in pieces, a
// piece a task: what the page reads is what the worker made, paths and their
// lengths still side by side, whatever the count.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { modulesOverEngine } = require('./helpers/page-modules.js');

const checksOf = (count) => ({
  paths: Array.from({ length: count }, (_, i) => ({ id: 'p' + i, d: 'M0 0L' + i + ' 1', layer: 'CUT' })),
  lengths: Array.from({ length: count }, (_, i) => i + 0.5),
  error: null, overlap: { report: [{ a: 'p1', b: 'p2' }], error: null }, saving: null, utilization: { ratio: 0.25 },
});

test('checks of any size read back as the worker made them, a large one a piece a task', async () => {
  const { checksSent, checksRead } = await modulesOverEngine(['workspace/nesting-checks-pieces.js']);
  for (const [count, asText] of [[0, true], [5000, true], [5001, false], [12345, false]]) {
    const made = checksOf(count);
    const sent = checksSent(made);
    assert.equal(typeof sent === 'string', asText, `${count} paths`);
    let tasks = 0;
    const read = await checksRead(structuredClone(sent), async () => { tasks += 1; });
    assert.deepEqual(read, made, `${count} paths`);
    assert.equal(tasks, asText ? 0 : Math.ceil(count / 5000), `${count} paths`);
  }
  assert.equal(checksSent(null), 'null');
  for (const sent of ['null', null, undefined, {}, { pieces: [] }]) assert.equal(await checksRead(sent, async () => {}), null);
});
