#!/usr/bin/env bash
# Takes a screenshot of the main window under Xvfb, started on the sample folder with fresh
# settings: docs/main-window.png. Needs a built player (./run.sh --build-only).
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
SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work" "$work/bin/vspl" 2>/dev/null &
pid=\$!
for i in \$(seq 50); do
  id=\$(xwininfo -root -tree 2>/dev/null | awk '/"Vesprine MediaPlayer": \\("vspl"/ {print \$1; exit}')
  [ -n "\$id" ] && break
  sleep 0.2
done
sleep 1
geo=\$(xwininfo -id "\$id" | awk '/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} /Width:/{w=\$2} /Height:/{h=\$2} END{print w"x"h"+"x"+"y}')
import -window root -crop "\$geo" +repage "$out"
kill \$pid
wait \$pid 2>/dev/null || true
SHOT
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" bash "$work/shot.sh"
echo "wrote $out"
