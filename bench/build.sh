# Sourced by the benchmark scripts: bench_build <target> builds one benchmark and sets
# $bench to its path. BUILD names the build folder; by default build-bench, which is
# configured here once as a Release build without tests, since figures come from Release.
bench_build() {
    bench_top=$(cd "$(dirname "$0")/.." && pwd)
    build=${BUILD:-$bench_top/build-bench}
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$bench_top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOMELOG_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" --target "$1" -j"$(nproc)" >/dev/null
    bench="$build/bench/$1"
}
