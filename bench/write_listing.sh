#!/bin/sh
# Builds bench_write_listing and runs it; it times the program against the reference tool in
# the same run and prints both figures and their ratio.
# Usage: sh bench/write_listing.sh [record count]. BUILD names the build folder (see build.sh).
set -eu
. "$(dirname "$0")/build.sh"
bench_build bench_write_listing
QT_QPA_PLATFORM=offscreen "$bench" "$@" 2>/dev/null
