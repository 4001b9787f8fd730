#!/usr/bin/env bash
# Installs what is missing, builds a Release player into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vspl_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
if [ "${1:-}" = "--build-only" ]; then exit 0; fi
# The first run lists the sample folder: a player without a saved folder shows the folder it
# was started in.
cd samples
exec ../build/bin/vspl "$@"
