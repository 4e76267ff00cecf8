'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const P = (x, y) => ({ x, y });

// LinuxCNC's interpreter, as an outside reader of the absolute programs.
const RS274 = '/usr/bin/rs274';

// QtPlasmaC's and Hypertherm's feed comes from the controller (HAL, cut
// chart), and G84 is a tapping cycle to LinuxCNC: a plain feed stands in.
function forLinuxCnc(text) {
  return text.replace(/\r\n/g, '\n').replace('F#<_hal[plasmac.cut-feed-rate]>', 'F1000')
    .split('\n').map((l) => (l === 'G84' ? 'F1000' : l)).join('\n')
    .replace(/M3 \$0 S1/g, 'M3 S1').replace(/M5 \$0/g, 'M5');
}

function rs274(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rs274-'));
  fs.writeFileSync(path.join(dir, 'p.ngc'), forLinuxCnc(text));
  const run = () => spawnSync(RS274, ['-g', 'p.ngc', 'out.txt'], { cwd: dir, encoding: 'utf8' });
  let r = run();
  // The interpreter itself was seen dying by a signal now and then under load;
  // that says nothing about the program, so it gets one more try.
  if (r.status === null) r = run();
  const out = fs.existsSync(path.join(dir, 'out.txt')) ? fs.readFileSync(path.join(dir, 'out.txt'), 'utf8') : '';
  fs.rmSync(dir, { recursive: true, force: true });
  return { status: r.status, out, stderr: r.stderr };
}

function feedEnds(out) {
  const ends = [];
  for (const m of out.matchAll(/(STRAIGHT_FEED|ARC_FEED)\(([^)]*)\)/g)) {
    const n = m[2].split(',').map(Number);
    ends.push(P(n[0], n[1]));  // both start with the end point's x and y
  }
  return ends;
}

module.exports = { RS274, rs274, feedEnds, forLinuxCnc };
