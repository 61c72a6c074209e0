#!/usr/bin/env bash
# A recorded day end to end, measured against the machine's floor.
#
#   bench/e2e/run.sh [BUILD_DIR] [--rounds N] [--memory-days N] [--compare-recorder]
#
# BUILD_DIR (default: build) must be configured with -DSTRESS_BUILD_BENCH=ON
# and a release build type; the script builds the programs it needs. It
# writes one recorded day (one sample a second) with make_recording, then
# times the floor and the real emulation in alternation, in a private IPC
# namespace. With --memory-days N it also replays N recorded days once and
# prints the service's memory as each day starts. With --compare-recorder
# it times the emulation with output_receiver against the same with
# result_recorder in its place, instead of against the floor.
set -euo pipefail

build=build
rounds=5
memory_days=0
compare=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --memory-days) memory_days="$2"; shift 2 ;;
    --compare-recorder) compare=(--compare-recorder); shift ;;
    -*) echo "unknown option $1" >&2; exit 1 ;;
    *) build="$1"; shift ;;
  esac
done

source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$build" && pwd)"
cmake --build "$build" -j2 --target e2e_day e2e_relay stress_service input_provider \
  output_receiver result_recorder make_recording >/dev/null

if ! unshare --ipc true 2>/dev/null; then
  echo "needs a private IPC namespace (unshare --ipc): the queue names are system-wide" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/e2e_day.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$build/scripts/make_recording/make_recording" --out "$work/day" --days 1 >/dev/null
echo "one recorded day: $(du -sh "$work/day" | cut -f1) in $work/day;" \
  "commit $(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)"
unshare --ipc -- "$build/bench/e2e/e2e_day" --bin "$build" --recording "$work/day" \
  --work "$work" --rounds "$rounds" "${compare[@]}"

if [[ "$memory_days" -gt 0 ]]; then
  "$build/scripts/make_recording/make_recording" --out "$work/days" --days "$memory_days" \
    >/dev/null
  echo
  unshare --ipc -- "$build/bench/e2e/e2e_day" --bin "$build" --recording "$work/days" \
    --work "$work" --memory
fi
