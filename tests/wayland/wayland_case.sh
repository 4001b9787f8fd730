#!/usr/bin/env bash
# One case of wayland_test.sh, run inside its session (with-session.sh): "xwayland" or "native".
set -uo pipefail
case_name=$1
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
check() { # check <what> <command...>
  local what=$1; shift
  if "$@"; then echo "ok   $case_name: $what"; else echo "FAIL $case_name: $what"; failures=$((failures + 1)); fi
}
# Polls a condition every 50 ms for up to $1 seconds.
wait_for() {
  local tries=$(($1 * 20)); shift
  while [ $tries -gt 0 ]; do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; tries=$((tries - 1)); done
  return 1
}
mpris() { # mpris <dbus-send arguments after the path>
  dbus-send --session --print-reply --reply-timeout=2000 --dest=org.mpris.MediaPlayer2.vspl \
    /org/mpris/MediaPlayer2 "$@"
}
status_is() { mpris org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player \
    string:PlaybackStatus | grep -q "\"$1\""; }
ini_value() { sed -n "s/^$1=//p" "$work/bin/vspl.ini" | tr -d '\r'; }

# A private program folder: the settings written here are this case's alone.
cp -a "$VSPL_TEST_BIN" "$work/bin"
rm -f "$work/bin/vspl.ini"
if [ "$case_name" = xwayland ]; then top=1200 left=1500; else top=-999 left=-999; fi
printf '[frmPosition]\nfrmTop=%s\nfrmLeft=%s\n[GlobalOption]\nShowLyrics=1\nLyricsTop=3000\nLyricsLeft=6000\n' \
  "$top" "$left" > "$work/bin/vspl.ini"

# The desktop's own choice of platform is left to the player (as a session would).
unset QT_QPA_PLATFORM
(cd "$VSPL_TEST_SAMPLES" && exec "$work/bin/vspl") > "$work/vspl.log" 2>&1 &
pid=$!

if [ "$case_name" = xwayland ]; then
  # The windows are X11 windows on Xwayland's display (class vspl), and each asks for the place
  # it gives itself (ICCCM's user-specified location), here the saved places of the main and the
  # lyrics window (15 twips a pixel). Whether a window manager honours that request is its own
  # policy: Weston's places a transient window by itself. Xwayland under a headless compositor
  # has no input devices (XTest would bring it down), so only windows that open by themselves
  # are looked at.
  windows() { xwininfo -root -tree | awk '/\("vspl" "vspl"\)/ && $0 !~ / 1x1\+/'; }
  lyrics_id() { windows | awk '/ "Lyrics/ {print $1; exit}'; }
  main_id() { windows | awk '!/ "Lyrics/ {print $1; exit}'; }
  both_shown() { [ -n "$(lyrics_id)" ] && [ -n "$(main_id)" ]; }
  check "the windows are X11 windows" wait_for 20 both_shown
  asked() { xprop -id "$1" WM_NORMAL_HINTS | sed -n 's/.*user specified location: //p'; }
  # Qt's other windows of the class come and go beside the main window: one of them asks.
  asks() { # asks <"Lyrics" or "other"> <place>
    local w
    for w in $(windows | awk -v want="$1" '(want == "Lyrics") == / "Lyrics/ {print $1}'); do
      [ "$(asked "$w")" = "$2" ] && return 0
    done
    return 1
  }
  if both_shown; then
    check "the main window asks for its saved place" wait_for 5 asks other "100, 80"
    check "the lyrics window asks for its saved place" wait_for 5 asks Lyrics "400, 200"
  fi
else
  check "no X display in this session" test -z "${DISPLAY:-}"
fi

# It plays, and closes through the desktop's media controls.
check "MPRIS answers" wait_for 20 mpris org.freedesktop.DBus.Peer.Ping
mpris org.mpris.MediaPlayer2.Player.Play > /dev/null
check "it plays" wait_for 10 status_is Playing
mpris org.mpris.MediaPlayer2.Quit > /dev/null
check "it ends on Quit" wait_for 15 sh -c "! kill -0 $pid"
wait "$pid" 2>/dev/null
pid=""
if [ "$case_name" = xwayland ]; then
  # On X11 the window knows its place: what is saved is where it was.
  check "a position is saved (got $(ini_value frmTop),$(ini_value frmLeft))" \
    test -n "$(ini_value frmTop)" -a -n "$(ini_value frmLeft)"
else
  check "the position saved is still $top,$left (got $(ini_value frmTop),$(ini_value frmLeft))" \
    test "$(ini_value frmTop),$(ini_value frmLeft)" = "$top,$left"
fi
if [ $failures -gt 0 ]; then
  echo "--- player output"; cat "$work/vspl.log"
fi
exit $((failures > 0))
