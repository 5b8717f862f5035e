#!/bin/sh
# Builds bench_search_parallel and runs it: a whole-catalogue search of 200 discs of 10,000
# records each with every core against the same search on one thread, in the same run, with
# the core count. Arguments go to the benchmark: [discs] [records per disc] [rounds]; 2000
# gives the size of a large archive. BUILD names the build folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_search_parallel
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$@" 2>/dev/null
