#!/bin/sh
# Builds bench_thumbnail_jpeg and runs it on a camera frame of the shared test data, made
# into a 12-megapixel photograph in the benchmark. Arguments: [rounds]. BUILD names the
# build folder (see build.sh).
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_thumbnail_jpeg
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$bench" "$bench_top/../shared/testdata/jpeg/jpeg-decoder/reftest/mjpeg.jpg" "$@"
