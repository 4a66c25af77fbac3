#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine, builds Larkspur and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPUR_BUILD_TESTS=OFF >/dev/null
cmake --build build
# Until the editor window exists, show the engine at work: format the bundled example page.
exec build/tools/cli/larkspur-cli format examples/welcome.html "$@"
