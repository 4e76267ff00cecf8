// The project's lint, run as make test-lint runs it, refuses a page module
// that uses a name it does not import (the fixture, which the main run skips).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const ROOT = path.join(__dirname, '..', '..');
const ESLINT = path.join(ROOT, 'node_modules', 'eslint', 'bin', 'eslint.js');
const FIXTURE = path.join('app', 'tests', 'fixtures', 'lint', 'uses-unimported.js');
const lint = (...args) => spawnSync(process.execPath, [ESLINT, '--format', 'json', ...args], { cwd: ROOT, encoding: 'utf8' });

test('a page module using a name it does not import fails the lint; the main run skips the fixture', () => {
  const run = lint('--no-ignore', FIXTURE);
  assert.equal(run.status, 1, run.stderr);
  const undef = JSON.parse(run.stdout)[0].messages.filter((m) => m.ruleId === 'no-undef');
  assert.deepEqual(undef.map((m) => m.message), ["'toast' is not defined."]);
  const skipped = lint(FIXTURE);
  assert.equal(JSON.parse(skipped.stdout)[0].messages[0].message.includes('ignored'), true);
});
