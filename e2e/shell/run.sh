#!/bin/bash
# The shell tests: run inside xvfb-run and dbus-run-session (make test-shell).
# A private home with an unlocked keyring, then the node checks that drive the
# shell's test host.
set -euo pipefail
cd "$(dirname "$0")/../.."
source src/tests/private-keyring.sh
node --test --test-concurrency=1 e2e/shell/shell-host.check.js e2e/shell/documents.check.js e2e/shell/lists.check.js \
  e2e/shell/figures.check.js e2e/shell/focus.check.js e2e/shell/account.check.js e2e/shell/reopen.check.js \
  e2e/shell/nesting.check.js e2e/shell/views.check.js
