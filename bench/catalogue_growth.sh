#!/bin/sh
# Builds bench_catalogue_growth and runs it in a scratch folder that is removed afterwards:
# start-up to the filled main window and close with 1,500, 15,000 and 150,000 discs (with
# the peak memory a disc, the tree filled again and a folder of a fifteenth of the discs
# expanded) against an empty catalogue's start, and the whole-catalogue search of 200, 2,000
# and 20,000 discs of 1,000 records against zlib inflating the same listings, in the same run.
# Arguments go to the benchmark: [largest start-up discs] [largest search discs] [rounds].
# BUILD names the build folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_catalogue_growth
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tomelog-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$scratch}"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$scratch" "$@"
