#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless.
# Extra arguments go to cmake's configure step (for example -DVSPL_SANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vspl_install_deps
builddir=${VSPL_BUILD_DIR:-build-test}
cmake -S . -B "$builddir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$builddir" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
cd "$builddir"
ctest --output-on-failure -j"$(nproc)" --timeout 300
