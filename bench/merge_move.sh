#!/bin/sh
# Builds bench_merge_move and runs it in a scratch folder that is removed afterwards: a merge
# of another catalogue of 10,000 discs and a data folder move of its 10,001 files, each against
# `cp -r` of the same files in the same run. Arguments go to the benchmark: [discs] [rounds].
# BUILD names the build folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_merge_move
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tomelog-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$scratch" "$@"
