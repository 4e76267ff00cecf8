// One nesting request split over several workers: the engine searches a
// request in independent lanes, each worker runs every W-th lane of the same
// layout, and the best answer by the engine's own rank becomes the result, so
// the layout is the one a single engine running all lanes would have made.

// Where an action's nest options sit in its args; the actions that nest
// (`optional`: only when the args bring them).
const NESTING_ACTIONS = Object.freeze({
  auto: { key: 'options', optional: false },
  'add-component': { key: 'nestOptions', optional: false },
  'tray-place': { key: 'nestOptions', optional: false },
  batch: { key: 'nestOptions', optional: false },
  'add-dxf': { key: 'nestOptions', optional: true },
});

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The nest options of an action that nests ({} when it nests with the
// defaults), or null when it does not nest.
export function nestOptionsOf(type, args) {
  const where = Object.prototype.hasOwnProperty.call(NESTING_ACTIONS, type) ? NESTING_ACTIONS[type] : null;
  if (!where) return null;
  const options = isObject(args) ? args[where.key] : undefined;
  if (options === undefined || options === null) return where.optional ? null : {};
  return isObject(options) ? options : null;
}

// Worker w runs the lanes k with k mod W = w.
export function lanesOfWorker(count, workers, w) {
  const lanes = [];
  for (let k = w; k < count; k += workers) lanes.push(k);
  return lanes;
}

// The action's args with its nest options limited to the given lanes; the
// other args stay shared, not copied.
export function argsWithLanes(type, args, lanes) {
  const key = NESTING_ACTIONS[type].key;
  const options = Object.assign({}, nestOptionsOf(type, args), { lanes });
  return Object.assign({}, args, { [key]: options });
}

// Negative when nest a ({lane, rank}) is the better layout: the smaller rank
// read left to right, ties to the lower lane, as the engine decides.
export function compareNests(a, b) {
  const n = Math.min(a.rank.length, b.rank.length);
  for (let i = 0; i < n; i++) {
    if (a.rank[i] !== b.rank[i]) return a.rank[i] < b.rank[i] ? -1 : 1;
  }
  if (a.rank.length !== b.rank.length) return a.rank.length - b.rank.length;
  return a.lane - b.lane;
}

const isNest = (nest) => isObject(nest) && Number.isInteger(nest.lane) && Array.isArray(nest.rank)
  && nest.rank.every((x) => typeof x === 'number' && Number.isFinite(x));

// The index of the winning answer among the workers' answers ({nest} each),
// or -1 when one of them does not say how its layout ranks.
export function winnerOf(answers) {
  if (answers.length === 0 || !answers.every((a) => isNest(a.nest))) return -1;
  let best = 0;
  for (let i = 1; i < answers.length; i++) {
    if (compareNests(answers[i].nest, answers[best].nest) < 0) best = i;
  }
  return best;
}

// The progress the page shows of lanes running side by side: the slowest
// worker's (one that has not reported yet counts as nothing placed).
export function combinedProgress(reports) {
  const heard = reports.filter(Boolean);
  if (heard.length === 0) return null;
  const slowest = heard.length < reports.length ? 0 : Math.min(...heard.map((p) => p.placed));
  return { placed: slowest, total: Math.max(...heard.map((p) => p.total)) };
}
