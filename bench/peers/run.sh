#!/usr/bin/env bash
# This player beside the players a Linux user would pick instead, on the same files, in the same
# run, on a real PulseAudio server with a null sink (a private one, on a private X server and
# session bus: tests/support/with-session.sh --x11 --dbus --pulse). Sections:
#
#   play     whole-process CPU (user + system) and peak RSS over 60 s of a 192 kbit/s MP3 + 2 s:
#            vspl (window and lyrics window shown), Audacious, Qmmp, ffplay -nodisp, and mpg123
#            (the floor: decoder and output, no window).
#                 goals: vspl <= 0.5x Audacious's CPU, <= 3x mpg123's; RSS <= 0.8x Audacious's
#   formats  the same for a 60 s WAVE and a 60 s MIDI file, vspl against Audacious.
#                 goal: <= 0.5x Audacious's CPU
#   idle     CPU and wake-ups (context switches of all threads) over 60 s with the window shown,
#            stopped (a file loaded) and paused (through MPRIS), after 3 s to settle.
#                 goal: <= 0.02 s
#   startup  process start to the first top-level window mapped (MapNotify on the root window,
#            _NET_WM_PID checked; no window manager), median of N: vspl with a saved entry of
#            each type (MP3, WAVE, MIDI, AVI) and on a 10,000-file folder; Audacious and Qmmp
#            given that folder; a bare Qt window. Settings are fresh for every run.
#                 goal: every vspl figure <= 0.5x Audacious's on the folder
#   decode   MP3 decode throughput against `mpg123 -t` (goal >= 1.0) and AVI decode + convert
#            against `ffmpeg -f null` (goal >= 0.95), medians of interleaved runs.
#   threads  (only when named) where vspl's CPU goes: each thread's run time and wake-ups over
#            a third of the playing span of the MP3, the WAVE and the MIDI file, from 3 s in.
#
# Usage: bench/peers/run.sh BUILD_DIR [--quick] [--rounds N] [--runs N] [SECTION...]
#   BUILD_DIR holds bin/ with vspl, libvbmp3.so, libvsplmci.so, player_bench_startup,
#   player_bench_bare_window, vbmp3_bench and mci_bench (a Release build: see README.md).
#   --quick     10 s instead of 60 for play, formats and idle; 3 start-up runs instead of 11
#   --rounds N  rounds of play and formats, players interleaved in each (default 1); medians
#   --runs N    start-up runs per program (default 11)
#   SECTION     any of play formats idle startup decode threads (default: all but threads)
# Installs audacious, audacious-plugins, qmmp and time when missing (apt-get; root or sudo). The media
# are made once by sox, lame, ffmpeg and python3 and kept in $VSPL_PEERS_DIR (default
# ${TMPDIR:-/tmp}/vspl-peers-bench); each run's settings and copies go to a temporary folder.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" != --inside ]; then
  [ $# -ge 1 ] && [ -d "$1" ] || { sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
  VSPL_PEERS_BIN=$(cd "$1" && pwd)/bin; shift
  quick=0 rounds=1 runs=11 sections=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --quick) quick=1; runs=3 ;;
      --rounds) rounds=$2; shift ;;
      --runs) runs=$2; shift ;;
      play|formats|idle|startup|decode|threads) sections="$sections $1" ;;
      *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift
  done
  export VSPL_PEERS_BIN
  export VSPL_PEERS_SECONDS=$([ $quick = 1 ] && echo 10 || echo 60)
  export VSPL_PEERS_ROUNDS=$rounds VSPL_PEERS_RUNS=$runs
  export VSPL_PEERS_SECTIONS=${sections:- play formats idle startup decode}
  for f in vspl libvbmp3.so libvsplmci.so player_bench_startup player_bench_bare_window vbmp3_bench mci_bench; do
    [ -e "$VSPL_PEERS_BIN/$f" ] || { echo "missing $VSPL_PEERS_BIN/$f: build it first (bench/peers/README.md)" >&2; exit 1; }
  done

  # The peers: Debian packages, installed for this benchmark only.
  missing=()
  command -v audacious >/dev/null || missing+=(audacious audacious-plugins)
  command -v qmmp >/dev/null || missing+=(qmmp)
  [ -x /usr/bin/time ] || missing+=(time)
  if [ ${#missing[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
    echo "installing ${missing[*]} ..."
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
      { echo "could not install ${missing[*]}" >&2; exit 1; }
  fi
  for tool in sox lame ffmpeg ffplay mpg123 python3 pactl xdotool dbus-send; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)" >&2; exit 1; }
  done

  # The media, made once.
  media=${VSPL_PEERS_DIR:-${TMPDIR:-/tmp}/vspl-peers-bench}
  mkdir -p "$media"
  if [ ! -e "$media/.done-1" ]; then
    echo "making the media in $media (once) ..."
    rm -rf "${media:?}"/*
    mkdir -p "$media/mp3" "$media/wav" "$media/mid" "$media/types" "$media/big"
    # 60 s of music-like sound; the MP3 at 192 kbit/s with a lyrics file beside it (a line every 2 s).
    # Each in a folder of its own, so that it is the folder's first entry.
    sox -n -r 44100 -c 2 -b 16 "$media/wav/song.wav" synth 60 sine 220 sine 330 sine 440 pinknoise vol 0.3
    lame --quiet -b 192 "$media/wav/song.wav" "$media/mp3/song.mp3"
    for s in $(seq 0 2 58); do printf '[%02d:%02d.00]Line at %d seconds\n' $((s / 60)) $((s % 60)) "$s"; done \
      > "$media/mp3/song.txt"
    # A busy General MIDI song of 60 s (the MIDI benchmark's).
    python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import run; run.make_midi(sys.argv[2], 60)' \
      "$root/bench/mci" "$media/mid/song.mid"
    # 5 minutes for the decode figure; a 20 s AVI clip (640x480 MPEG-4 at 25/s, PCM sound).
    sox -n -r 44100 -c 2 -b 16 "$media/five.wav" synth 300 sine 220 sine 330 sine 440 pinknoise vol 0.3
    lame --quiet -b 192 "$media/five.wav" "$media/five.mp3"; rm -f "$media/five.wav"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=25:duration=20 -f lavfi \
      -i sine=frequency=440:sample_rate=44100:duration=20 -c:v mpeg4 -q:v 4 -c:a pcm_s16le -ac 2 "$media/clip.avi"
    # One file of each type, in this order in the list: a.mp3 b.wav c.mid d.avi.
    cp "$media/mp3/song.mp3" "$media/types/a.mp3"; cp "$media/wav/song.wav" "$media/types/b.wav"
    cp "$media/mid/song.mid" "$media/types/c.mid"; cp "$media/clip.avi" "$media/types/d.avi"
    # 10,000 tagged MP3 files of 0.2 s.
    sox -n -r 44100 -c 2 -b 16 "$media/short.wav" synth 0.2 sine 440 vol 0.5
    lame --quiet -b 128 "$media/short.wav" "$media/short.mp3"; rm -f "$media/short.wav"
    python3 "$root/bench/player/tag_copies.py" "$media/short.mp3" "$media/big" 10000
    touch "$media/.done-1"
  fi
  export VSPL_PEERS_MEDIA=$media
  exec "$root/tests/support/with-session.sh" --x11 --dbus --pulse -- "$0" --inside
fi

# ---- inside the private session ----------------------------------------------------------------
bin=$VSPL_PEERS_BIN media=$VSPL_PEERS_MEDIA secs=$VSPL_PEERS_SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/vspl-peers.XXXXXX")
live=()   # processes started here and not yet ended
cleanup() {
  local p
  for p in "${live[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
forget() { local p keep=(); for p in "${live[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done; live=("${keep[@]}"); }
trap 'exit 130' INT TERM
unset SDL_AUDIODRIVER QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
sf2=""
for f in /usr/share/sounds/sf2/default-GM.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2; do
  [ -e "$f" ] && { sf2=$f; break; }
done

load() { cut -d' ' -f1-3 /proc/loadavg; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# verdict RATIO OP GOAL
verdict() { awk -v r="$1" -v g="$3" -v op="$2" 'BEGIN { if (r == "nan" || r == "") { print "-"; exit }
  ok = (op == "<=") ? r <= g : r >= g; print ok ? "met" : "MISSED" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "nan" || b == "nan" || b == 0) print "nan"; else printf "%.2f", a / b }'; }

# A fresh home for every program: its settings (vspl's beside a copy of the executable).
# The peers' own caches (Qmmp's plug-in list, Audacious's plug-in registry) come from one start
# of each without a file, made below, as a user's would be there from earlier starts.
fresh_config() {
  rm -rf "$work/home"
  if [ -d "$work/template" ]; then
    cp -a "$work/template" "$work/home"
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
    return
  fi
  mkdir -p "$work/home/config/audacious" "$work/home/config/qmmp" "$work/home/cache"
  # Audacious: the GTK interface (its default), the MIDI plug-in on the system's SoundFont.
  printf '[audacious]\nshow_interface=TRUE\n\n[amidiplug]\nfsyn_soundfont_file=%s\n' "$sf2" \
    > "$work/home/config/audacious/config"
  printf '[Output]\ncurrent_plugin=pulseaudio\n' > "$work/home/config/qmmp/qmmprc"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
}
mkdir -p "$work/app"
cp "$bin/vspl" "$bin"/*.so* "$work/app/"
[ -e "$bin/help.txt" ] && cp "$bin/help.txt" "$work/app/"
# vspl_ini FOLDER INDEX FILE SHOWLYRICS
vspl_ini() {
  printf '[AppSetting]\nFPath=%s/\nListIndex=%s\nPlayFile=%s\n[GlobalOption]\nShowLyrics=%s\n' "$1" "$2" "$3" "$4" \
    > "$work/app/vspl.ini"
}

# The process id a command started in the background under /usr/bin/time runs as.
child_of() {
  local c
  for _ in $(seq 200); do
    c=$(pgrep -P "$1" | head -1)
    [ -n "$c" ] && { echo "$c"; return 0; }
    sleep 0.02
  done
  return 1
}
# Whether process $1 has a playback stream on the session's PulseAudio server within 15 s.
has_stream() {
  for _ in $(seq 150); do
    pactl list sink-inputs 2>/dev/null | grep -q "application.process.id = \"$1\"" && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Ends process $1 (SIGTERM, then SIGKILL after 5 s).
end_process() {
  kill "$1" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
  kill -9 "$1" 2>/dev/null
}

# play_one NAME -- COMMAND...: runs it for $secs + 2 s (or until it ends); appends
# "NAME cpu rssMiB stream" to $work/play.txt.
play_one() {
  local name=$1; shift; shift
  fresh_config
  local start; start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@" </dev/null >"$work/$name.out" 2>&1 &
  local tpid=$! cpid stream=no
  live+=("$tpid")
  cpid=$(child_of "$tpid") || { echo "$name did not start" >&2; return 1; }
  has_stream "$cpid" && stream=yes
  local left; left=$(awk -v s="$start" -v now="$(date +%s.%N)" -v t="$secs" 'BEGIN { l = s + t + 2 - now; print (l > 0 ? l : 0) }')
  # The measured span: the rest of the playing time and 2 s more, or until the program ends.
  for _ in $(seq "$(awk -v l="$left" 'BEGIN { print int(l * 10) }')"); do
    kill -0 "$cpid" 2>/dev/null || break
    sleep 0.1
  done
  end_process "$cpid"
  wait "$tpid" 2>/dev/null
  forget "$tpid"
  read -r u s m < <(tail -1 "$work/time.txt")
  echo "$name $(calc "$u + $s") $(calc "$m / 1024" 1) $stream" >> "$work/play.txt"
  printf '  %-10s cpu %6s s  rss %6s MiB  stream %s  (load %s)\n' "$name" "$(calc "$u + $s")" \
    "$(calc "$m / 1024" 1)" "$stream" "$(load)"
}

# Figures of NAME in $work/play.txt: median cpu, median rss, and "yes" when every run had a stream.
fig() { awk -v n="$1" '$1 == n { print $2 }' "$work/play.txt" | median; }
rss() { awk -v n="$1" '$1 == n { print $3 }' "$work/play.txt" | median; }
streams() { awk -v n="$1" '$1 == n && $4 != "yes" { bad = 1 } $1 == n { seen = 1 } END { print (seen && !bad) ? "yes" : "NO" }' "$work/play.txt"; }

fresh_config
for peer in audacious qmmp; do
  "$bin/player_bench_startup" 1 "$peer=/usr/bin/$peer" >/dev/null 2>&1 || echo "$peer shows no window" >&2
done
cp -a "$work/home" "$work/template"

echo "machine load: $(load) on $(nproc) cores; playback spans ${secs} s + 2 s; rounds ${VSPL_PEERS_ROUNDS}"
: > "$work/play.txt"
results=()   # "label|figure|reference|ratio|goal|verdict"
row() { results+=("$1|$2|$3|$4|$5|$(verdict "$4" "${5%% *}" "${5#* }")"); }

for section in $VSPL_PEERS_SECTIONS; do
case $section in
play)
  echo "== play: ${secs} s of a 192 kbit/s MP3 =="
  mp3=$media/mp3/song.mp3
  for _ in $(seq "$VSPL_PEERS_ROUNDS"); do
    vspl_ini "$media/mp3" 0 song.mp3 1
    play_one vspl -- "$work/app/vspl" "$mp3"
    play_one audacious -- audacious "$mp3"
    play_one qmmp -- qmmp "$mp3"
    play_one ffplay -- ffplay -nodisp -autoexit -loglevel quiet "$mp3"
    play_one mpg123 -- mpg123 -q -o pulse "$mp3"
  done
  printf '\n| %s s of a 192 kbit/s MP3 + 2 s, whole process | CPU s | peak RSS MiB | stream on the null sink |\n|---|---|---|---|\n' "$secs"
  for p in vspl audacious qmmp ffplay mpg123; do
    printf '| %s | %s | %s | %s |\n' "$p" "$(fig $p)" "$(rss $p)" "$(streams $p)"
  done
  echo
  row "MP3 playback CPU, vspl / Audacious" "$(fig vspl)" "$(fig audacious)" "$(ratio "$(fig vspl)" "$(fig audacious)")" "<= 0.5"
  row "MP3 playback CPU, vspl / mpg123" "$(fig vspl)" "$(fig mpg123)" "$(ratio "$(fig vspl)" "$(fig mpg123)")" "<= 3"
  row "MP3 peak RSS MiB, vspl / Audacious" "$(rss vspl)" "$(rss audacious)" "$(ratio "$(rss vspl)" "$(rss audacious)")" "<= 0.8"
  ;;
formats)
  echo "== formats: ${secs} s of WAVE and of MIDI =="
  for _ in $(seq "$VSPL_PEERS_ROUNDS"); do
    vspl_ini "$media/wav" 0 song.wav 1
    play_one vspl-wav -- "$work/app/vspl" "$media/wav/song.wav"
    play_one audacious-wav -- audacious "$media/wav/song.wav"
    vspl_ini "$media/mid" 0 song.mid 1
    play_one vspl-mid -- "$work/app/vspl" "$media/mid/song.mid"
    play_one audacious-mid -- audacious "$media/mid/song.mid"
  done
  printf '\n| %s s + 2 s, whole process | CPU s | peak RSS MiB | stream on the null sink |\n|---|---|---|---|\n' "$secs"
  for p in vspl-wav audacious-wav vspl-mid audacious-mid; do
    printf '| %s | %s | %s | %s |\n' "$p" "$(fig $p)" "$(rss $p)" "$(streams $p)"
  done
  echo
  row "WAVE playback CPU, vspl / Audacious" "$(fig vspl-wav)" "$(fig audacious-wav)" "$(ratio "$(fig vspl-wav)" "$(fig audacious-wav)")" "<= 0.5"
  row "MIDI playback CPU, vspl / Audacious" "$(fig vspl-mid)" "$(fig audacious-mid)" "$(ratio "$(fig vspl-mid)" "$(fig audacious-mid)")" "<= 0.5"
  ;;
idle)
  echo "== idle: ${secs} s with the window shown =="
  # ticks and context switches of every thread of process $1
  usage() { cat /proc/"$1"/task/*/stat 2>/dev/null | sed 's/.*) //' | awk '{ t += $12 + $13 } END { print t }'
            cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n }'; }
  hz=$(getconf CLK_TCK)
  for mode in stopped paused; do
    fresh_config
    vspl_ini "$media/mp3" 0 song.mp3 1
    if [ $mode = stopped ]; then
      "$work/app/vspl" >"$work/idle.out" 2>&1 &
    else
      "$work/app/vspl" "$media/mp3/song.mp3" >"$work/idle.out" 2>&1 &
    fi
    pid=$!; live+=("$pid")
    xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1 &
    sync_pid=$!
    for _ in $(seq 300); do kill -0 "$sync_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$sync_pid" 2>/dev/null; wait "$sync_pid" 2>/dev/null
    if [ $mode = paused ]; then
      has_stream "$pid" || echo "  (vspl did not start playing)"
      dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.vspl /org/mpris/MediaPlayer2 \
        org.mpris.MediaPlayer2.Player.Pause
    fi
    sleep 3   # settling: the figures are of the time after it
    { read -r t0; read -r c0; } < <(usage "$pid")
    sleep "$secs"
    { read -r t1; read -r c1; } < <(usage "$pid")
    status=$(dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.vspl /org/mpris/MediaPlayer2 \
      org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:PlaybackStatus 2>/dev/null |
      grep -o '"[A-Za-z]*"' | tr -d '"')
    end_process "$pid"; wait "$pid" 2>/dev/null; forget "$pid"
    cpu=$(calc "($t1 - $t0) / $hz"); wakes=$(calc "($c1 - $c0) / $secs" 1)
    printf '  vspl %-8s cpu %s s over %s s, %s context switches/s (MPRIS status %s; load %s)\n' \
      "$mode" "$cpu" "$secs" "$wakes" "${status:-?}" "$(load)"
    # The goal is for 60 s: a shorter span is scaled up to it.
    cpu60=$(calc "$cpu * 60 / $secs")
    row "idle CPU s per 60 s, $mode ($wakes wake-ups/s)" "$cpu60" "-" "$cpu60" "<= 0.02"
  done
  ;;
threads)
  span=$((secs / 3))
  echo "== threads: vspl's threads over ${span} s of playback, from 3 s in =="
  # tid name run-ns switches, a line per thread of process $1
  per_thread() { local t; for t in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' _ < "$t/comm")" "$(cut -d' ' -f1 "$t/schedstat")" \
      "$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$t/status")"; done 2>/dev/null | sort; }
  for f in mp3/song.mp3 wav/song.wav mid/song.mid; do
    fresh_config
    vspl_ini "$media/${f%/*}" 0 "${f#*/}" 1
    "$work/app/vspl" "$media/$f" >"$work/threads.out" 2>&1 &
    pid=$!; live+=("$pid")
    has_stream "$pid" || echo "  (vspl did not start playing $f)"
    sleep 3
    per_thread "$pid" > "$work/t0"
    sleep "$span"
    per_thread "$pid" > "$work/t1"
    end_process "$pid"; wait "$pid" 2>/dev/null; forget "$pid"
    echo "  ${f#*/} (load $(load)):"
    join "$work/t0" "$work/t1" | awk -v s="$span" '{ run = ($6 - $3) / 1e9; w = ($7 - $4) / s; tr += run; tw += w
        printf "    %-16s run %6.3f s  %6.1f wake-ups/s\n", $2, run, w }
      END { printf "    %-16s run %6.3f s  %6.1f wake-ups/s\n", "all", tr, tw }'
  done
  ;;
startup)
  echo "== startup: process start to the first window shown, ${VSPL_PEERS_RUNS} runs each =="
  : > "$work/startup.txt"
  # startup_one NAME COMMAND...: one run, settings made fresh first.
  startup_one() {
    local name=$1; shift
    local IFS=' '
    "$bin/player_bench_startup" 1 "$name=$*" 2>>"$work/startup.err" | awk '{ print $1, $2 }' >> "$work/startup.txt"
  }
  for _ in $(seq "$VSPL_PEERS_RUNS"); do
    i=0
    for t in mp3:a.mp3 wav:b.wav mid:c.mid avi:d.avi; do
      fresh_config; vspl_ini "$media/types" "$i" "${t#*:}" 0; startup_one "vspl-${t%%:*}" "$work/app/vspl"
      i=$((i + 1))
    done
    fresh_config; vspl_ini "$media/big" 0 00000.mp3 0; startup_one vspl-10000 "$work/app/vspl"
    fresh_config; startup_one audacious-10000 /usr/bin/audacious "$media/big"
    fresh_config; startup_one qmmp-10000 /usr/bin/qmmp "$media/big"
    fresh_config; startup_one bare-qt "$bin/player_bench_bare_window"
  done
  sfig() { awk -v n="$1" '$1 == n { print $2 * 1000 }' "$work/startup.txt" | median; }
  printf '\n| start-up to the first window shown, median of %s (load %s) | ms |\n|---|---|\n' "$VSPL_PEERS_RUNS" "$(load)"
  for p in vspl-mp3 vspl-wav vspl-mid vspl-avi vspl-10000 audacious-10000 qmmp-10000 bare-qt; do
    printf '| %s | %s |\n' "$p" "$(calc "$(sfig $p)" 1)"
  done
  grep -E 'no window within|ended before' "$work/startup.err" | sed 's/^/  /'
  [ -s "$work/startup.err" ] && echo "  (the programs' messages: $work/startup.err)"
  echo
  ref=$(sfig audacious-10000)
  for p in vspl-mp3 vspl-wav vspl-mid vspl-avi vspl-10000; do
    row "start-up ms, $p / Audacious on 10,000 files" "$(calc "$(sfig $p)" 1)" "$(calc "$ref" 1)" "$(ratio "$(sfig $p)" "$ref")" "<= 0.5"
  done
  ;;
decode)
  echo "== decode: MP3 against mpg123 -t, AVI against ffmpeg -f null =="
  : > "$work/decode.txt"
  # Every figure is the wall time of the whole process, taken the same way for ours and theirs
  # (start-up and linking included on both sides).
  wall() {
    local name=$1 s
    shift
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    echo "$name $(awk -v s="$s" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')" >> "$work/decode.txt"
  }
  for _ in 1 2 3 4 5; do
    wall mpg123 mpg123 -q -t "$media/five.mp3"
    wall vbmp3 env SDL_AUDIODRIVER=dummy "$bin/vbmp3_bench" decode "$media/five.mp3"
    wall ffmpeg ffmpeg -nostdin -loglevel error -i "$media/clip.avi" -f null -
    wall mci env SDL_AUDIODRIVER=dummy "$bin/mci_bench" avi "$media/clip.avi" 640 480
  done
  dfig() { awk -v n="$1" '$1 == n { print $2 }' "$work/decode.txt" | median; }
  printf '  medians of 5 (load %s): mpg123 -t %s s, libvbmp3 %s s (300 s of MP3); ffmpeg %s s, mci_bench avi %s s (20 s AVI)\n' \
    "$(load)" "$(dfig mpg123)" "$(dfig vbmp3)" "$(dfig ffmpeg)" "$(dfig mci)"
  row "MP3 decode throughput, libvbmp3 / mpg123 -t" "$(dfig vbmp3)" "$(dfig mpg123)" "$(ratio "$(dfig mpg123)" "$(dfig vbmp3)")" ">= 1.0"
  row "AVI decode+convert, libvsplmci / ffmpeg" "$(dfig mci)" "$(dfig ffmpeg)" "$(ratio "$(dfig ffmpeg)" "$(dfig mci)")" ">= 0.95"
  ;;
esac
done

echo
echo "| goal | this player | reference | ratio | goal | |"
echo "|---|---|---|---|---|---|"
for r in "${results[@]}"; do
  IFS='|' read -r a b c d e f <<< "$r"
  echo "| $a | $b | $c | $d | $e | $f |"
done
echo "machine load at the end: $(load)"
