#!/bin/bash
# desktop-start-bench.js in a display, session bus and keyring of its own.
# Usage (after make build): bash engine/bench/desktop-start-bench.sh [--runs=N] [--no-screen] [--base=HOST]
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash engine/bench/desktop-session.sh node engine/bench/desktop-start-bench.js "$@"
