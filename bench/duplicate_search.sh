#!/bin/sh
# Builds bench_duplicate_search and runs it: the duplicates search of a whole catalogue of
# 200 discs of 10,000 records each on every core against the one-thread search for "*.*",
# in the same run. Arguments go to the benchmark: [discs] [records per disc] [rounds]; 2000
# gives the size of a large archive. BUILD names the build folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_duplicate_search
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$@" 2>/dev/null
