#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and proves the tree:
#   0. every C++ file is laid out as .clang-format says;
#   1. clang with warnings as errors, benchmarks included; the staged install is validated
#      (desktop entry, AppStream metadata) and the installed command-line tool runs;
#   2. every fuzz target for 60 s on its seed corpus (clang, address and undefined-behaviour
#      sanitizers);
#   3. GCC with address and undefined-behaviour sanitizers and warnings as errors, and every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

echo "== layout (.clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== clang build (warnings as errors, benchmarks) and the staged install"
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DLARKSPUR_WERROR=ON -DLARKSPUR_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build-clang
stage=$PWD/build-clang/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install build-clang --prefix /usr >/dev/null
desktop-file-validate "$stage"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml
"$stage"/usr/bin/larkspur-cli --version

echo "== fuzzing, 60 s per target"
bash scripts/fuzz.sh 60

echo "== GCC build with sanitizers, and every test"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DLARKSPUR_WERROR=ON -DLARKSPUR_SANITIZE=ON >/dev/null
cmake --build build-test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
