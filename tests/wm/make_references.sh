#!/usr/bin/env bash
# Writes the reference pictures of the window-manager test (tests/wm/reference/*.png) from the
# windows as they are drawn now, under the same session the test runs in (openbox on Xvfb at
# 96 dpi). Look at every picture that changed before committing it.
# Usage: tests/wm/make_references.sh [build folder, default build-test]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-test}
cmake --build "$build" --target wm_test >/dev/null
test=$PWD/$build/tests/wm/wm_test
cd "$build/tests/wm"
VSPL_WM_WRITE_REFERENCES=1 QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  ../../../tests/support/with-session.sh --wm -- "$test" eachWindow
git -C ../../.. status --short tests/wm/reference
