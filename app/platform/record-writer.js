// The page's side of the record writer worker: a record of several megabytes
// is joined, stored and read back there, and only the large texts the worker
// does not hold yet are sent; texts another worker offered it directly are
// named, not sent. `write` answers a promise of true (stored and
// read back equal), false (nothing stored: the page writes it itself) or a
// rejection (the database refused, or the read-back differed).
const workerUrl = () => new URL('./record-writer-worker.js', import.meta.url);
// A worker that has not answered by then is given up and the page writes the
// record itself (the same bytes, so a late write of the worker does no harm):
// a host whose workers cannot reach the database never leaves a draft unsaved.
// A large record earns more time: joining, storing and reading back a draft of
// a hundred megabytes takes a loaded machine more than a minute, and a writer
// given up then left the page to do the same work on its own thread.
const ANSWER_MS = 30000;
const ANSWER_MS_PER_MB = 1000;

const sizeOf = (text) => (ArrayBuffer.isView(text) ? text.byteLength : String(text).length);

// A port handed to another worker (the nesting worker) through which it
// offers the writer large texts directly: its writer and the offer's key.
const portOwners = new WeakMap();

// The bytes a worker answered the page are the same it offered through
// `port`: the writer is then told their key and place, not sent them.
export function noteOffered(bytes, port) {
  const owner = port && portOwners.get(port);
  if (owner && ArrayBuffer.isView(bytes)) owner.offered(bytes);
}

function createRecordWriter(win, db) {
  let worker = null;
  let broken = typeof win.Worker !== 'function';
  let sent = new Set();
  let nextId = 1;
  const waiting = new Map();
  // Buffers the worker was offered by another worker, by their offer's key.
  let offeredKeys = new WeakMap();
  let nextKey = 1;

  function stop() {
    broken = true;
    offeredKeys = new WeakMap();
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

  // A port for another worker to offer large texts through (one offer), or
  // null when no writer worker runs here.
  function textPort() {
    if (!start() || typeof win.MessageChannel !== 'function') return null;
    const channel = new win.MessageChannel();
    const key = nextKey++;
    worker.postMessage({ connect: channel.port2, key }, [channel.port2]);
    portOwners.set(channel.port1, { key, offered: (bytes) => offeredKeys.set(bytes.buffer, key) });
    return channel.port1;
  }

  const usedKeys = new Set();
  const usedOffer = (key) => usedKeys.add(key);

  // A text the worker was offered goes as its key and place in the offered
  // bytes, until a stored record has used that offer.
  function sendable(text) {
    const key = ArrayBuffer.isView(text) ? offeredKeys.get(text.buffer) : undefined;
    return key === undefined || usedKeys.has(key) ? text : { offered: key, from: text.byteOffset, size: text.byteLength };
  }

  // runs: texts and numbers; textOf(n): the large text a number names, or its UTF-8 bytes.
  function write(record, runs, textOf) {
    if (!start()) return Promise.resolve(false);
    const texts = {};
    const numbers = new Set();
    let size = 0;
    for (const r of runs) {
      if (typeof r !== 'number') {
        size += r.length;
        continue;
      }
      const text = textOf(r);
      size += sizeOf(text);
      numbers.add(r);
      if (!sent.has(r)) texts[r] = sendable(text);
    }
    const id = nextId++;
    const wait = ANSWER_MS + Math.ceil(size / 1e6) * ANSWER_MS_PER_MB;
    const answer = new Promise((resolve) => {
      const timer = win.setTimeout(stop, wait);
      waiting.set(id, (a) => { win.clearTimeout(timer); resolve(a); });
    });
    worker.postMessage({ id, db, record, runs, texts });
    sent = numbers;
    return answer.then((a) => {
      if (a.ok) {
        // the worker holds those texts now, and drops the offers they came in
        for (const t of Object.values(texts)) if (t && t.offered !== undefined) usedOffer(t.offered);
        return true;
      }
      sent = new Set();
      if (a.unwritten) return false;
      throw a.mismatch ? Object.assign(new Error('mismatch'), { mismatch: true }) : new Error(a.message || 'IndexedDB write failed');
    });
  }

  return Object.freeze({ write, stop, textPort });
}

export { createRecordWriter };
