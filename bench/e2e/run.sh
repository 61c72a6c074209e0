#!/usr/bin/env bash
# A recorded day end to end, measured against the machine's floor.
#
#   bench/e2e/run.sh [BUILD_DIR] [--rounds N] [--memory-days N] [--noise LEVEL] [--compare-recorder]
#
# BUILD_DIR (default: build) must be configured with -DSTRESS_BUILD_BENCH=ON
# and a release build type; the script builds the programs it needs. It
# writes two recorded days (one sample a second) with make_recording, the
# smooth one and a noisy one (--noise LEVEL, default 30: most samples then
# become report points), and for each times the floors and the real
# emulation in rotation, in a private IPC namespace. With --memory-days N it
# also replays N smooth and N noisy days once each and prints the service's
# memory as each day starts. With --compare-recorder it times, for each day,
# the emulation with output_receiver against the same with result_recorder
# in its place, instead of against the floors.
set -euo pipefail
unset CDPATH

build=build
rounds=5
memory_days=0
compare=()
noise=30
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --memory-days) memory_days="$2"; shift 2 ;;
    --compare-recorder) compare=(--compare-recorder); shift ;;
    --noise) noise="$2"; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 1 ;;
    *) build="$1"; shift ;;
  esac
done

here=$(dirname -- "$0")
[[ "$here" == /* ]] || here=./$here
source_dir="$(cd -P -- "$here/../.." && pwd -P)"
[[ "$build" == /* ]] || build=./$build
build="$(cd -P -- "$build" && pwd -P)"
cmake --build "$build" -j2 --target e2e_day e2e_relay stress_service input_provider \
  output_receiver result_recorder make_recording >/dev/null

if ! unshare --ipc true 2>/dev/null; then
  echo "needs a private IPC namespace (unshare --ipc): the queue names are system-wide" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/e2e_day.XXXXXX")"
trap 'rm -rf "$work"' EXIT

recorder="$build/tools/make_recording/make_recording"
echo "commit $(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)"
for kind in smooth noisy; do
  level=0
  [[ "$kind" == noisy ]] && level="$noise"
  mkdir -p "$work/runs-$kind"
  "$recorder" --out "$work/$kind" --days 1 --noise "$level" >/dev/null
  echo
  echo "== the $kind day (--noise $level): $(du -sh "$work/$kind" | cut -f1) in $work/$kind"
  unshare --ipc -- "$build/bench/e2e/e2e_day" --bin "$build" --recording "$work/$kind" \
    --work "$work/runs-$kind" --rounds "$rounds" "${compare[@]}"
  rm -rf "$work/$kind" "$work/runs-$kind"
done

if [[ "$memory_days" -gt 0 ]]; then
  for kind in smooth noisy; do
    level=0
    [[ "$kind" == noisy ]] && level="$noise"
    mkdir -p "$work/memory-$kind"
    "$recorder" --out "$work/days-$kind" --days "$memory_days" --noise "$level" >/dev/null
    echo
    echo "== $memory_days $kind days (--noise $level)"
    unshare --ipc -- "$build/bench/e2e/e2e_day" --bin "$build" --recording "$work/days-$kind" \
      --work "$work/memory-$kind" --memory
    rm -rf "$work/days-$kind" "$work/memory-$kind"
  done
fi
