#!/bin/sh
# Builds bench_register_tree and runs it over a fresh tree of 100,000 files in 2,000 folders
# in a scratch folder that is removed afterwards: the reading of the tree into a listing file
# as registration does it, against find piped into gzip -6 in the same run. Arguments go to
# the benchmark: [files] [folders] [rounds]. BUILD names the build folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_register_tree
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tomelog-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$scratch" "$@"
