#!/bin/sh
# Builds bench_thumbnail_jpeg and runs it on a camera frame of the shared test data, made
# into a 12-megapixel photograph in the benchmark. Arguments: [rounds]. BUILD names the
# build folder (default: build).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build}
cmake --build "$build" --target bench_thumbnail_jpeg -j4 >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$build/bench/bench_thumbnail_jpeg" "$here/../shared/testdata/jpeg/jpeg-decoder/reftest/mjpeg.jpg" "$@"
