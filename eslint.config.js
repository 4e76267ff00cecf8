// The lint of every script we write: undefined and unused names, and import
// circles among the page's modules. Each group gets the globals it really runs with.
'use strict';
const js = require('@eslint/js');
const globals = require('globals');
const importPlugin = require('eslint-plugin-import');

const base = {
  ...js.configs.recommended.rules,
  'no-undef': 'error',
  'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none', ignoreRestSiblings: true }],
};
const node = { ...globals.node };
// A promise is truthy: waitForFunction would take an async predicate's first
// answer as met at once, and the check would wait for nothing.
const pageChecks = {
  ...base,
  'no-restricted-syntax': ['error', {
    selector: "CallExpression[callee.property.name='waitForFunction'] > :function[async=true].arguments:first-child",
    message: 'waitForFunction takes a synchronous predicate: a promise counts as true at once',
  }],
};
// Node scripts whose functions page.evaluate also runs in the page, where the
// page's modules are reached only through the one test object __modules.
const nodeAndPage = { ...globals.node, ...globals.browser, __modules: 'readonly' };

// What the shell's driver-prelude.js gives every driver it is joined with.
const DRIVER_PRELUDE = { WAIT_MS: 'readonly', post: 'readonly', pause: 'readonly', $: 'readonly', until: 'readonly', openComponent: 'readonly' };
const PAGE_FOLDERS = '^\\.?/(account|calculator|documents|figures|lists|manufacturing|platform|workspace|engine)/';
const DRIVERS = ['e2e/shell/*-driver.js', 'engine/bench/*-driver.js'];

// Classic worker scripts: not modules, the worker's globals.
const WORKERS = ['app/workspace/nesting-worker.js', 'app/figures/rolled-paint-worker.js', 'app/platform/record-writer-worker.js'];

const group = (files, sourceType, globalNames, rules = base, more = {}) => ({
  files, ...more, languageOptions: { sourceType, ecmaVersion: 2022, globals: globalNames }, rules,
});

module.exports = [
  // Generated (the engine's build), and the lint's own failing fixtures.
  { ignores: ['app/engine/**', 'build/**', 'node_modules/**', 'app/tests/fixtures/lint/**'] },
  // A page function longer than a screenful or two hides state its parts share.
  group(['app/**/*.js'], 'module', { ...globals.browser }, { ...base, 'import/no-cycle': ['error', { ignoreExternal: true }],
    'max-lines-per-function': ['error', { max: 150, skipBlankLines: true, skipComments: true }] },
    { ignores: ['app/tests/**', '!app/tests/fixtures/lint/**', ...WORKERS], plugins: { import: importPlugin } }),
  group(WORKERS, 'script', { ...globals.worker }),
  // Node tests of page modules: jsdom puts the page's globals on node's.
  group(['app/tests/**/*.js'], 'commonjs', { ...globals.node, ...globals.browser }, base, { ignores: ['app/tests/fixtures/lint/**'] }),
  group(['service-standin/**/*.js', 'config/*.js', 'eslint.config.js'], 'commonjs', node),
  group(['engine/bench/*.js'], 'commonjs', nodeAndPage, pageChecks, { ignores: [...DRIVERS, 'engine/bench/frame-recorder.js'] }),
  // A plain script the benchmarks put into the page.
  group(['engine/bench/frame-recorder.js'], 'script', { ...globals.browser }),
  group(['e2e/**/*.js'], 'commonjs', nodeAndPage, pageChecks, { ignores: [...DRIVERS, 'e2e/shell/page/**', 'e2e/pages/**'] }),
  // The shell's drivers run in the page, joined after driver-prelude.js into one function.
  group(DRIVERS, 'script', { ...globals.browser, ...DRIVER_PRELUDE, __modules: 'readonly' }, { ...base, 'no-unused-vars': 'off' }),
  group(['e2e/shell/driver-prelude.js'], 'script', { ...globals.browser, WAIT_MS: 'readonly', __modules: 'readonly' }, { ...base, 'no-unused-vars': 'off' }),
  // The tests' own pages and the scripts they load.
  group(['e2e/shell/page/**/*.js', 'e2e/pages/**/*.js'], 'module', { ...globals.browser }),
  // A node script that requires a moved or missing file fails only when it
  // runs, and a bench may not run for weeks. Page code inside page.evaluate
  // imports the page's own folders relative to the page, not to the script.
  {
    files: ['app/tests/**/*.js', 'service-standin/**/*.js', 'config/*.js', 'engine/bench/*.js', 'e2e/**/*.js'],
    ignores: ['app/tests/fixtures/lint/**', ...DRIVERS, 'e2e/shell/page/**', 'e2e/pages/**', 'engine/bench/frame-recorder.js'],
    plugins: { import: importPlugin },
    rules: { 'import/no-unresolved': ['error', { commonjs: true, ignore: [PAGE_FOLDERS] }] },
  },
];
