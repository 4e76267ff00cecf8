// What the native engine answers, and what a component page must therefore
// show: the reference for the page checks in Chromium and in the shell.
'use strict';
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const CLI = path.join(__dirname, '..', 'build', 'bin', 'sheetmetal-cli');

function native(entry, args) {
  const answer = JSON.parse(execFileSync(CLI, ['call', entry, JSON.stringify(args)], { encoding: 'utf8', maxBuffer: 1 << 28 }));
  if (!answer.ok) throw new Error(answer.message);
  return answer.value;
}

// The live line and the key rows as a user reads them, from a run's output.
function expectedValues(out, unit) {
  if (out.err) return { live: out.err[0] + '：' + out.err[1], keys: [] };
  const key = out.key || [];
  const u = (r) => (r.length > 4 && r[4] !== null && r[4] !== undefined ? r[4] : unit);
  const hl = key.filter((r) => r[3]);
  const live = key.length ? (hl.length ? hl : key).slice(0, 2).map((r) => r[0] + ' ' + r[2] + u(r)).join('') : '图纸已更新';
  return { live: live.replace(/<[^>]*>/g, ''), keys: key.map((r) => String(r[2]).replace(/<[^>]*>/g, '') + u(r)) };
}

// v7 solves from the three values entered last; the page seeds 50/40/30.
const sweepVals = (k) => (k === 'v7' ? { v7_A: '50', v7_B: '40', v7_C: '30' } : {});

module.exports = { CLI, native, expectedValues, sweepVals };
