#!/bin/bash
# desktop-start-bench.js with what the shell needs around it: a display, a
# session bus and an unlocked keyring in a private home (removed on exit).
# Usage (after make build): bash engine/bench/desktop-start-bench.sh [--runs=N] [--no-screen]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${DESKTOP_START_INSIDE:-}" ]; then
  exec env DESKTOP_START_INSIDE=1 xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- bash "$0" "$@"
fi
source src/tests/private-keyring.sh
node engine/bench/desktop-start-bench.js "$@"
