'use strict';
// The long work's parts alone: the draft port kept out of what other
// workers get, and the worker pool's one job (progress, stale answers, abort).
const test = require('node:test');
const assert = require('node:assert/strict');

const load = (name) => import('../workspace/' + name);

test('the draft port goes to one worker only and is closed for a run on the page', async () => {
  const { portOf, lessPort, withoutPort } = await load('nesting-work-ports.js');
  const channel = new MessageChannel();
  const args = { draftPort: channel.port1, text: 'x' };
  assert.equal(portOf(args), channel.port1);
  assert.deepEqual(lessPort(args), { text: 'x' });
  assert.equal(args.draftPort, channel.port1, 'the caller\'s args keep their port');
  for (const plain of [null, undefined, { text: 'y' }]) assert.equal(lessPort(plain), plain);
  assert.equal(portOf({ draftPort: 'not a port' }), null);
  assert.deepEqual(withoutPort(args), { text: 'x' });
  channel.port2.close();
});

test('the pool keeps the most placed across lanes, ignores answers of an older job and aborts with the error given', async (t) => {
  const made = [];
  const realWorker = globalThis.Worker;
  globalThis.Worker = class {
    constructor() { this.messages = []; this.terminated = false; made.push(this); }
    postMessage(m) { this.messages.push(m); }
    terminate() { this.terminated = true; }
  };
  t.after(() => { globalThis.Worker = realWorker; });
  const { createWorkerPool } = await load('nesting-work-pool.js');
  const seen = [];
  const pool = createWorkerPool({
    lateLaneMs: 60000, snapshot: () => ({ bytes: new Uint8Array(4) }), onBusy: (b) => seen.push({ placed: b.placed, total: b.total }),
  });
  t.after(() => pool.dispose());
  const slots = pool.started(2);
  assert.deepEqual(slots, [0, 1]);
  const busy = { what: 'x', placed: null, total: 10, startedAt: Date.now() };
  const job = pool.posted(slots, { type: 'auto', args: {} }, busy);
  const id = made[0].messages[0].id;
  const say = (w, data) => made[w].onmessage({ data });
  say(0, { id, progress: { placed: 6, total: 10 } });
  say(1, { id, progress: { placed: 2, total: 10 } });
  say(0, { id, progress: { placed: 1, total: 10 } });
  assert.ok(seen.every((s, i) => i === 0 || s.placed >= seen[i - 1].placed), JSON.stringify(seen));
  say(0, { id: id - 1, ok: true });
  say(1, { id: id - 1, ok: true });
  assert.equal(pool.busy(), true, 'an answer to another job settles nothing');
  say(0, { id, ok: true, answer: 'a' });
  say(1, { id, ok: true, answer: 'b' });
  assert.deepEqual((await job).map((a) => a.answer), ['a', 'b']);
  assert.equal(pool.busy(), false);

  const second = pool.posted([0], { type: 'optimize', args: {} }, busy);
  assert.equal(pool.abort(new Error('stopped')), true);
  await assert.rejects(second, /stopped/);
  assert.ok(made.every((w) => w.terminated));
  assert.equal(pool.abort(new Error('again')), false);
});
