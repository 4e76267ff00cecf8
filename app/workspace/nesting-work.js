// Runs long session actions in the nesting worker and takes the result back as
// one undo step; a nesting runs its lanes in several such workers and takes
// the best. Without a worker the action runs on the page once the busy line
// has painted. A stop ends the workers; the layout stays as it was.

import { engineWorker } from '../platform/engine-module.js';
import { argsWithLanes, lanesOfWorker, nestOptionsOf, winnerOf } from './nesting-lanes.js';
import { lessPort, readOnPage, withoutPort } from './nesting-work-ports.js';
import { createWorkerPool, WorkerFailed, WORKER_URL } from './nesting-work-pool.js';
import { adopt, nextTask } from './nesting-work-adopt.js';

export class WorkStopped extends Error {
  constructor() { super('已停止'); this.name = 'WorkStopped'; }
}

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

// The most workers a nesting shares: one per core, at most eight.
const MOST_WORKERS = 8;
// A drawing added larger than this is read in one worker, not in each: eight
// engines holding a drawing of a hundred megabytes would not fit.
const MOST_SHARED_DRAWING_BYTES = 8 * 1024 * 1024;
// How long a lane's worker may stay silent once another answered (see nesting-work-pool.js).
const LATE_LANE_MS = 30000;

// The size of the file an action brings ("add-dxf": its bytes, its file or its text).
function drawingBytes(args) {
  if (!args) return 0;
  const sizes = [args.bytes && args.bytes.byteLength, typeof Blob === 'function' && args.file instanceof Blob ? args.file.size : 0,
    typeof args.text === 'string' ? args.text.length : 0];
  return Math.max(0, ...sizes.filter(Number.isFinite));
}
const coresHere = () => (typeof navigator === 'object' && navigator && Number.isInteger(navigator.hardwareConcurrency)
  ? navigator.hardwareConcurrency : 1);

// A single worker's answer, or its refusal.
function answerOf(answers) {
  const m = answers[0];
  if (!m.ok) throw new Error(m.message);
  return m;
}

// The answer taken with what the worker that held the draft port made
// (the new parts' texts and previews, the same in every lane): the texts
// it offered the record writer are the ones the page names to it.
const withPortsWork = (answer, holder) => Object.assign({}, answer, {
  draftTexts: holder.draftTexts, draftTextsOffered: holder.draftTextsOffered, previews: holder.previews,
});

// session: the session's action interface; onBusy({what, placed, total, startedAt} | null);
// generateOnPage(kind, config): the file when no worker runs; onChecks(checks):
// the preview's checks of a layout the worker made, once it is live;
// prepare(): steps that ready the next render of it, each run in a task of its own;
// takePreviews(previews): the thinned drawings of huge new parts the worker
// made, given to the layout it has just restored; workers: the most workers
// one nesting's lanes share (default one per core, at most eight);
// lateLaneMs: how long a lane may stay silent once another answered (default LATE_LANE_MS).
// A nesting runs its lanes in several workers of the same script, each with
// its own engine, kept once started so the next nesting compiles nothing;
// everything else runs in the first of them.
export function createLongWork(options) {
  const { session, onBusy } = options;
  let useWorker = options.useWorker !== false && typeof Worker === 'function';
  const mostWorkers = Math.max(1, Math.min(MOST_WORKERS, Number.isInteger(options.workers) ? options.workers : coresHere()));
  const pool = createWorkerPool({
    lateLaneMs: Number.isFinite(options.lateLaneMs) ? options.lateLaneMs : LATE_LANE_MS,
    // The whole layout with its geometry as numbers, made in one engine call
    // and moved to the worker uncopied: writing a drawing of megabytes as text
    // took the page one long task however it was sliced.
    snapshot: () => session.snapshotBytes(),
    onBusy,
  });

  // The worker's answer, or null when no worker starts here. A nesting
  // whose lanes split over several workers and that a worker refuses, or
  // whose answers do not say how they rank, or one of whose lanes never
  // answers, runs once more whole in the first worker that answered: its
  // refusal, if any, is then the action's own.
  async function inWorker(message, busy) {
    const lanes = laneCountOf(message);
    const started = pool.started(lanes > 1 ? Math.min(lanes, mostWorkers) : 1);
    if (started.length === 0) return null;
    if (started.length === 1) return pool.posted(started, message, busy).then(answerOf);
    const laneArgs = (w) => argsWithLanes(message.type, message.args, lanesOfWorker(lanes, started.length, w));
    const answers = await pool.posted(started, message, busy, laneArgs);
    const best = answers.every((a) => a && a.ok) ? winnerOf(answers) : -1;
    if (best >= 0) return withPortsWork(answers[best], answers[0]);
    const answered = started[answers.findIndex(Boolean)];
    const whole = await pool.posted([answered], Object.assign({}, message, { args: lessPort(message.args) }), busy);
    return answers[0] && answers[0].ok ? withPortsWork(answerOf(whole), answers[0]) : answerOf(whole);
  }

  // How many lanes the engine would search the request's nesting in (1: not
  // a nesting, or one that brings a large drawing: every worker would read it).
  function laneCountOf(message) {
    const nest = message.type ? nestOptionsOf(message.type, message.args) : null;
    return nest && drawingBytes(message.args) <= MOST_SHARED_DRAWING_BYTES ? session.laneCount(nest) : 1;
  }

  let stopPage = null;

  async function onPage(work) {
    const stopped = new Promise((_, reject) => { stopPage = () => reject(new WorkStopped()); });
    await Promise.race([nextFrame().then(nextFrame), stopped]);
    stopPage = null;
    return work();
  }

  async function busyWhile(what, total, job) {
    const busy = { what, placed: null, total, startedAt: Date.now() };
    onBusy(busy);
    try {
      return await job(busy);
    } finally {
      onBusy(null);
    }
  }

  // The worker's answer, or null when there is no usable worker.
  async function tryWorker(message, busy) {
    if (!useWorker) return null;
    try {
      return await inWorker(message, busy);
    } catch (e) {
      if (!(e instanceof WorkerFailed)) throw e;
      useWorker = false;
      return null;
    }
  }

  // Layout changes stay off while a result is being taken in.
  let adopting = false;

  // A session action; its result is the live layout's next undo step.
  // New set ids are drawn here, once: every lane of the action adds the same sets.
  function run(what, type, given, total) {
    const args = session.withSetIds(type, given);
    return busyWhile(what, total, async (busy) => {
      const answer = await tryWorker({ type, args }, busy);
      if (!answer) return onPage(async () => session.act(type, await readOnPage(type, withoutPort(args))));
      adopting = true;
      try {
        return await adopt(session, options, answer, args);
      } finally {
        adopting = false;
      }
    });
  }

  // A file of the layout as it is now ("dxf" or "program"): {data, extension, mime};
  // "trial": the CUT machine paths of the device program.
  function generate(what, kind, config, total) {
    return busyWhile(what, total, async (busy) => {
      const answer = await tryWorker({ generate: kind, config }, busy);
      if (answer) return 'value' in answer ? answer.value : answer.file;
      return onPage(() => options.generateOnPage(kind, config));
    });
  }

  function stop() {
    pool.abort(new WorkStopped());
    if (stopPage) stopPage();
  }

  const busy = () => pool.busy() || stopPage !== null || adopting;

  return Object.freeze({ run, generate, stop, busy, dispose: pool.dispose });
}

// The preview's checks of a layout the page changed itself (a move, a new cut
// order), computed in a worker of their own so the change never waits for
// them. check(session) settles with the checks of the session's layout; with
// null when no worker can run here (the page computes them); with undefined
// once a newer request has taken its place. The worker keeps its layout from
// one check to the next, so each request carries only what changed since
// the one before (the page keeps that state as a step to tell it from).
// Layouts go with their geometry as numbers (see changeBytesSince), handed
// to the worker uncopied: a drawing brought in whole is one part whose text
// took the page seconds to write.
export function createChecker(options) {
  let usable = options.useWorker !== false && typeof Worker === 'function';
  let worker = null;
  let waiting = null;
  let nextId = 1;
  let sent = null; // {session, step, id}: the state the worker's layout is in after the newest request

  function forgetSent() {
    if (sent) sent.session.dropStep(sent.step);
    sent = null;
  }

  function answer(value) {
    const w = waiting;
    waiting = null;
    if (w) w.resolve(value);
  }

  function start() {
    worker = engineWorker(WORKER_URL);
    worker.onmessage = (ev) => {
      const m = ev.data || {};
      // A request the worker could not take breaks the chain: the next one is whole.
      if (!m.ok && sent && m.id === sent.id) forgetSent();
      if (fetching && m.id === fetching.id) {
        settleFetch(m.ok ? m.outlines : null);
        return;
      }
      if (!waiting || m.id !== waiting.id) return;
      // Reading the checks of thousands of paths is a task's work: the
      // preview takes them in the next one.
      const checks = m.ok ? JSON.parse(m.checks) : null;
      const id = m.id;
      nextTask().then(() => { if (waiting && waiting.id === id) answer(checks); });
    };
    worker.onerror = (ev) => {
      ev.preventDefault();
      usable = false;
      dispose();
    };
  }

  function dispose() {
    if (worker) worker.terminate();
    worker = null;
    forgetSent();
    answer(null);
    settleFetch(null);
  }

  function check(session) {
    if (!usable) return Promise.resolve(null);
    try {
      if (!worker) start();
    } catch (e) {
      usable = false;
      return Promise.resolve(null);
    }
    answer(undefined);
    const id = nextId++;
    return new Promise((resolve) => {
      waiting = { id, resolve };
      // The change is read and sent a task later, so the move that asked
      // returns first; a newer request or a dispose meanwhile sends nothing.
      const superseded = () => !worker || !waiting || waiting.id !== id;
      nextTask().then(() => {
        if (superseded()) return null;
        return sendState(session, { id, check: true });
      }).catch(() => answer(null));
    });
  }

  // The session's state sent as what changed since the last request, or
  // whole (the first request, or after a break).
  function sendState(session, message) {
    const base = sent && sent.session === session ? sent : null;
    const change = base ? changeOrNull(session, base.step) : null;
    const snapshot = change !== null ? change : session.snapshotBytes();
    send(session, session.keepStep(), Object.assign(message, { since: change !== null ? base.id : null, snapshot }));
  }

  // The outlines of the session's huge parts, made by the worker from the
  // layout it keeps: settles with {items, bytes} (see nesting.hugeOutlines)
  // for the page's layout to take, or null. The worker then holds the
  // layout, so the check after the next change sends only that change.
  let fetching = null;
  function settleFetch(value) {
    const f = fetching;
    fetching = null;
    if (f) f.resolve(value);
  }

  function outlines(session) {
    if (!usable || fetching) return Promise.resolve(null);
    try {
      if (!worker) start();
    } catch (e) {
      usable = false;
      return Promise.resolve(null);
    }
    const id = nextId++;
    return new Promise((resolve) => {
      fetching = { id, resolve };
      nextTask().then(() => {
        if (!worker || !fetching || fetching.id !== id) return;
        sendState(session, { id, outlines: true });
      }).catch(() => settleFetch(null));
    });
  }

  // What changed since a kept step; null once the step is gone (the whole layout goes then).
  function changeOrNull(session, step) {
    try {
      return session.changeBytesSince(step);
    } catch (e) {
      return null;
    }
  }

  // step: the state the message brings the worker's layout to.
  function send(session, step, message) {
    forgetSent();
    sent = { session, step, id: message.id };
    worker.postMessage(message, [message.snapshot.bytes.buffer]);
  }

  return Object.freeze({ check, outlines, dispose });
}
