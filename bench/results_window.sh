#!/bin/sh
# Builds bench_results_window and runs it: a "*.*" search of 100 discs of 10,000 records each
# with the results window filled against the search writing its report alone, in the same
# run; the sorting of its 1,000,000 rows by each column both ways; the bytes a row takes.
# Arguments go to the benchmark: [discs] [records per disc] [rounds]. BUILD names the build
# folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_results_window
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$@" 2>/dev/null
