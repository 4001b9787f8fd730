#!/usr/bin/env bash
# usage: wayland_test.sh <folder of bin/vspl> <samples folder> <with-session.sh>
# Two real sessions under Weston: one with Xwayland, one without.
set -euo pipefail
bin=$1 samples=$2 session=$3
here=$(cd "$(dirname "$0")" && pwd)
export VSPL_TEST_BIN=$bin VSPL_TEST_SAMPLES=$samples
status=0
"$session" --xwayland --dbus -- "$here/wayland_case.sh" xwayland || status=1
"$session" --weston --dbus -- "$here/wayland_case.sh" native || status=1
exit $status
