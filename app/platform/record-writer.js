// The page's side of the record writer worker: a record of several megabytes
// is joined, stored and read back there, and only the large texts the worker
// does not hold yet are sent. `write` answers a promise of true (stored and
// read back equal), false (nothing stored: the page writes it itself) or a
// rejection (the database refused, or the read-back differed).
const workerUrl = () => new URL('./record-writer-worker.js', import.meta.url);
// A worker that has not answered by then is given up and the page writes the
// record itself (the same bytes, so a late write of the worker does no harm):
// a host whose workers cannot reach the database never leaves a draft unsaved.
const ANSWER_MS = 30000;

function createRecordWriter(win, db) {
  let worker = null;
  let broken = typeof win.Worker !== 'function';
  let sent = new Set();
  let nextId = 1;
  const waiting = new Map();

  function stop() {
    broken = true;
    if (worker) worker.terminate();
    worker = null;
    for (const settle of waiting.values()) settle({ ok: false, unwritten: true });
    waiting.clear();
  }

  function start() {
    if (worker || broken) return worker;
    try {
      worker = new win.Worker(workerUrl());
    } catch (_) {
      broken = true;
      return null;
    }
    worker.onmessage = (ev) => {
      const settle = waiting.get(ev.data.id);
      waiting.delete(ev.data.id);
      if (settle) settle(ev.data);
    };
    worker.onerror = stop;
    return worker;
  }

  // runs: texts and numbers; textOf(n): the large text a number names, or its UTF-8 bytes.
  function write(record, runs, textOf) {
    if (!start()) return Promise.resolve(false);
    const texts = {};
    const numbers = new Set();
    for (const r of runs) {
      if (typeof r !== 'number') continue;
      numbers.add(r);
      if (!sent.has(r)) texts[r] = textOf(r);
    }
    const id = nextId++;
    const answer = new Promise((resolve) => {
      const timer = win.setTimeout(stop, ANSWER_MS);
      waiting.set(id, (a) => { win.clearTimeout(timer); resolve(a); });
    });
    worker.postMessage({ id, db, record, runs, texts });
    sent = numbers;
    return answer.then((a) => {
      if (a.ok) return true;
      sent = new Set();
      if (a.unwritten) return false;
      throw a.mismatch ? Object.assign(new Error('mismatch'), { mismatch: true }) : new Error(a.message || 'IndexedDB write failed');
    });
  }

  return Object.freeze({ write, stop });
}

export { createRecordWriter };
