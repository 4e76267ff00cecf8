// Milliseconds per call of fn, repeated until at least minMs have passed.
'use strict';

function msPer(fn, minMs = 300) {
  let reps = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < minMs) {
    fn(reps);
    reps++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e6;
  }
  return elapsed / reps;
}

module.exports = { msPer };
