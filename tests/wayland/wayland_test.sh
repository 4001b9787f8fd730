#!/usr/bin/env bash
# usage: wayland_test.sh <folder of bin/vspl> <samples folder> <with-session.sh>
# Two real sessions under Weston: one with Xwayland, one without.
set -euo pipefail
bin=$1 samples=$2 session=$3
here=$(cd "$(dirname "$0")" && pwd)
export VSPL_TEST_BIN=$bin VSPL_TEST_SAMPLES=$samples
# A session that cannot start (77) skips its case; the test is skipped when no case ran.
status=0 ran=0
for c in "--xwayland xwayland" "--weston native"; do
  set -- $c
  code=0
  "$session" "$1" --dbus -- "$here/wayland_case.sh" "$2" || code=$?
  if [ $code -eq 77 ]; then
    echo "wayland_test: the $2 session did not start: skipped"
  else
    ran=1
    [ $code -eq 0 ] || status=1
  fi
done
[ $ran -eq 1 ] || exit 77
exit $status
