// The resident memory of one Chromium's processes, from /proc: each
// process's peak since a reset, so a check reads how far a step made any
// one of them grow.
'use strict';
const fs = require('node:fs');

const read = (file) => {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (e) {
    return '';
  }
};
const statusKb = (pid, key) => Number((read(`/proc/${pid}/status`).match(new RegExp('^' + key + ':\\s+(\\d+) kB', 'm')) || [])[1] || 0);

// The browser started with this profile folder, and every process under it.
function browserProcesses(userDataDir) {
  const parentOf = new Map();
  let root = null;
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const cmd = read(`/proc/${name}/cmdline`).split('\0');
    parentOf.set(name, (read(`/proc/${name}/status`).match(/^PPid:\s+(\d+)/m) || [])[1]);
    if (cmd.includes('--user-data-dir=' + userDataDir) && !cmd.some((a) => a.startsWith('--type='))) root = name;
  }
  if (root === null) return [];
  const under = (pid) => {
    for (let p = pid; p && p !== '0'; p = parentOf.get(p)) if (p === root) return true;
    return false;
  };
  return [...parentOf.keys()].filter(under);
}

// Resets each process's peak and notes its size now: {pid: kB}.
function startWatch(userDataDir) {
  const base = {};
  for (const pid of browserProcesses(userDataDir)) {
    try {
      fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
    } catch (e) {
      // a process that ended meanwhile
    }
    base[pid] = statusKb(pid, 'VmRSS');
  }
  return base;
}

// The largest growth of any one process since startWatch, in bytes, and its command's type.
function largestGrowth(userDataDir, base) {
  let most = { bytes: 0, pid: null };
  for (const pid of browserProcesses(userDataDir)) {
    const grew = (statusKb(pid, 'VmHWM') - (base[pid] || 0)) * 1024;
    if (grew > most.bytes) most = { bytes: grew, pid, type: (read(`/proc/${pid}/cmdline`).match(/--type=([a-z-]+)/) || [])[1] || 'browser' };
  }
  return most;
}

module.exports = { startWatch, largestGrowth };
