#!/usr/bin/env bash
# Builds larkspur-bench in Release (build-bench) and runs it. Without arguments each benchmark
# runs three times and the summary takes the fastest; arguments go to the benchmark instead, e.g.
#   scripts/bench.sh --benchmark_filter='format|tokenize' --benchmark_repetitions=5
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARKSPUR_BUILD_BENCHMARKS=ON \
    -DLARKSPUR_BUILD_TESTS=OFF -DLARKSPUR_WERROR=ON >/dev/null
cmake --build build-bench --target larkspur-bench
[[ $# -eq 0 ]] && set -- --benchmark_repetitions=3
exec build-bench/bench/larkspur-bench "$@"
