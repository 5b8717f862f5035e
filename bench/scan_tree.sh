#!/bin/sh
# Builds bench_scan_tree and runs it over a fresh tree of 100,000 files in 2,000 folders
# in a scratch folder that is removed afterwards: the scan with the progress window open and
# without it, each against find in the same run. Arguments go to the benchmark:
# [files] [folders] [rounds]. BUILD names the build folder (default: build).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build}
cmake --build "$build" --target bench_scan_tree -j4 >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tomelog-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_scan_tree" "$scratch" "$@"
