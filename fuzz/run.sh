#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them on their saved corpora.
#   fuzz/run.sh [--build DIR] [--seconds N] [--keep DIR] [target...]
# --build    the clang build folder (default build-fuzz; configured here when missing)
# --seconds  how long each target runs (default 60)
# --keep     a folder for the inputs each run adds (default: a temporary folder, removed), so the
#            corpus growth stays out of the tree; add good finds to fuzz/<target>/corpus by hand
# Targets by name (profile, mci_command, mci_open, vbmp3, wave_header, midi_header, avi_header);
# all when none is named. Before fuzzing, each target must show coverage in every source its
# fuzz.options names under "covers:" (a library built without the fuzzer's instrumentation
# would give none). Exits non-zero when a target crashes, leaks, times out, runs out of memory
# or misses its coverage; the input that did it is kept in <build>/fuzz-artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=build-fuzz seconds=60 keep=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --keep) keep=$2; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz/run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
case "$build" in /*) ;; *) build=$top/$build ;; esac

if [ ! -f "$build/fuzz/targets.txt" ]; then
  command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ is needed (scripts/deps.sh)" >&2; exit 1; }
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
mapfile -t entries < "$build/fuzz/targets.txt"
declare -A folder
all=()
for e in "${entries[@]}"; do
  [ -n "$e" ] || continue
  folder[${e%%=*}]=${e#*=}
  all+=("${e%%=*}")
done
[ ${#all[@]} -gt 0 ] || { echo "fuzz/run.sh: no fuzz targets in $build (clang is needed)" >&2; exit 1; }
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [ -n "${folder[$t]:-}" ] || { echo "fuzz/run.sh: no target $t (have: ${all[*]})" >&2; exit 2; }
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
printf '%-12s %9s %8s %8s %7s  %s\n' target runs exec/s cov units result
for t in "${targets[@]}"; do
  dir=${folder[$t]}
  exe=$build/bin/fuzz_$t
  options=() covers=()
  if [ -f "$dir/fuzz.options" ]; then
    while read -r line; do
      case "$line" in
        ''|'#'*) ;;
        covers:*) read -r -a covers <<< "${line#covers:}" ;;
        -dict=*) options+=("-dict=$dir/${line#-dict=}") ;;
        *) options+=("$line") ;;
      esac
    done < "$dir/fuzz.options"
  fi
  log=$work/$t.log
  # Coverage first: every source the target exists for must show covered functions.
  "$exe" -runs=0 -print_coverage=1 "$dir/corpus" > "$work/$t.cov" 2>&1 || true
  missing=()
  for c in "${covers[@]}"; do
    grep -qE "^COVERED_FUNC.*/$c:" "$work/$t.cov" || missing+=("$c")
  done
  units=${keep:+$keep/$t}
  units=${units:-$work/$t.units}
  mkdir -p "$units"
  status=0
  "$exe" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t-" "$units" "$dir/corpus" > "$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$( (grep -oE 'cov: [0-9]+' "$log" || true) | tail -1 | cut -d' ' -f2)
  added=$(find "$units" -type f | wc -l)
  result=ok
  if [ $status -ne 0 ]; then
    result="FAILED (exit $status; see $artifacts)"
    (grep -E 'ERROR|error:|runtime error|SUMMARY|Test unit written' "$log" || tail -3 "$log") | head -5 | sed 's/^/    /' >&2
  elif [ ${#missing[@]} -gt 0 ]; then
    result="NO COVERAGE of ${missing[*]}"
  fi
  [ "$result" = ok ] || failed+=("$t")
  printf '%-12s %9s %8s %8s %7s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "${cov:-?}" "$added" "$result"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: failed: ${failed[*]}" >&2
  exit 1
fi
