// The peak resident memory of this process's descendants (a browser and its
// renderers, GPU and utility processes) above where it stood at the start,
// polled from /proc. Linux only. Summed resident sizes count shared pages in
// each process, so the level is rough; its growth is what a bench prints.
'use strict';
const { read, descendants } = require('../../e2e/shell/process-tree.js');

const PAGE_BYTES = 4096;
const EVERY_MS = 25;

function residentBytes() {
  let sum = 0;
  for (const pid of descendants(process.pid)) {
    const statm = read(`/proc/${pid}/statm`);
    if (statm) sum += Number(statm.split(' ')[1]) * PAGE_BYTES;
  }
  return sum;
}

// Starts polling; stop() answers {start, peak, grown} in bytes.
function peakResident() {
  const start = residentBytes();
  let peak = start;
  const timer = setInterval(() => { peak = Math.max(peak, residentBytes()); }, EVERY_MS);
  return {
    stop() {
      clearInterval(timer);
      peak = Math.max(peak, residentBytes());
      return { start, peak, grown: peak - start };
    },
  };
}

module.exports = { peakResident };
