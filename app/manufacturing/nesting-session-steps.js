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
