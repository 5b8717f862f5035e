#!/bin/sh
# Builds bench_search_catalogue and runs it: a whole-catalogue search of 100 discs of 10,000
# records each against zcat of the same names piped into grep -c, and beside them the floor
# of the stored format (zlib inflating the same listings, nothing else), in the same run.
# Arguments go to the benchmark: [discs] [records per disc] [rounds]. BUILD names the build
# folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_search_catalogue
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$@" 2>/dev/null
