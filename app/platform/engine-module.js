// The engine's WebAssembly compiled once per page: the page's engine and the
// engine of every worker it starts are instances of one compiled module,
// handed to each worker, instead of each fetching and compiling megabytes of
// its own (eight workers compiling side by side held a nesting up for a
// minute where the process had fewer cores than the browser reports).

// Found from this module's own place when asked for, so a worker in another folder fetches the same file.
const wasmUrl = () => new URL('../engine/engine.wasm', import.meta.url);

let compiled = null;

async function compileBytes() {
  const response = await fetch(wasmUrl(), { credentials: 'same-origin' });
  if (!response.ok) throw new Error('engine.wasm: ' + response.status);
  return WebAssembly.compile(await response.arrayBuffer());
}

// Compiled while it downloads where the browser can; from its bytes where
// the file's type does not allow that.
function compileHere() {
  if (typeof WebAssembly.compileStreaming !== 'function') return compileBytes();
  return WebAssembly.compileStreaming(fetch(wasmUrl(), { credentials: 'same-origin' })).catch(compileBytes);
}

// The compiled engine (a WebAssembly.Module), compiled here the first time it is asked for.
export function compiledEngine() {
  if (!compiled) compiled = compileHere();
  return compiled;
}

// A worker's engine: the module `given` settles with (the page's), or one
// compiled here when it settles with anything else.
export function takeCompiledEngine(given) {
  compiled = Promise.resolve(given).then((module) => (module instanceof WebAssembly.Module ? module : compileHere()));
}

// The page's compiled engine posted to a worker it started, as {engineModule}
// (null when its compile failed, or the module cannot be posted), once it is
// compiled: the worker's engine waits for it. A page whose engine was made
// without it (as under node) has none to offer, and the worker compiles its own.
export function offerCompiledEngine(worker) {
  if (!compiled) return;
  const post = (module) => {
    try {
      worker.postMessage({ engineModule: module });
    } catch (e) {
      worker.postMessage({ engineModule: null });
    }
  };
  compiled.then(post, () => post(null));
}

// A worker of the script at url that runs the engine, handed the page's compile.
export function engineWorker(url) {
  const worker = new Worker(url);
  offerCompiledEngine(worker);
  return worker;
}
