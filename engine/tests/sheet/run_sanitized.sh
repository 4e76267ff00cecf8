#!/bin/sh
# Builds the cutting-path and writer tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (dense layouts, 1,000 parts 1e-9 mm apart) and runs them.
set -e
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
OUT=${1:-$ROOT/build/sanitized}
mkdir -p "$OUT"
S=$ROOT/engine/src/sheet
g++ -std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -ffp-contract=off \
  -DFMT_HEADER_ONLY -I"$ROOT/engine/include" -I"$ROOT/engine/src" -I"$ROOT/engine/tests/sheet" \
  "$S/geometry_core.cpp" "$S/inside_contours.cpp" "$S/number_text.cpp" "$S/cutting_paths.cpp" \
  "$S/path_stitching.cpp" "$S/endpoint_join.cpp" "$S/path_order.cpp" "$S/sheet_geometry.cpp" \
  "$S/svg_writer.cpp" "$S/dxf_writer.cpp" \
  "$ROOT/engine/tests/sheet/cutting_paths_test.cpp" "$ROOT/engine/tests/sheet/sheet_writers_test.cpp" \
  -lgtest -lgtest_main -pthread -o "$OUT/sheet_paths_sanitized"
"$OUT/sheet_paths_sanitized"
