// The page's one door into the WebAssembly engine: JSON in, JSON out, and an
// answer {ok:false} becomes a thrown Error carrying the engine's own sentence.
// An engine that dies inside WebAssembly (abort, trap, memory exhausted) is
// dropped and a fresh one started; the page's own state is never touched.

import { compiledEngine } from './engine-module.js';

const DIED = '计算引擎出错，这一步没有完成；引擎已重新启动，请再试一次';
const RESTARTING = '计算引擎正在重新启动，请稍候再试';

// With options.compiled (a function giving a promise of the compiled
// WebAssembly.Module) each start instantiates that module instead of the
// loader fetching and compiling its own; a failure there fails the start,
// which the loader itself would wait on for ever.
function loadedModule(factory, options) {
  const { compiled, ...loaderOptions } = options;
  if (typeof compiled !== 'function') return factory(loaderOptions);
  return new Promise((resolve, reject) => {
    loaderOptions.instantiateWasm = (imports, receive) => {
      compiled()
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
        .catch(reject);
      return {};
    };
    factory(loaderOptions).then(resolve, reject);
  });
}

function createEngine(factory, options) {
  let instance = null;
  let current = null; // the latest start, settled or not

  function start() {
    instance = null;
    const starting = (typeof factory === 'function'
      // The factory builds its module on the object it is given: each
      // start gets its own.
      ? Promise.resolve().then(() => loadedModule(factory, Object.assign({}, options)))
      : Promise.reject(new Error('计算引擎未能加载'))
    ).then((m) => {
      if (current === starting) instance = m;
    });
    // The page shows a failed first load itself, in a script that runs
    // later; a failed restart is tried again on the next call.
    starting.catch(() => {
      if (current === starting) current = null;
    });
    current = starting;
    return starting;
  }

  let restarts = 0;
  // The first load starts when someone first waits for it, not when this module is imported.
  let first = null;
  function firstStart() {
    if (!first) first = start();
    return first;
  }

  function ready() {
    if (instance) return;
    if (restarts === 0) throw new Error('计算引擎尚未就绪');
    if (current === null) start();
    throw new Error(RESTARTING);
  }

  function answerOf(send) {
    let text;
    try {
      text = send(instance);
    } catch (e) {
      // Whatever WebAssembly threw, this instance's memory can no longer be
      // trusted: the next call goes to a new one. The user reads the
      // sentence; what was thrown stays on it for whoever looks into why.
      restarts += 1;
      start();
      throw new Error(DIED, { cause: e });
    }
    return valueOf(text);
  }

  function valueOf(text) {
    const answer = JSON.parse(text);
    if (!answer.ok) throw new Error(answer.message);
    return answer.value;
  }

  const exactNumbers = (key, value) =>
    (typeof value === 'number' && !Number.isFinite(value) ? { $number: String(value) } : value);

  // The answer's bytes are decoded at once, then let go in the engine.
  const decoder = new TextDecoder();
  function viewedAnswer(m, entry, request) {
    const text = decoder.decode(m.callView(entry, request));
    m.dropAnswer();
    return text;
  }

  function call(entry, args, replacer) {
    ready();
    const request = JSON.stringify(args === undefined ? {} : args, replacer);
    return answerOf((m) => viewedAnswer(m, String(entry), request));
  }

  // Like callExact, for entries that report how far they have come:
  // report(progress) gets each report parsed and may not stop the call.
  // Nothing it throws reaches the engine, which must never see an exception.
  function callWithProgress(entry, args, report) {
    ready();
    const request = JSON.stringify(args === undefined ? {} : args, exactNumbers);
    const relay = (text) => {
      try {
        report(JSON.parse(text));
      } catch (_) {
        // A failing report only loses that report.
      }
      return true;
    };
    return answerOf((m) => m.callWithProgress(String(entry), request, relay));
  }

  // For entries that take a file's bytes (a Uint8Array): the bytes are
  // copied once into the engine's memory, never turned into text.
  function callBytes(entry, args, bytes) {
    ready();
    const request = JSON.stringify(args === undefined ? {} : args);
    return answerOf((m) => {
      const at = m.bytesRoom(bytes.length);
      // The memory may grow while making room: its view is read after.
      if (at) m.HEAPU8.set(bytes, at);
      return m.callWithBytes(String(entry), request, bytes.length);
    });
  }

  // For an entry whose value is a long text (a snapshot, a draft record): the
  // text comes as it is, not escaped into an answer and parsed back out.
  function callText(entry, args) {
    ready();
    const request = JSON.stringify(args === undefined ? {} : args);
    let text = null;
    const value = answerOf((m) => {
      const raw = m.callText(String(entry), request);
      if (raw[0] !== '=') return raw;
      text = raw.slice(1);
      return '{"ok":true,"value":null}';
    });
    return text === null ? value : text;
  }

  // Like call, but NaN and the infinities arrive tagged instead of as null,
  // so an entry that reads null as "use the default" can refuse them.
  function callExact(entry, args) {
    return call(entry, args, exactNumbers);
  }

  // Like call, for entries that answer numbers or a long text beside their
  // JSON (the rolled view, a figure's markup): {value, numbers, text}, both
  // copied out of the engine's memory.
  function callNumbers(entry, args) {
    const value = call(entry, args);
    const bytes = instance.text();
    return { value, numbers: instance.numbers().slice(), text: bytes.length ? decoder.decode(bytes) : '' };
  }

  // Like callNumbers without the copy: use(value, numbers) reads the numbers
  // in the engine's own memory and must be done with them before it returns
  // (the next call overwrites them). A frame drawn this way allocates nothing
  // the size of its picture.
  function useNumbers(entry, args, use) {
    const value = call(entry, args);
    return use(value, instance.numbers());
  }

  // Like useNumbers for an entry that leaves a long text beside its answer:
  // use(value, bytes) reads the text's UTF-8 bytes in the engine's own memory.
  function useText(entry, args, use) {
    const value = call(entry, args);
    return use(value, instance.text());
  }

  return Object.freeze({
    get ready() { return firstStart(); },
    // Settles when the engine now starting (or running) can take calls.
    whenReady: () => (first ? current || start() : firstStart()),
    call,
    callExact,
    callWithProgress,
    callBytes,
    // The engine's memory in bytes (it only grows): for checks that nothing leaks.
    memoryBytes: () => (instance ? instance.HEAPU8.length : 0),
    callText,
    callNumbers,
    useNumbers,
    useText,
  });
}

// The page's engine, over the loader that engine/engine.js (a classic script)
// leaves on the page or the worker, and the one compiled module shared by the
// page and its workers (engine-module.js). Its files are found from this
// module's own place, so a worker in another folder loads the same ones.
const Engine = createEngine(globalThis.SheetmetalEngine, {
  locateFile: (file) => new URL('../engine/' + file, import.meta.url).href,
  compiled: compiledEngine,
});

export { createEngine, Engine };
