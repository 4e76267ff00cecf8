// CPU time of this process's descendants, by process and thread name, read
// from /proc while they run (a thread's last reading counts; the kernel keeps
// no times for a thread once its process has gone). Linux only.
'use strict';
const fs = require('node:fs');
const { read, statOf, descendants } = require('../../e2e/shell/process-tree.js');

const TICK_S = 0.01; // USER_HZ is 100 on Linux
const EVERY_MS = 200;

// The kernel keeps a thread's name to 15 characters, and WebKit keeps the
// end of a long one: its WebAssembly compiling threads show as "t Helper Thread".
const KNOWN = new Map([['t Helper Thread', 'Wasm Worklist Helper Thread'], ['ollector Thread', 'Heap Collector Thread']]);

// Thread names with their numbers dropped, so a pool counts as one line.
const groupOf = (process, thread) => `${process} / ${KNOWN.get(thread) || thread.replace(/[-:]?\d+$/, '#')}`;

// Sums ticks by group.
function byGroup(last) {
  const by = new Map();
  for (const [group, ticks] of last.values()) by.set(group, (by.get(group) || 0) + ticks);
  return by;
}

// With `everyMs`, also the CPU by group in each span of that many ms (from the
// polls' readings, so to the poll's grain): `timeline()` answers
// [{at: wall-clock ms at the span's start, groups: [[group, seconds]…] largest first}].
function threadTimes(everyMs = 0) {
  const last = new Map(); // "pid/tid" -> [group, ticks]
  const spans = [];
  const began = Date.now();
  let before = new Map();
  const poll = () => {
    for (const pid of descendants(process.pid)) {
      const proc = read(`/proc/${pid}/stat`);
      if (!proc) continue;
      const processName = statOf(proc)[0];
      let tids = [];
      try {
        tids = fs.readdirSync(`/proc/${pid}/task`);
      } catch {
        continue;
      }
      for (const tid of tids) {
        const stat = read(`/proc/${pid}/task/${tid}/stat`);
        if (!stat) continue;
        const [name, , ticks] = statOf(stat);
        last.set(`${pid}/${tid}`, [groupOf(processName, name), ticks]);
      }
    }
    if (everyMs) spanOf(Date.now());
  };
  // The ticks since the last poll go to the span the poll falls in.
  const spanOf = (now) => {
    const by = byGroup(last);
    const i = Math.floor((now - began) / everyMs);
    while (spans.length <= i) spans.push(new Map());
    for (const [group, ticks] of by) {
      const more = ticks - (before.get(group) || 0);
      if (more > 0) spans[i].set(group, (spans[i].get(group) || 0) + more);
    }
    before = by;
  };
  const timer = setInterval(poll, everyMs ? Math.min(EVERY_MS, everyMs / 2) : EVERY_MS);
  return {
    stop() {
      clearInterval(timer);
      return [...byGroup(last)].map(([group, ticks]) => ({ group, seconds: ticks * TICK_S }))
        .sort((a, b) => b.seconds - a.seconds);
    },
    timeline: () => spans.map((span, i) => ({
      at: began + i * everyMs,
      groups: [...span].map(([group, ticks]) => [group, ticks * TICK_S]).sort((a, b) => b[1] - a[1]),
    })),
  };
}

module.exports = { threadTimes };
