#!/bin/bash
# The shell's rolled-view benchmark, as shipped and then with compositing,
# each in a display, session bus and keyring of its own.
# Usage (after make build): [ROLL_SHELL_SHIPPED=1] bash engine/bench/roll-shell-bench.sh [cases…]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash engine/bench/desktop-session.sh node engine/bench/roll-shell-bench.js "$@"
# ROLL_SHELL_SHIPPED=1 measures the shell as shipped only.
[ -n "${ROLL_SHELL_SHIPPED:-}" ] || bash engine/bench/desktop-session.sh node engine/bench/roll-shell-bench.js --compositing "$@"
