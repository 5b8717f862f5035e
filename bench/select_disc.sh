#!/bin/sh
# Builds bench_select_disc and runs it in a scratch folder that is removed afterwards:
# selecting a disc of 100,000 records in the main window with the details shown, against
# ExpandListing alone of the same listing in the same run. Arguments go to the benchmark:
# [rounds] [picture.png]. BUILD names the build folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_select_disc
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tomelog-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$scratch" "$@"
