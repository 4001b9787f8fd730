#!/usr/bin/env bash
# The player's benchmarks, each beside a reference run in the same session:
#
#  1. Music list: BuildMusicList over 1,000 tagged MP3 files (0.2 s each, distinct ID3v2 titles
#     and artists) with the real engine, against reading the same titles and artists with TagLib
#     alone (FileRef without audio properties).                           goal: ratio <= 1.5
#     Each program makes 15 passes over the folder in one process and reports the median pass;
#     both are run three times, alternating, and the lowest median of each is kept. The files are in
#     the page cache for both.
#  2. Start-up on the 1,000-file folder, from fork() to the main window shown, against a bare Qt
#     window plus the TagLib floor of (1).                                 goal: ratio <= 1.3
#     Method: on a private X server (xvfb-run, no window manager) player_bench_startup listens on
#     the root window for MapNotify and takes the first top-level window the program maps (its
#     _NET_WM_PID checked) as "shown". The player is a copy of the build's vspl with its
#     libraries in a temporary folder, so its vspl.ini (FPath = the fixture folder) is written
#     there; each run has its own XDG_RUNTIME_DIR for the single-instance lock. The player and
#     the bare window (which ends on its first paint) alternate, 15 runs each; medians.
#  3. CPU of the whole player process over 60 s of MP3 playback (window shown, Timer1 ticking,
#     lyrics window refreshed from an LRC file beside the MP3, engine decoding), against
#     `ffplay -nodisp -autoexit` on the same 60 s file; both on SDL's dummy audio driver.
#                                                                          goal: ratio <= 1.0
#     The player is driven by player_bench_play (Load, entry 0 selected, DblClick of File1,
#     60 s of the event loop, offscreen platform), its CPU from getrusage; ffplay's from
#     /usr/bin/time. The ratio uses the player's whole process (its start-up included); the
#     CPU from the double click on is shown as well.
#
# Usage: bench/player/run.sh BUILD_DIR
#   BUILD_DIR holds bin/ with vspl, libvbmp3.so, libvsplmci.so and the player_bench_* programs
#   (cmake --build BUILD_DIR --target vspl vbmp3 vsplmci player_bench_musiclist player_bench_play
#    player_bench_taglib player_bench_bare_window player_bench_startup).
# Needs: sox, lame, python3, ffplay, xvfb-run, /usr/bin/time. Takes about two minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
bin=$(cd "$1" && pwd)/bin
for f in vspl libvbmp3.so player_bench_musiclist player_bench_play player_bench_taglib \
         player_bench_bare_window player_bench_startup; do
  [ -e "$bin/$f" ] || { echo "missing $bin/$f: build the targets named in $0 first" >&2; exit 1; }
done
for tool in sox lame python3 ffplay xvfb-run /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vspl-player-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
# Nothing of the user's is read or written: settings and the session bus stay in $work.
export XDG_CONFIG_HOME=$work/config
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
verdict() { awk "BEGIN { print ($1 <= $2) ? \"met\" : \"MISSED\" }"; }

echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "making the media in $work ..."
# 1,000 copies of one 0.2 s MP3 file, each with its own tag.
sox -n -r 44100 -c 2 -b 16 "$work/short.wav" synth 0.2 sine 440 vol 0.5
lame --quiet -b 128 "$work/short.wav" "$work/short.mp3"
python3 "$here/tag_copies.py" "$work/short.mp3" "$work/list" 1000
# (The benchmark programs write their settings files back on shut-down: each run gets a fresh one.)
list_ini() { printf '[AppSetting]\nFPath=%s/\n' "$work/list" > "$1"; }
# 60 s of music-like sound at 192 kbit/s and a lyrics file with a line every 2 s.
mkdir -p "$work/play"
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth 60 sine 220 sine 330 sine 440 pinknoise vol 0.3
lame --quiet -b 192 "$work/song.wav" "$work/play/song.mp3"
for s in $(seq 0 2 58); do printf '[%02d:%02d.00]Line at %d seconds\n' $((s / 60)) $((s % 60)) "$s"; done \
  > "$work/play/song.txt"
printf '[AppSetting]\nFPath=%s/\n[GlobalOption]\nShowLyrics=1\n' "$work/play" > "$work/play.ini"
rm -f "$work/short.wav" "$work/song.wav"

# 1. Music list.
echo "1. music list ..."
floor=""; player=""
for _ in 1 2 3; do
  read -r f n tagged < <("$bin/player_bench_taglib" "$work/list" 15)
  [ "$n" = 1000 ] && [ "$tagged" = 1000 ] || { echo "TagLib read $tagged tags of $n files" >&2; exit 1; }
  list_ini "$work/list.ini"
  read -r p inload entries listed < <(QT_QPA_PLATFORM=offscreen "$bin/player_bench_musiclist" "$bin" "$work/list.ini" 15)
  [ "$entries" = 1000 ] && [ "$listed" = 1000 ] || {
    echo "the music list has $entries entries, $listed with title and artist" >&2; exit 1; }
  floor=$(awk -v a="$floor" -v b="$f" 'BEGIN { print (a == "" || b < a) ? b : a }')
  player=$(awk -v a="$player" -v b="$p" 'BEGIN { print (a == "" || b < a) ? b : a }')
done

# 2. Start-up.
echo "2. start-up ..."
mkdir -p "$work/app"
cp "$bin/vspl" "$bin"/*.so* "$work/app/"
[ -e "$bin/help.txt" ] && cp "$bin/help.txt" "$work/app/"
list_ini "$work/app/vspl.ini"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  env QT_QPA_PLATFORM=xcb "$bin/player_bench_startup" 15 \
  "player=$work/app/vspl" "bare=$bin/player_bench_bare_window" > "$work/startup.txt"
read -r _ start_player start_player_min start_player_max title < <(grep '^player ' "$work/startup.txt")
read -r _ start_bare start_bare_min start_bare_max _ < <(grep '^bare ' "$work/startup.txt")
start_ref=$(calc "$start_bare + $floor" 4)

# 3. CPU of playback.
echo "3. 60 s of playback (player, then ffplay) ..."
read -r cpu_play cpu_whole position lyrics < <(QT_QPA_PLATFORM=offscreen \
  "$bin/player_bench_play" "$bin" "$work/play.ini" 60 2> "$work/play.err")
[ "${position:-0}" -ge 55 ] && [ "${lyrics:-0}" = 1 ] || { cat "$work/play.err" >&2
  echo "the player did not play the file through (position ${position:-?} s, lyrics found ${lyrics:-?})" >&2; exit 1; }
/usr/bin/time -f '%U %S' -o "$work/ffplay.time" \
  ffplay -nodisp -autoexit -loglevel quiet "$work/play/song.mp3" </dev/null >/dev/null 2>&1
ffplay_cpu=$(tail -1 "$work/ffplay.time" | awk '{ printf "%.3f", $1 + $2 }')

r1=$(calc "$player / $floor"); r2=$(calc "$start_player / $start_ref"); r3=$(calc "$cpu_whole / $ffplay_cpu")
echo
printf '%-44s %10s %10s %7s %8s  %s\n' benchmark figure reference ratio goal ""
printf '%-44s %8.4f s %8.4f s %7s %8s  %s\n' "1 BuildMusicList, 1,000 tagged MP3 files" "$player" "$floor" "$r1" "<= 1.5" "$(verdict "$r1" 1.5)"
printf '%-44s %8.4f s %8.4f s %7s %8s  %s\n' "2 start-up to the main window shown" "$start_player" "$start_ref" "$r2" "<= 1.3" "$(verdict "$r2" 1.3)"
printf '%-44s %8.3f s %8.3f s %7s %8s  %s\n' "3 CPU over 60 s of MP3 playback" "$cpu_whole" "$ffplay_cpu" "$r3" "<= 1.0" "$(verdict "$r3" 1.0)"
echo
echo "1: median pass; reference: TagLib FileRef alone, title and artist."
echo "   Load() as a whole (engines loaded, list built, first entry loaded): ${inload} s"
echo "2: medians of 15; player min/max ${start_player_min}/${start_player_max} s, window \"${title}\";"
echo "   reference = bare Qt window ${start_bare} s (min/max ${start_bare_min}/${start_bare_max}) + TagLib floor ${floor} s"
echo "3: player process user+system CPU (start-up included); from the double click on: ${cpu_play} s;"
echo "   engine position reached ${position} s; reference: ffplay -nodisp -autoexit, user+system CPU"
