#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and builds the Debian package of Larkspur
# (Release, in build-package). Install it with: sudo apt install ./build-package/larkspur_*.deb
# Extra arguments go to CMake, e.g. -DLARKSPUR_UPDATE_FEED_URL=https://example.net/version.json
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARKSPUR_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build build-package
(cd build-package && cpack -G DEB)
ls build-package/larkspur_*.deb
