// The page's one door into the WebAssembly engine: JSON in, JSON out, and an
// answer {ok:false} becomes a thrown Error carrying the engine's own sentence.

function createEngine(factory, options) {
  let instance = null;
  const ready = (typeof factory === 'function'
    ? Promise.resolve(factory(options || {}))
    : Promise.reject(new Error('计算引擎未能加载'))
  ).then((m) => { instance = m; });
  // The page shows a failed load itself, in a script that runs later.
  ready.catch(() => {});

  function call(entry, args, replacer) {
    if (!instance) throw new Error('计算引擎尚未就绪');
    const answer = JSON.parse(instance.call(String(entry), JSON.stringify(args === undefined ? {} : args, replacer)));
    if (!answer.ok) throw new Error(answer.message);
    return answer.value;
  }

  // Like call, but NaN and the infinities arrive tagged instead of as null,
  // so an entry that reads null as "use the default" can refuse them.
  function callExact(entry, args) {
    return call(entry, args, (key, value) =>
      (typeof value === 'number' && !Number.isFinite(value) ? { $number: String(value) } : value));
  }

  return Object.freeze({ ready, call, callExact });
}

// The page's engine, over the loader that engine/engine.js (a classic script)
// leaves on the page.
const Engine = createEngine(globalThis.SheetmetalEngine, {
  locateFile: (file) => 'engine/' + file,
});

export { createEngine, Engine };
