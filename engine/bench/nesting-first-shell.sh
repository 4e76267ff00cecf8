#!/bin/bash
# nesting-first-bench.js in the desktop shell, in a display, session bus and
# keyring of its own.
# Usage (after make build): [NEST_FIRST_HOST=<shell_test_host>] bash engine/bench/nesting-first-shell.sh [sizes…]
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash engine/bench/desktop-session.sh node engine/bench/nesting-first-bench.js --shell "$@"
