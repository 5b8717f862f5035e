#!/usr/bin/env bash
# Builds bench_write_listing in build-bench (release) and runs it; it times the program against the
# reference tool in the same run and prints both figures and their ratio.
# Usage: bench/write_listing.sh [record count]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-bench-listing
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOMELOG_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_write_listing -j"$(nproc)" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/bench_write_listing" "$@" 2>/dev/null
