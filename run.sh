#!/usr/bin/env bash
# Installs what is missing, builds a Release player into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vspl_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
if [ "${1:-}" = "--build-only" ]; then exit 0; fi
exec build/src/vspl "$@"
