#!/bin/sh
# Builds bench_thumbnail_jpeg and runs it on a photograph of tests/data, made into a
# 12-megapixel one in the benchmark. Usage: sh bench/thumbnail_jpeg.sh [rounds]. BUILD names
# the build folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_thumbnail_jpeg
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$bench" "$bench_top/tests/data/jpeg/jpeg-decoder/reftest/progressive3.jpg" "$@"
