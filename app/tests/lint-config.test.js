// The project's lint, run as make test-lint runs it, refuses a page module
// that uses a name it does not import (the fixture, which the main run skips).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { ESLint } = require('eslint');

const ROOT = path.join(__dirname, '..', '..');
const FIXTURE = path.join(__dirname, 'fixtures', 'lint', 'uses-unimported.js');

test('a page module using a name it does not import fails the lint; the main run skips the fixture', async () => {
  const eslint = new ESLint({ cwd: ROOT, ignore: false });
  const [result] = await eslint.lintFiles([FIXTURE]);
  const undef = result.messages.filter((m) => m.ruleId === 'no-undef');
  assert.deepEqual(undef.map((m) => m.message), ["'toast' is not defined."]);
  assert.equal(await new ESLint({ cwd: ROOT }).isPathIgnored(FIXTURE), true);
});
