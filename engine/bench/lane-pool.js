// WebAssembly nesting as the page runs it: the request's lanes split over W
// worker threads, each with its own plain engine, worker w taking the lanes
// k with k mod W = w, and the best answer by the engine's rank picked with
// the page's own rule. Timed from the lane-count question to the winner.
'use strict';
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const WORKER = path.join(__dirname, 'lane-pool-worker.js');

function ask(worker, message) {
  return new Promise((resolve, reject) => {
    const answered = (m) => {
      worker.off('error', reject);
      if (m.ok) resolve(m);
      else reject(new Error(m.message));
    };
    worker.once('message', answered);
    worker.once('error', reject);
    worker.postMessage(message);
  });
}

// An engine without lanes runs the whole request as one.
function laneCountOf(engine, handle, options) {
  try {
    return engine.call('nesting.autoNestLanes', { handle, options }).count;
  } catch (e) {
    return 1;
  }
}

// engine: the calling thread's engine, which answers the lane-count question
// as the page's does. nest(set) runs set = {text, sheet: [w, h], options} on
// up to `most` workers: {ms, workers, lanes, result} (result as nesting.autoNest's).
async function createLanePool(engine, most) {
  const { lanesOfWorker, winnerOf } = await import('../../app/workspace/nesting-lanes.js');
  const workers = await Promise.all(Array.from({ length: most }, async () => {
    const w = new Worker(WORKER);
    await ask(w, { warm: true });
    return w;
  }));

  async function nest(set) {
    const { handle } = engine.call('nesting.deserialize', { text: set.text });
    try {
      engine.call('nesting.setStock', { handle, width: set.sheet[0], height: set.sheet[1] });
      const t0 = process.hrtime.bigint();
      const count = laneCountOf(engine, handle, set.options);
      const n = Math.max(1, Math.min(count, most));
      const jobs = workers.slice(0, n).map((w, i) => ask(w, {
        text: set.text, sheet: set.sheet,
        options: n > 1 ? Object.assign({}, set.options, { lanes: lanesOfWorker(count, n, i) }) : set.options,
      }));
      const answers = (await Promise.all(jobs)).map((m) => ({ nest: m.result, result: m.result }));
      const best = n > 1 ? winnerOf(answers) : 0;
      const ms = Number(process.hrtime.bigint() - t0) / 1e6;
      if (best < 0) throw new Error('an answer without its lane and rank');
      return { ms, workers: n, lanes: count, result: answers[best].result };
    } finally {
      engine.call('nesting.free', { handle });
    }
  }

  const close = () => Promise.all(workers.map((w) => w.terminate()));
  return { nest, close };
}

module.exports = { createLanePool };
