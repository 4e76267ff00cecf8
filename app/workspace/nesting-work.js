// Runs long session actions in the nesting worker and takes the result back as
// one undo step; a nesting runs its lanes in several such workers and takes
// the best. Without a worker the action runs on the page once the busy line
// has painted. A stop ends the workers; the layout stays as it was.

import { engineWorker } from '../platform/engine-module.js';
import { noteOffered } from '../platform/record-writer.js';
import { argsWithLanes, combinedProgress, lanesOfWorker, nestOptionsOf, winnerOf } from './nesting-lanes.js';

export class WorkStopped extends Error {
  constructor() { super('已停止'); this.name = 'WorkStopped'; }
}

// The worker itself failed (not loadable here, or its engine aborted): the page does the work.
class WorkerFailed extends Error {}

const WORKER_URL = new URL('./nesting-worker.js', import.meta.url);

// An action's args may bring a port to the record writer (`draftPort`): it
// goes to the worker moved, and an action run here leaves it out.
const portOf = (args) => (args && typeof MessagePort === 'function' && args.draftPort instanceof MessagePort ? args.draftPort : null);

// The args without the port, which stays open (another worker takes it).
function lessPort(args) {
  if (!args || args.draftPort === undefined) return args;
  const rest = Object.assign({}, args);
  delete rest.draftPort;
  return rest;
}

function withoutPort(args) {
  const port = portOf(args);
  if (port) port.close();
  return lessPort(args);
}

// A project file the worker would have read is read here when no worker runs.
async function readOnPage(type, args) {
  if (type !== 'import-project' || !args || typeof Blob !== 'function' || !(args.file instanceof Blob)) return args;
  return { bytes: new Uint8Array(await args.file.arrayBuffer()) };
}

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

// A task of its own, so the page paints and answers between two pieces of work.
const nextTask = () => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    resolve();
  };
  channel.port2.postMessage(null);
});

// The whole layout with its geometry as numbers, made in one engine call
// and moved to the worker uncopied: writing a drawing of megabytes as text
// took the page one long task however it was sliced.
const layoutNumbers = (session) => session.snapshotBytes();

// The most workers a nesting shares: one per core, at most eight.
const MOST_WORKERS = 8;
// A drawing added larger than this is read in one worker, not in each: eight
// engines holding a drawing of a hundred megabytes would not fit.
const MOST_SHARED_DRAWING_BYTES = 8 * 1024 * 1024;
// Lanes are equal shares of one search: a lane's worker still silent, once
// another answered, for LATE_LANE_FACTOR times as long as that one took (at
// least LATE_LANE_MS) will not answer; the action runs whole in one that did.
const LATE_LANE_FACTOR = 4;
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
  const lateLaneMs = Number.isFinite(options.lateLaneMs) ? options.lateLaneMs : LATE_LANE_MS;
  const workers = [];
  // {id, busy, resolve, reject, slots, answers, reports, startedAt, late}: slots are the
  // indexes of the workers it runs in, answers and reports one per slot.
  let current = null;
  let nextId = 1;

  function startWorker(i) {
    if (workers[i]) return workers[i];
    const w = engineWorker(WORKER_URL);
    w.onmessage = (ev) => heard(i, ev.data || {});
    w.onerror = (ev) => {
      ev.preventDefault();
      failed(i, ev.message || '');
    };
    // An answer that cannot be read here is lost: the worker cannot answer that request again.
    w.onmessageerror = () => failed(i, 'message');
    workers[i] = w;
    return w;
  }

  function failed(i, what) {
    const job = current && current.slots.includes(i) ? current : null;
    if (!job) {
      dropWorker(i);
      return;
    }
    stopWorkers();
    job.reject(new WorkerFailed(what));
  }

  function dropWorker(i) {
    if (workers[i]) workers[i].terminate();
    workers[i] = null;
  }

  function stopWorkers() {
    for (let i = 0; i < workers.length; i++) dropWorker(i);
    endJob();
  }

  function endJob() {
    if (current) clearTimeout(current.late);
    current = null;
  }

  function heard(i, m) {
    const job = current;
    const slot = job && m.id === job.id ? job.slots.indexOf(i) : -1;
    if (slot < 0) return;
    if (m.progress) {
      job.reports[slot] = m.progress;
      const p = combinedProgress(job.reports);
      // Each pass starts placing again from none: the line keeps the most placed so far.
      job.busy.placed = Math.max(Number.isFinite(job.busy.placed) ? job.busy.placed : 0, p.placed);
      job.busy.total = p.total;
      onBusy(job.busy);
      return;
    }
    job.answers[slot] = m;
    if (!job.answers.includes(undefined)) {
      endJob();
      job.resolve(job.answers);
    } else if (job.late === undefined) {
      const ms = Math.max(lateLaneMs, LATE_LANE_FACTOR * (Date.now() - job.startedAt));
      job.late = setTimeout(() => giveUpLate(job), ms);
    }
  }

  // The lanes still silent are ended; the job settles with no answer from them.
  function giveUpLate(job) {
    if (current !== job) return;
    job.slots.forEach((i, slot) => { if (job.answers[slot] === undefined) dropWorker(i); });
    endJob();
    job.resolve(job.answers);
  }

  // The worker's answer, or null when no worker starts here. A nesting
  // whose lanes split over several workers and that a worker refuses, or
  // whose answers do not say how they rank, or one of whose lanes never
  // answers, runs once more whole in the first worker that answered: its
  // refusal, if any, is then the action's own.
  async function inWorker(message, busy) {
    const lanes = laneCountOf(message);
    const started = startedWorkers(lanes > 1 ? Math.min(lanes, mostWorkers) : 1);
    if (started.length === 0) return null;
    if (started.length === 1) return posted(started, message, busy).then(answerOf);
    const laneArgs = (w) => argsWithLanes(message.type, message.args, lanesOfWorker(lanes, started.length, w));
    const answers = await posted(started, message, busy, laneArgs);
    const best = answers.every((a) => a && a.ok) ? winnerOf(answers) : -1;
    if (best >= 0) return withPortsWork(answers[best], answers[0]);
    const answered = started[answers.findIndex(Boolean)];
    const whole = await posted([answered], Object.assign({}, message, { args: lessPort(message.args) }), busy);
    return answers[0] && answers[0].ok ? withPortsWork(answerOf(whole), answers[0]) : answerOf(whole);
  }

  // The indexes of up to n workers; those that cannot start leave the others to share the work.
  function startedWorkers(n) {
    const list = [];
    try {
      while (list.length < n) {
        startWorker(list.length);
        list.push(list.length);
      }
    } catch (e) {
      // fewer workers
    }
    return list;
  }

  // How many lanes the engine would search the request's nesting in (1: not
  // a nesting, or one that brings a large drawing: every worker would read it).
  function laneCountOf(message) {
    const nest = message.type ? nestOptionsOf(message.type, message.args) : null;
    return nest && drawingBytes(message.args) <= MOST_SHARED_DRAWING_BYTES ? session.laneCount(nest) : 1;
  }

  // The request posted to the workers of the given indexes, the first taking
  // the layout's buffer and the draft port, the others copies; argsOf(w)
  // gives the w-th one's args. Settles with their answers, one each, in
  // order (undefined from a lane that never answered).
  function posted(slots, request, busy, argsOf) {
    const id = nextId++;
    const snapshot = layoutNumbers(session);
    const list = slots.map((i) => workers[i]);
    return new Promise((resolve, reject) => {
      current = { id, resolve, reject, busy, slots, answers: slots.map(() => undefined), reports: slots.map(() => null),
        startedAt: Date.now(), late: undefined };
      for (let w = list.length - 1; w >= 0; w--) {
        const args = argsOf ? argsOf(w) : request.args;
        const message = Object.assign({}, request, { id, snapshot, args: w === 0 ? args : lessPort(args) });
        const port = w === 0 ? portOf(args) : null;
        const moved = w === 0 ? [snapshot.bytes.buffer] : [];
        list[w].postMessage(message, port ? moved.concat([port]) : moved);
      }
    });
  }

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

  // The worker's result becomes the live layout: one undo step, one autosave,
  // and the preview's checks as the worker computed them. Each piece has a
  // task of its own: the layout, its draft's write, reading the checks,
  // taking them in (the view reads the new layout); the work ends once the
  // draft is stored, so a reload right after finds it.
  async function adopt(result, args) {
    if (!result.changed) return result.answer;
    const before = session.keepStep();
    session.restore(result.snapshot);
    if (result.previews && options.takePreviews) options.takePreviews(result.previews);
    session.pushHistory(before);
    if (result.draftTexts) takeDraftTexts(result, args);
    await nextTask();
    const saving = session.rememberLayout();
    await nextTask();
    const checks = typeof result.checks === 'string' ? JSON.parse(result.checks) : null;
    await nextTask();
    if (checks && options.onChecks) options.onChecks(checks);
    await readied();
    await nextTask();
    await saving;
    return result.answer;
  }

  // The steps that ready the next render, a task each. The change is already
  // the live layout: a step that fails leaves its piece to the render.
  async function readied() {
    try {
      for (const step of options.prepare ? options.prepare() : []) {
        await nextTask();
        step();
      }
    } catch (_) {
      // the render computes what the step could not, and says why
    }
  }

  // Texts the worker offered the record writer itself are named to it, not sent.
  function takeDraftTexts(result, args) {
    if (result.draftTextsOffered === true) noteOffered(result.draftTexts, args && args.draftPort);
    session.takeDraftTexts(result.draftTexts);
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

  // A session action; its result is the live layout's next undo step.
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

  // New set ids are drawn here, once: every lane of the action adds the same sets.
  function run(what, type, given, total) {
    const args = session.withSetIds(type, given);
    return busyWhile(what, total, async (busy) => {
      const answer = await tryWorker({ type, args }, busy);
      if (!answer) return onPage(async () => session.act(type, await readOnPage(type, withoutPort(args))));
      adopting = true;
      try {
        return await adopt(answer, args);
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
    if (current) {
      const job = current;
      stopWorkers();
      job.reject(new WorkStopped());
    }
    if (stopPage) stopPage();
  }

  const busy = () => current !== null || stopPage !== null || adopting;

  return Object.freeze({ run, generate, stop, busy, dispose: stopWorkers });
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
