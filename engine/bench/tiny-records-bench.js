#!/usr/bin/env node
// Reading DXF files of repeated tiny records at 1, 10 and 50 MB with the
// command-line reader: time per MB (linear when the ratio to the 1 MB rate
// stays near 1) and peak memory against the bound of 8 × file + 64 MB.
// Prints the figures; never fails on a slow result.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { CLI } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'engine-loader.js'));

const MB = 1 << 20;
const HEAD = '0\nSECTION\n2\nENTITIES\n';
const TAIL = '0\nENDSEC\n0\nEOF\n';
const KINDS = {
  'bare TEXT (refused)': '0\nTEXT\n',
  'ordinary LINE (read)': '0\nLINE\n5\n2A\n100\nAcDbEntity\n8\nCUT\n100\nAcDbLine\n10\n12.5\n20\n7.25\n30\n0.0\n11\n100.125\n21\n-3.5\n31\n0.0\n',
};

function run(file) {
  const t = process.hrtime.bigint();
  const r = spawnSync('/usr/bin/time', ['-v', CLI, 'read-dxf', file], { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  return { ms, peak: 1024 * Number(/Maximum resident set size \(kbytes\): (\d+)/.exec(r.stderr)[1]), status: r.status };
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dxf-tiny-bench-'));
try {
  for (const [kind, record] of Object.entries(KINDS)) {
    console.log(kind);
    let base = null;
    for (const mb of [1, 10, 50]) {
      const file = path.join(dir, 'f.dxf');
      fs.writeFileSync(file, HEAD + record.repeat(Math.floor(mb * MB / record.length)) + TAIL);
      const size = fs.statSync(file).size;
      const best = [run(file), run(file), run(file)].sort((a, b) => a.ms - b.ms)[0];
      const msPerMb = best.ms / (size / MB);
      base = base || msPerMb;
      const bound = 8 * size + 64 * MB;
      console.log(`  ${String(mb).padStart(3)} MB  exit ${best.status}  ${msPerMb.toFixed(1).padStart(7)} ms/MB  `
        + `${(msPerMb / base).toFixed(2)} of the 1 MB rate   peak ${(best.peak / MB).toFixed(0).padStart(4)} MB  `
        + `${(best.peak / bound).toFixed(2)} of the bound`);
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
