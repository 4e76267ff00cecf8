#!/bin/bash
# nesting-first-bench.js in the desktop shell, with the display, session bus
# and unlocked keyring in a private home (removed on exit) that it needs.
# Usage (after make build): [NEST_FIRST_HOST=<shell_test_host>] bash engine/bench/nesting-first-shell.sh [sizes…]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${NEST_FIRST_INSIDE:-}" ]; then
  exec env NEST_FIRST_INSIDE=1 xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- bash "$0" "$@"
fi
source src/tests/private-keyring.sh
node engine/bench/nesting-first-bench.js --shell "$@"
