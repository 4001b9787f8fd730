#!/usr/bin/env bash
# Installs what is missing, builds a Release player into build/ and starts it
# (--build-only: only builds; --deb: builds the Debian package).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vspl_install_deps
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
if [ "${1:-}" = "--build-only" ]; then exit 0; fi
# --deb: the Debian package of this build (installing into /usr, with the desktop entry and the
# icon). Install it with `sudo apt install ./build/vspl_<version>_<arch>.deb`.
if [ "${1:-}" = "--deb" ]; then
  (cd build && cpack -G DEB >/dev/null)
  deb=$(ls -t build/vspl_*.deb | head -n1)
  echo "$deb"
  # Debian's own checker, when it is there: no error and no warning is the standard kept.
  if command -v lintian >/dev/null; then
    lintian "$deb" 2>/dev/null || true
  fi
  echo "Install with: sudo apt install ./$deb"
  exit 0
fi
# The first run lists the sample folder: a player without a saved folder shows the folder it
# was started in.
cd samples
exec ../build/bin/vspl "$@"
