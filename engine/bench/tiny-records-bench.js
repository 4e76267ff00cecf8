#!/usr/bin/env node
// Reading files of repeated tiny records at 1, 10 and 50 MB: DXF with the
// command-line reader, project files natively (check-layout) and in
// WebAssembly (the page's nesting.deserialize and layout check). Prints time
// per MB (linear when the ratio to the 1 MB rate stays near 1) and peak
// memory as a ratio to the bound of 8 × file + 64 MB. Never fails on a slow
// result.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { CLI } = require(path.join(__dirname, '..', '..', 'app', 'tests', 'helpers', 'engine-loader.js'));

const MB = 1 << 20;
const WASM_READ = path.join(__dirname, '..', 'tests', 'outside', 'project_memory.js');

const DXF_HEAD = '0\nSECTION\n2\nENTITIES\n';
const DXF_TAIL = '0\nENDSEC\n0\nEOF\n';
const PROJECT_HEAD = '{"format":"zederaveda-nesting","version":2,"unit":"mm","stock":{"width":1500,"height":3000},';
// Each kind: head, the record repeated (or numbered), tail.
const DXF_KINDS = {
  'DXF bare TEXT (refused)': [DXF_HEAD, '0\nTEXT\n', DXF_TAIL],
  'DXF ordinary LINE (read)': [DXF_HEAD,
    '0\nLINE\n5\n2A\n100\nAcDbEntity\n8\nCUT\n100\nAcDbLine\n10\n12.5\n20\n7.25\n30\n0.0\n11\n100.125\n21\n-3.5\n31\n0.0\n',
    DXF_TAIL],
};
const PROJECT_KINDS = {
  'project empty parts': [PROJECT_HEAD + '"parts":[', '{},', '{}]}'],
  'project polyline points': [
    PROJECT_HEAD + '"parts":[{"id":"p","entities":[{"type":"POLYLINE","layer":"CUT","points":[',
    '{"x":0,"y":0},', '{"x":0,"y":0}]}]}]}'],
  'project numbers in an unknown member': [PROJECT_HEAD + '"parts":[],"note":[', '0,', '0]}'],
  'project keys of one wide object': [PROJECT_HEAD + '"parts":[],"note":{', (i) => `"k${i}":0,`, '"k":0}}'],
  'project indented points (as the program writes)': [
    PROJECT_HEAD + '"machine":null,"commonEdge":false,"gap":0,"parts":[],"note":[\n',
    '        {\n          "x": 1234.5678901234,\n          "y": -567.89012345678\n        },\n',
    '        {}\n]}'],
};

function timed(args) {
  const t = process.hrtime.bigint();
  const r = spawnSync('/usr/bin/time', ['-v', ...args], { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  const peak = 1024 * Number(/Maximum resident set size \(kbytes\): (\d+)/.exec(r.stderr)[1]);
  return { ms, peak, status: r.status === 0 ? 'answered' : 'refused' };
}

function wasmRead(file) {
  const r = spawnSync('node', [WASM_READ, file], { encoding: 'utf8', maxBuffer: 16 * MB });
  const seen = JSON.parse(r.stdout);
  return { ms: seen.ms, peak: seen.grown, status: seen.ok ? 'answered' : 'refused' };
}

// Records to fill `bytes`: one text repeated, or a function's numbered texts.
function records(record, bytes) {
  if (typeof record === 'string') return record.repeat(Math.floor(bytes / record.length));
  const out = [];
  for (let i = 0, used = 0; used + record(i).length <= bytes; used += record(i).length, i++) out.push(record(i));
  return out.join('');
}

// Best of three runs of each size, printed against the 1 MB rate and the bound.
function table(title, [head, record, tail], read, dir, ext) {
  console.log(title);
  let base = null;
  for (const mb of [1, 10, 50]) {
    const file = path.join(dir, 'f' + ext);
    fs.writeFileSync(file, head + records(record, mb * MB - head.length - tail.length) + tail);
    const size = fs.statSync(file).size;
    const best = [read(file), read(file), read(file)].sort((a, b) => a.ms - b.ms)[0];
    const msPerMb = best.ms / (size / MB);
    base = base || msPerMb;
    const bound = 8 * size + 64 * MB;
    console.log(`  ${String(mb).padStart(3)} MB  ${String(best.status).padEnd(8)}  ${msPerMb.toFixed(1).padStart(7)} ms/MB  `
      + `${(msPerMb / base).toFixed(2)} of the 1 MB rate   peak ${(best.peak / MB).toFixed(0).padStart(4)} MB  `
      + `${(best.peak / bound).toFixed(2)} of the bound`);
  }
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tiny-records-bench-'));
try {
  for (const [kind, parts] of Object.entries(DXF_KINDS))
    table(kind + ', native', parts, (f) => timed([CLI, 'read-dxf', f]), dir, '.dxf');
  for (const [kind, parts] of Object.entries(PROJECT_KINDS)) {
    table(kind + ', native', parts, (f) => timed([CLI, 'check-layout', f]), dir, '.json');
    table(kind + ', WebAssembly', parts, wasmRead, dir, '.json');
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
