'use strict';
// Runs executed natively and through WebAssembly; each may check exact texts.
const assert = require('node:assert/strict');

function keyValue(out, name) {
  const row = out.key.find((r) => r[0] === name);
  assert.ok(row, `key row ${name}`);
  return row[2];
}

const RUNS = [];

module.exports = { RUNS, keyValue };
