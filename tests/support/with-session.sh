#!/usr/bin/env bash
# Runs a command inside a private desktop session made of real components, started here and
# stopped when the command ends:
#   --x11    an Xvfb server (1280x1024x24, 96 dpi) on a free display: DISPLAY
#   --wm     openbox on it (implies --x11), waited for until it has taken the screen
#   --dbus   a private session bus: DBUS_SESSION_BUS_ADDRESS
#   --a11y   the accessibility bus of at-spi2-core on that session bus (implies --dbus), with
#            a screen reader marked as running (org.a11y.Status IsEnabled, ScreenReaderEnabled;
#            GTK_MODULES for GTK 2), as Orca marks it: toolkits expose their trees on it and
#            python3-pyatspi reads them
#   --weston a Wayland compositor (Weston, headless, 1280x1024): WAYLAND_DISPLAY,
#            XDG_SESSION_TYPE=wayland, and no DISPLAY: clients run as native Wayland clients
#   --xwayland  the same Weston with Xwayland beside it: DISPLAY is Xwayland's
#   --pulse  a private PulseAudio server with a null sink "vspl_null" as the default sink:
#            PULSE_SERVER, VSPL_PULSE_SINK; its monitor is "vspl_null.monitor" (record it with
#            parec --latency-msec=20: the default buffers two seconds, lost when parec is killed)
# Every service gets its own runtime folder under one temporary folder (VSPL_SESSION_DIR),
# so nothing is shared with the user's own session or with another test running at once.
# Usage: with-session.sh [--x11] [--wm] [--weston] [--xwayland] [--dbus] [--a11y] [--pulse] -- command [args...]
# The command's exit status is returned; a service that does not come up fails with 77.
#
# Inside a session with --pulse, `with-session.sh --restart-pulse` stops its PulseAudio server
# and starts a new one on the same socket (as a user's `pulseaudio -k` and a new start would),
# returning once the new one answers.
set -uo pipefail

# Polls a condition every 50 ms for up to $1 seconds.
wait_for() {
  local seconds=$1; shift
  local tries=$((seconds * 20))
  while [ $tries -gt 0 ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
    tries=$((tries - 1))
  done
  return 1
}

fail() { echo "with-session: $*" >&2; exit 77; }

# Starts the session's PulseAudio server (its folders and PULSE_* variables already set) and
# waits until it answers; its process id goes to $session/pulse.pid.
start_pulse() {
  # -n: no default script; only what is loaded here exists.
  HOME=$session pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --system=no --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
    -L "module-null-sink sink_name=vspl_null rate=48000 channels=2" \
    -L "module-always-sink" \
    >>"$session/pulse.log" 2>&1 &
  echo $! >"$session/pulse.pid"
  pulse_ready() { pactl info | grep -q 'Default Sink: vspl_null'; }
  wait_for 15 pulse_ready || fail "PulseAudio did not start: $(tail -5 "$session/pulse.log")"
}

if [ "${1:-}" = --restart-pulse ]; then
  session=${VSPL_SESSION_DIR:-}
  [ -n "$session" ] && [ -f "$session/pulse.pid" ] || { echo "with-session: no PulseAudio session" >&2; exit 2; }
  kill "$(cat "$session/pulse.pid")" 2>/dev/null
  # The old server is the session's child (a zombie until it is reaped there): it is gone for
  # its clients once it stops answering.
  wait_for 10 sh -c '! pactl info' || fail "PulseAudio did not stop"
  start_pulse
  exit 0
fi

want_x11=0 want_wm=0 want_dbus=0 want_pulse=0 want_weston=0 want_xwayland=0 want_a11y=0
while [ $# -gt 0 ]; do
  case "$1" in
    --x11) want_x11=1 ;;
    --wm) want_x11=1; want_wm=1 ;;
    --dbus) want_dbus=1 ;;
    --a11y) want_dbus=1; want_a11y=1 ;;
    --weston) want_weston=1 ;;
    --xwayland) want_weston=1; want_xwayland=1 ;;
    --pulse) want_pulse=1 ;;
    --) shift; break ;;
    *) echo "with-session: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "with-session: no command" >&2; exit 2; }
if [ $want_x11 = 1 ] && [ $want_weston = 1 ]; then
  echo "with-session: --x11/--wm and --weston/--xwayland exclude each other" >&2; exit 2
fi

session=$(mktemp -d "${TMPDIR:-/tmp}/vspl-session.XXXXXX")
chmod 700 "$session"
pids=()
groups=()
cleanup() {
  local p
  # Process groups of their own (the accessibility bus and what it starts), newest first.
  for ((i = ${#groups[@]} - 1; i >= 0; i--)); do
    kill -- "-${groups[i]}" 2>/dev/null
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[i]}
    kill "$p" 2>/dev/null
  done
  for p in "${pids[@]}"; do
    # Give each service a moment to go; then make sure.
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  # A server started again by --restart-pulse is not a child of this script.
  if [ -f "$session/pulse.pid" ]; then
    p=$(cat "$session/pulse.pid")
    kill "$p" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$p" 2>/dev/null
  fi
  rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export VSPL_SESSION_DIR=$session
export XDG_RUNTIME_DIR=$session/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

if [ $want_x11 = 1 ]; then
  command -v Xvfb >/dev/null || fail "Xvfb is not installed"
  # Two servers starting at once (tests running side by side) can both pick the same free
  # display; the one that loses ends at once ("server already running"): start it again.
  display=""
  for _ in 1 2 3 4 5; do
    exec {dfd}<> <(:)
    Xvfb -displayfd "$dfd" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset \
      -auth /dev/null >"$session/xvfb.log" 2>&1 &
    xvfb=$!
    # Up to 30 s: a machine busy with builds can take long to start a server.
    for _ in $(seq 600); do
      read -r -t 0.05 -u "$dfd" display && break
      kill -0 "$xvfb" 2>/dev/null || break
    done
    exec {dfd}>&-
    [ -n "$display" ] && break
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  done
  pids+=("$xvfb")
  [ -n "$display" ] || fail "Xvfb did not start: $(tail -3 "$session/xvfb.log")"
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY
  wait_for 10 xdpyinfo || fail "display $DISPLAY does not answer"
fi

if [ $want_wm = 1 ]; then
  command -v openbox >/dev/null || fail "openbox is not installed"
  HOME=$session openbox --sm-disable >"$session/openbox.log" 2>&1 &
  pids+=($!)
  # A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window.
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  wait_for 10 wm_ready || fail "openbox did not take the screen: $(tail -3 "$session/openbox.log")"
fi

if [ $want_weston = 1 ]; then
  command -v weston >/dev/null || fail "weston is not installed"
  unset DISPLAY
  xw=()
  [ $want_xwayland = 1 ] && xw=(--xwayland)
  weston --backend=headless-backend.so --width=1280 --height=1024 --idle-time=0 \
    --socket=wayland-vspl "${xw[@]}" >"$session/weston.log" 2>&1 &
  pids+=($!)
  wait_for 15 test -S "$XDG_RUNTIME_DIR/wayland-vspl" || fail "weston did not start: $(tail -3 "$session/weston.log")"
  export WAYLAND_DISPLAY=wayland-vspl XDG_SESSION_TYPE=wayland
  if [ $want_xwayland = 1 ]; then
    xdisplay() { grep -o 'xserver listening on display :[0-9]*' "$session/weston.log" | grep -o ':[0-9]*$'; }
    wait_for 15 xdisplay || fail "Xwayland did not start: $(tail -3 "$session/weston.log")"
    export DISPLAY=$(xdisplay)
    wait_for 15 xdpyinfo || fail "Xwayland on $DISPLAY does not answer"
  fi
fi

if [ $want_dbus = 1 ]; then
  command -v dbus-daemon >/dev/null || fail "dbus-daemon is not installed"
  exec {bfd}<> <(:)
  dbus-daemon --session --nofork --nopidfile --print-address="$bfd" \
    --address="unix:path=$session/bus" >"$session/dbus.log" 2>&1 &
  pids+=($!)
  address=""
  read -r -t 10 -u "$bfd" address
  exec {bfd}>&-
  [ -n "$address" ] || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS=$address
fi

if [ $want_a11y = 1 ]; then
  launcher=""
  for f in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher \
           /usr/lib/at-spi2/at-spi-bus-launcher; do
    [ -x "$f" ] && { launcher=$f; break; }
  done
  [ -n "$launcher" ] || fail "at-spi-bus-launcher (at-spi2-core) is not installed"
  # In a process group of its own, so the bus daemon and the registry it starts go with it.
  # Settings stay in memory: nothing is written to the user's own configuration.
  GSETTINGS_BACKEND=memory HOME=$session setsid "$launcher" --launch-immediately \
    >"$session/a11y.log" 2>&1 &
  groups+=($!)
  a11y_ready() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
      grep -q 'unix:'
  }
  wait_for 15 a11y_ready || fail "the accessibility bus did not start: $(tail -3 "$session/a11y.log")"
  for property in IsEnabled ScreenReaderEnabled; do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
      org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:$property variant:boolean:true \
      >/dev/null || fail "the accessibility bus refused $property"
  done
  # GTK 2 programs load their bridge only when asked, as a desktop with a screen reader asks.
  export GTK_MODULES=gail:atk-bridge
fi

if [ $want_pulse = 1 ]; then
  command -v pulseaudio >/dev/null || fail "pulseaudio is not installed"
  export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse PULSE_STATE_PATH=$session/pulse-state
  export PULSE_CONFIG_PATH=$session/pulse-config
  mkdir -p -m 700 "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$PULSE_CONFIG_PATH"
  export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
  start_pulse
  pids+=("$(cat "$session/pulse.pid")")
  export VSPL_PULSE_PID=${pids[-1]}
  export VSPL_PULSE_SINK=vspl_null
fi

"$@"
