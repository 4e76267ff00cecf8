// The session's actions: the engine runs each all-or-nothing on the live
// layout and answers the new flags and, when something changed, the undo
// step. Works on what it is handed: the engine, the layout and the session's
// own flags, history and autosave.

const MAX_SETS_PER_ADD = 50;
const MAX_BATCH_COPIES = 100;

export const quiet = (fn) => (...args) => {
  try {
    fn(...args);
  } catch (_) {
    // A reporting callback must never fail the action that reported.
  }
};

// Random set ids, one per added set or per copy of a single-piece set, drawn
// once per request: the lanes of one request run in several workers add the
// same sets. Ids the args bring already stay.
const newIds = (count, limit) => {
  const n = Number.isInteger(count) && count >= 1 && count <= limit ? count : 0;
  return Array.from({ length: n }, () => String(globalThis.crypto.randomUUID()));
};

export function withSetIds(type, args) {
  const a = args || {};
  if (Array.isArray(a.instanceIds)) return a;
  if (type === 'add-component') return Object.assign({}, a, { instanceIds: newIds(a.quantity, MAX_SETS_PER_ADD) });
  if (type === 'batch') return Object.assign({}, a, { instanceIds: newIds(a.options && a.options.count, MAX_BATCH_COPIES) });
  return a;
}

function engineArgs(type, args, model) {
  const a = args || {};
  if (type === 'add-component' && !model) throw new Error('构件数据模型未加载');
  if (type === 'add-component' || type === 'batch') return withSetIds(type, a);
  if (type === 'import-project') {
    const source = a.layout;
    return { layout: source && typeof source.handle === 'number' ? { handle: source.handle } : null };
  }
  return a;
}

// deps: engine, layout, model, flags() and takeFlags(f) (the session's
// flags), pushHistory(step), rememberLayout(), withDxfDrawing(bytes, use).
export function createActions(deps) {
  const { engine, layout } = deps;
  const changed = () => { if (typeof layout.changed === 'function') layout.changed(); };

  // An "import-project" may bring the project file's bytes: the layout read from them lives for the action.
  function withProject(bytes, use) {
    const { handle } = engine.callBytes('nesting.deserializeBytes', {}, bytes);
    try {
      return use({ handle });
    } finally {
      engine.call('nesting.free', { handle });
    }
  }

  function run(type, args, report) {
    try {
      const request = { layout: layout.handle, flags: deps.flags(), type, args: engineArgs(type, args, deps.model) };
      return typeof report === 'function'
        ? engine.callWithProgress('session.act', request, quiet(report))
        : engine.callExact('session.act', request);
    } finally {
      changed();
    }
  }

  // The action's answer and, when it nested, which lane won and its rank
  // ({lane, rank}, else null): lanes run in several workers are judged by it.
  // report(progress), when given, hears how far a long action ("auto") has
  // come. An "add-dxf" may bring the file's bytes: the engine reads them and
  // the action names the drawing it holds.
  function actRanked(type, args, report) {
    if (type === 'add-dxf' && args && args.bytes !== undefined) {
      const rest = Object.assign({}, args);
      delete rest.bytes;
      return deps.withDxfDrawing(args.bytes, (drawing) => actRanked(type, Object.assign(rest, { drawing: drawing.handle }), report));
    }
    if (type === 'import-project' && args && args.bytes !== undefined) return withProject(args.bytes, (opened) => actRanked(type, { layout: opened }, report));
    const out = run(type, args, report);
    deps.takeFlags(out.flags);
    if (out.step !== null) {
      deps.pushHistory(out.step);
      deps.rememberLayout();
    }
    return { answer: out.answer, nest: out.nest || null };
  }

  // How many lanes the engine would search nest options in on this layout;
  // 1 when it cannot say (an engine without lanes).
  function laneCount(options) {
    try {
      const { count } = engine.call('nesting.autoNestLanes', { handle: layout.handle, options });
      return Number.isInteger(count) && count >= 1 ? count : 1;
    } catch (e) {
      return 1;
    }
  }

  return { act: (type, args, report) => actRanked(type, args, report).answer, actRanked, laneCount };
}
