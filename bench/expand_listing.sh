#!/bin/sh
# Builds bench_expand_listing and runs it; it times the program against the
# reference tool in the same run and prints both figures, their ratio and the peak memory.
# Usage: sh bench/expand_listing.sh [record count ...]  (default: the four counts at which the
# record index's memory is checked: 100,000, 1,000,000, 2,200,000 and 3,000,000).
# BUILD names the build folder (see build.sh).
set -eu
. "$(dirname "$0")/build.sh"
bench_build bench_expand_listing
[ $# -gt 0 ] || set -- 100000 1000000 2200000 3000000
for n in "$@"; do
    QT_QPA_PLATFORM=offscreen "$bench" "$n" 2>/dev/null
done
