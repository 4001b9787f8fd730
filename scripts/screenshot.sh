#!/usr/bin/env bash
# Takes a screenshot of the main window under a private X server with a window manager (the
# session the tests use: openbox on Xvfb, 96 dpi), started on the sample folder with fresh
# settings: docs/main-window.png. Needs a built player (./run.sh --build-only).
# Usage: scripts/screenshot.sh [picture, default docs/main-window.png] [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/main-window.png}")
build=${2:-build}
mkdir -p "$(dirname "$out")"
exe=$PWD/$build/bin/vspl
[ -x "$exe" ] || { echo "build the player first: ./run.sh --build-only" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private copy of the program folder, so the shot starts from default settings.
cp -a "$build/bin" "$work/bin"
rm -f "$work/bin/vspl.ini"
cat > "$work/shot.sh" <<SHOT
set -e
cd "$PWD/samples"
SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb "$work/bin/vspl" 2>/dev/null &
pid=\$!
id=
for i in \$(seq 100); do
  id=\$(xdotool search --pid \$pid --classname vspl 2>/dev/null | head -1 || true)
  [ -n "\$id" ] && xwininfo -id "\$id" | grep -q 'IsViewable' && break
  sleep 0.1
done
[ -n "\$id" ] || { echo "the player's window did not show" >&2; exit 1; }
geo=\$(xwininfo -id "\$id" | awk '/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} /Width:/{w=\$2} /Height:/{h=\$2} END{print w"x"h"+"x"+"y}')
# The window has settled once two shots a moment apart are alike.
import -window root -crop "\$geo" +repage "$work/a.png"
for i in \$(seq 50); do
  sleep 0.1
  import -window root -crop "\$geo" +repage "$work/b.png"
  [ "\$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)" = 0 ] && break
  mv "$work/b.png" "$work/a.png"
done
convert "$work/a.png" -strip "$out"
kill \$pid
wait \$pid 2>/dev/null || true
SHOT
tests/support/with-session.sh --wm -- bash "$work/shot.sh"
echo "wrote $out"
