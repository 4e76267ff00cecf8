#!/bin/bash
# Runs a command with what the desktop shell needs around it: a display, a
# session bus and an unlocked keyring in a private home (removed on exit),
# as the shell tests have it. The shell benches run their node script so.
# Usage (from anywhere): bash engine/bench/desktop-session.sh node engine/bench/<file>.js [args…]
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${DESKTOP_SESSION_INSIDE:-}" ]; then
  exec env DESKTOP_SESSION_INSIDE=1 xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- bash "$0" "$@"
fi
source src/tests/private-keyring.sh
"$@"
