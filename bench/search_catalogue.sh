#!/bin/sh
# Builds bench_search_catalogue (release) and runs it: a whole-catalogue search of 100 discs of
# 10,000 records each against zcat of the same names piped into grep -c, and beside them the
# floor of the stored format (zlib inflating the same listings, nothing else), in the same run.
# Arguments go to the benchmark: [discs] [records per disc] [rounds]. TOMELOG_BENCH_BUILD names
# another build folder (default build-bench-search).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOMELOG_BENCH_BUILD:-$top/build-bench-search}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOMELOG_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_search_catalogue -j"$(nproc)" >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_search_catalogue" "$@" 2>/dev/null
