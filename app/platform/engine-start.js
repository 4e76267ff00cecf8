// Starts compiling the engine's WebAssembly while the page's own modules are
// still loading (an async module script runs as soon as this one has loaded);
// the page's engine takes this same compile when it starts.
import { compiledEngine } from './engine-module.js';

// A failed compile is shown by the page's engine, which waits on this one.
compiledEngine().catch(() => {});
