// The processes a run started, read from /proc (Linux only).
'use strict';
const fs = require('node:fs');

const read = (file) => {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null; // gone meanwhile
  }
};

// [name, parent, user + system ticks] from a stat line (the name may hold spaces).
function statOf(text) {
  const close = text.lastIndexOf(')');
  const fields = text.slice(close + 2).split(' ');
  return [text.slice(text.indexOf('(') + 1, close), Number(fields[1]), Number(fields[11]) + Number(fields[12])];
}

// The pids below `root`, at any depth.
function descendants(root) {
  const parent = new Map();
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    const stat = read(`/proc/${pid}/stat`);
    if (stat) parent.set(Number(pid), statOf(stat)[1]);
  }
  const mine = [];
  for (const pid of parent.keys()) {
    let p = pid;
    while (p > 1 && p !== root) p = parent.get(p) ?? 1;
    if (p === root && pid !== root) mine.push(pid);
  }
  return mine;
}

module.exports = { read, statOf, descendants };
