#!/usr/bin/env bash
# Builds bench_expand_listing in build-bench (release) and runs it; it times the program against the
# reference tool in the same run and prints both figures, their ratio and the peak memory.
# Usage: bench/expand_listing.sh [record count ...]  (default: the four counts at which the
# record index's memory is checked: 100,000, 1,000,000, 2,200,000 and 3,000,000).
# TOMELOG_BENCH_BUILD names another build folder (default build-bench-listing).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOMELOG_BENCH_BUILD:-$top/build-bench-listing}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOMELOG_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_expand_listing -j"$(nproc)" >/dev/null
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 1000000 2200000 3000000)
for n in "${counts[@]}"; do
    QT_QPA_PLATFORM=offscreen "$build/bench/bench_expand_listing" "$n" 2>/dev/null
done
