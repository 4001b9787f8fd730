#!/usr/bin/env bash
# The Debian packages the player needs to build, test and run, and an installer that
# fetches only the missing ones (apt-get as root, or through sudo).

VSPL_PACKAGES=(
  # build
  cmake g++ pkg-config make
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # lrelease: the translations (src/i18n/*.ts) compiled at build time
  qt6-l10n-tools
  libmpg123-dev libtag1-dev libfluidsynth-dev libsdl2-dev
  # libpulse's headers (the library itself is loaded by name when the output opens)
  libpulse-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libgtest-dev
  # the X server's own pointer state, read through the X11 platform's connection
  libxcb1-dev
  # the start-up benchmark watches the X server for the first window mapped
  libx11-dev
  # run: a General MIDI SoundFont and the fonts the windows are drawn with
  timgm6mb-soundfont fonts-liberation fonts-ipafont-gothic
  # tests, fixtures, screenshots and benchmarks
  xvfb xauth x11-apps x11-utils imagemagick ffmpeg sox lame twolame mpg123 fluidsynth
  python3 dbus dbus-daemon clang libclang-rt-14-dev
  python3-mutagen
  # a real desktop session for the tests (tests/support/with-session.sh)
  openbox pulseaudio pulseaudio-utils xdotool wmctrl x11-xserver-utils
  # a Wayland desktop for the tests: Weston with Xwayland, and Qt's Wayland platform
  weston xwayland qt6-wayland
  # the accessibility bus and the client library screen readers use, and the locale sources
  # the tests make en_US and ja_JP from (a clean machine has C.UTF-8 only)
  at-spi2-core python3-pyatspi locales
  # the desktop's own clients and validators, used by the tests
  playerctl desktop-file-utils xdg-utils appstream lintian man-db
  # the Debian package (run.sh --deb)
  dpkg-dev
)

vspl_missing_packages() {
  local p missing=()
  for p in "${VSPL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # Nothing at all when nothing is missing (printf of no arguments would print one empty line).
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
}

vspl_install_deps() {
  local missing
  mapfile -t missing < <(vspl_missing_packages)
  [ "${#missing[@]}" -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
      echo "Missing packages: ${missing[*]} (run as root or install sudo)" >&2; return 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
