#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds Larkspur and starts it with the bundled
# example page. Extra arguments are passed to the editor (more files to open).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPUR_BUILD_TESTS=OFF >/dev/null
cmake --build build
exec build/Larkspur/larkspur examples/welcome.html "$@"
