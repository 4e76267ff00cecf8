#!/bin/bash
# The shell's rolled-view benchmark with what the shell needs around it: a
# display, a session bus and an unlocked keyring in a private home (removed
# on exit), as the shell tests have it.
# Usage (after make build): [ROLL_SHELL_SHIPPED=1] bash engine/bench/roll-shell-bench.sh [cases…]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${ROLL_SHELL_INSIDE:-}" ]; then
  exec env ROLL_SHELL_INSIDE=1 xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- bash "$0" "$@"
fi
source src/tests/private-keyring.sh
node engine/bench/roll-shell-bench.js "$@"
# ROLL_SHELL_SHIPPED=1 measures the shell as shipped only.
[ -n "${ROLL_SHELL_SHIPPED:-}" ] || node engine/bench/roll-shell-bench.js --compositing "$@"
