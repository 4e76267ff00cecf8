// The workers long actions run in, each with its own engine, kept once
// started so the next action compiles nothing, and the one job in flight:
// a request posted to some of them, settling with one answer each.
import { engineWorker } from '../platform/engine-module.js';
import { combinedProgress } from './nesting-lanes.js';
import { lessPort, portOf } from './nesting-work-ports.js';

// The worker itself failed (not loadable here, or its engine aborted): the page does the work.
export class WorkerFailed extends Error {}

export const WORKER_URL = new URL('./nesting-worker.js', import.meta.url);

// Lanes are equal shares of one search: a lane's worker still silent, once
// another answered, for LATE_LANE_FACTOR times as long as that one took (at
// least lateLaneMs) will not answer; the job settles without it.
const LATE_LANE_FACTOR = 4;

// o: {lateLaneMs, snapshot() → the layout as numbers ({bytes}), onBusy(busy)}.
export function createWorkerPool(o) {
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
      o.onBusy(job.busy);
      return;
    }
    job.answers[slot] = m;
    if (!job.answers.includes(undefined)) {
      endJob();
      job.resolve(job.answers);
    } else if (job.late === undefined) {
      const ms = Math.max(o.lateLaneMs, LATE_LANE_FACTOR * (Date.now() - job.startedAt));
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

  // The indexes of up to n workers; those that cannot start leave the others to share the work.
  function started(n) {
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

  // The request posted to the workers of the given indexes, the first taking
  // the layout's buffer and the draft port, the others copies; argsOf(w)
  // gives the w-th one's args. Settles with their answers, one each, in
  // order (undefined from a lane that never answered).
  function posted(slots, request, busy, argsOf) {
    const id = nextId++;
    const snapshot = o.snapshot();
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

  // The job in flight ends with `error`; false when there was none.
  function abort(error) {
    if (!current) return false;
    const job = current;
    stopWorkers();
    job.reject(error);
    return true;
  }

  return Object.freeze({ started, posted, abort, busy: () => current !== null, dispose: stopWorkers });
}
