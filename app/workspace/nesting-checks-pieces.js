// A worker's checks of a layout of many paths go to the page as JSON texts of
// a few thousand paths each: one text of them all (an opened project's
// 200,000 lines) was a parse of half a second or more on the page thread.

const PATHS_PER_PIECE = 5000;

// checks: the worker's checks object, or null. A JSON text when it is small,
// else {pieces: [the checks less paths and lengths, then [paths, lengths] a piece]}.
export function checksSent(checks) {
  if (!checks || !Array.isArray(checks.paths) || checks.paths.length <= PATHS_PER_PIECE) return JSON.stringify(checks);
  const lengths = Array.isArray(checks.lengths) ? checks.lengths : [];
  const pieces = [JSON.stringify(Object.assign({}, checks, { paths: [], lengths: [] }))];
  for (let at = 0; at < checks.paths.length; at += PATHS_PER_PIECE) {
    pieces.push(JSON.stringify([checks.paths.slice(at, at + PATHS_PER_PIECE), lengths.slice(at, at + PATHS_PER_PIECE)]));
  }
  return { pieces };
}

// The checks as the worker made them, one piece a task (between() awaited
// before each); null for anything else.
export async function checksRead(sent, between) {
  if (typeof sent === 'string') return JSON.parse(sent);
  if (!sent || !Array.isArray(sent.pieces) || sent.pieces.length === 0) return null;
  const checks = JSON.parse(sent.pieces[0]);
  for (const piece of sent.pieces.slice(1)) {
    await between();
    const [paths, lengths] = JSON.parse(piece);
    for (const p of paths) checks.paths.push(p);
    for (const l of lengths) checks.lengths.push(l);
  }
  return checks;
}
