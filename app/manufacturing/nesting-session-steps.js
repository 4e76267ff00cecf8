// The session's undo steps: the engine keeps the state before a change as a
// numbered step, and a worker or a page change brings snapshot texts or
// change bytes instead. `engine` is the engine client the session runs on.

export const MAX_UNDO_STEPS = 50;

// A change whose new geometry comes as numbers (see changeBytesOf).
export const isChangeBytes = (step) => step !== null && typeof step === 'object' && Number.isInteger(step.head)
  && ArrayBuffer.isView(step.bytes);

// A snapshot text goes as bytes: a worker's change may bring megabytes of
// new geometry, which as a JSON string would be escaped here and read twice.
export function restoreStep(engine, handle, step) {
  if (typeof step === 'number') return engine.callExact('session.restore', { layout: handle, step });
  if (isChangeBytes(step)) return engine.callBytes('session.restoreChange', { layout: handle, head: step.head }, step.bytes);
  if (ArrayBuffer.isView(step)) return engine.callBytes('session.restoreText', { layout: handle }, step);
  if (typeof step !== 'string') return engine.callExact('session.restore', { layout: handle, snapshot: step });
  return engine.callBytes('session.restoreText', { layout: handle }, new TextEncoder().encode(step));
}

// {head, bytes}: the change text's head (its length in bytes) and then its
// geometry as float64 numbers, in one buffer a worker hands on uncopied.
// Reading megabytes of number text took the page's engine seconds.
export function changeBytesOf(engine, handle, flags, step) {
  return engine.useNumbers('session.changeNumbers', { layout: handle, flags, step }, (head, numbers) => {
    const text = new TextEncoder().encode(head);
    const bytes = new Uint8Array(text.length + numbers.byteLength);
    bytes.set(text);
    bytes.set(new Uint8Array(numbers.buffer, numbers.byteOffset, numbers.byteLength), text.length);
    return { head: text.length, bytes };
  });
}

// The engine lets a numbered step go only when told.
export function dropSteps(engine, steps) {
  const numbered = steps.filter((s) => typeof s === 'number');
  if (numbered.length) engine.call('session.dropSteps', { steps: numbered });
}

// state.history holds the newest MAX_UNDO_STEPS steps; older ones are let go.
export function pushHistory(engine, state, step) {
  state.history.push(step);
  if (state.history.length > MAX_UNDO_STEPS) {
    dropSteps(engine, state.history.splice(0, state.history.length - MAX_UNDO_STEPS));
  }
}

// A change of more than PACED_BYTES is handed to the engine CHUNK_BYTES a
// call and then read a piece at a time: an opened project's geometry taken
// in one call kept the page from answering for seconds. A piece reads as
// many numbers as the last one's pace fits in PIECE_MS.
export const PACED_BYTES = 1 << 20;
const CHUNK_BYTES = 4 << 20;
const FIRST_PIECE_NUMBERS = 50000;
const PIECE_MS = 20;

function nextPieceSize(numbers, read, ms) {
  const perNumber = Math.max(ms, 0.1) / Math.max(read, 1);
  return Math.max(1000, Math.min(numbers * 4, Math.floor(PIECE_MS / perNumber)));
}

// The flags the change brings back, as restoreStep answers them; between()
// is awaited before each call. The layout changes only in the last call,
// so until then it is the one the page had; a call that fails changes nothing.
export async function restoreChangeInPieces(engine, handle, step, between) {
  const { bytes } = step;
  const first = Math.max(step.head, CHUNK_BYTES);
  await between();
  let left = engine.callBytes('session.stageChange', { layout: handle, head: step.head, size: bytes.length }, bytes.subarray(0, first)).left;
  let restored = false;
  try {
    for (let at = first; at < bytes.length; at += CHUNK_BYTES) {
      await between();
      left = engine.callBytes('session.stageMore', { layout: handle }, bytes.subarray(at, at + CHUNK_BYTES)).left;
    }
    let numbers = FIRST_PIECE_NUMBERS;
    while (left > 0) {
      await between();
      const t0 = performance.now();
      const before = left;
      left = engine.call('session.readStaged', { layout: handle, numbers }).left;
      numbers = nextPieceSize(numbers, before - left, performance.now() - t0);
    }
    await between();
    restored = true;
    return engine.callExact('session.restoreStaged', { layout: handle });
  } finally {
    if (!restored) engine.call('session.dropStaged', { layout: handle });
  }
}
