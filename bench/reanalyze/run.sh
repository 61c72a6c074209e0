#!/usr/bin/env bash
# Figures of the archive re-analysis on a generated year:
#
#   bench/reanalyze/run.sh BUILD_DIR [--days N] [--live-days N] [--workers N]
#
# Generates a recording of N days (default 365) at a 10 s step and a noisy
# day (--noise 30) at 1 s, re-analyses both with stress_reanalyze, then runs
# the live pipeline (input_provider -> stress_service -> result_recorder) on
# the first --live-days days of the year (default 3) and on the noisy day in
# a private IPC namespace, and prints samples per second of both, their
# ratio, the peak memory per worker and the time spent reading, computing
# and storing. Not part of the test suite: the year alone is 4.7 GB.
set -euo pipefail
unset CDPATH

build=${1:?usage: $0 BUILD_DIR [--days N] [--live-days N] [--workers N]}
shift
days=365 live_days=3 workers=$(nproc)
while [[ $# -gt 0 ]]; do
  case $1 in
    --days) days=$2; shift 2 ;;
    --live-days) live_days=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 1 ;;
  esac
done
build=$(cd "$build" && pwd)
make_recording=$build/tools/make_recording/make_recording
reanalyze=$build/stress_reanalyze/stress_reanalyze
export TZ=UTC

work=$(mktemp -d "${TMPDIR:-/tmp}/reanalyze_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "generating $days days at a 10 s step and a noisy day at 1 s into $work"
"$make_recording" --out "$work/year" --days "$days" --step 10 --start 2023-01-01 >/dev/null
"$make_recording" --out "$work/noisy" --days 1 --step 1 --noise 30 --start 2024-03-07 >/dev/null
du -sh "$work/year" "$work/noisy"

figures() {  # the summary's figures line of a run's output, with the CPU per sample
  grep -E '^[0-9]+ samples in ' "$1" |
    sed -E 's/^([0-9]+) samples.*\(([0-9.]+) CPU s\).*the run.s CPU ([0-9.]+) s.*$/& ## \1 \2 \3/' |
    awk -F' ## ' '{ print $1; split($2, f, " "); printf "  CPU in all %.1f s, %.1f us per sample\n", f[2] + f[3], (f[2] + f[3]) / f[1] * 1e6 }'
}

echo
echo "== re-analysis of the year (-j $workers)"
"$reanalyze" "$work/year" "$work/out_year" -j "$workers" >"$work/year.log"
figures "$work/year.log"
echo "== re-analysis of the noisy day (-j $workers)"
"$reanalyze" "$work/noisy" "$work/out_noisy" -j "$workers" >"$work/noisy.log"
figures "$work/noisy.log"

# Waits until a started program's log holds its ready line (it ends the
# measurement when the program ended instead).
ready() {
  local pid=$1 log=$2 line=$3
  until grep -q -- "$line" "$log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "not started: $(cat "$log")" >&2; exit 1; }
    sleep 0.05 # the interval between looks at the log
  done
}

# The live pipeline on a recording folder: samples per second from the
# start of the replay to the last record stored.
live() {
  local recording=$1 out=$2 expected=$3
  mkdir -p "$out"
  "$build/result_recorder/result_recorder" "$out/results.sqlite" >"$out/recorder.log" 2>&1 &
  local recorder=$!
  ready "$recorder" "$out/recorder.log" "recording into"
  "$build/service/stress_service" "$out" >"$out/service.log" 2>&1 &
  local service=$!
  ready "$service" "$out/service.log" "Output_provider: mq_open success"
  local start end stored=0
  start=$(date +%s.%N)
  "$build/input_provider/input_provider" "$recording" >"$out/provider.log" 2>&1
  while [[ $stored -lt $expected ]]; do
    sleep 0.2 # the interval between looks at the database
    stored=$(sqlite3 "$out/results.sqlite" 'SELECT count(*) FROM results' 2>/dev/null || echo 0)
  done
  end=$(date +%s.%N)
  kill -TERM "$service" "$recorder"
  wait "$service" "$recorder" || true
  # The CPU time of the three programs: the shell's children, all ended.
  local cpu
  times >"$out/times.txt"  # in this shell: a subshell would have no children
  cpu=$(tail -n 1 "$out/times.txt" | awk '{ split($1, u, "m"); split($2, s, "m"); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
  echo "$expected $start $end $cpu" | awk '{ printf "%d samples in %.1f s: %.0f samples per second; CPU %.1f s, %.1f us per sample\n", $1, $3 - $2, $1 / ($3 - $2), $4, $4 / $1 * 1e6 }'
}
export -f live
export build

mkdir -p "$work/live_year"
for file in $(ls "$work/year" | sort | head -n $((2 * live_days))); do
  ln "$work/year/$file" "$work/live_year/$file"
done
year_samples=$(sqlite3 "$work/out_year/results.sqlite" \
  "SELECT count(*) FROM results WHERE time_s < strftime('%s', '2023-01-01', '+$live_days days')")
noisy_samples=$(sqlite3 "$work/out_noisy/results.sqlite" 'SELECT count(*) FROM results')

run_live() {  # in a private IPC namespace where one can be made
  if unshare --ipc true 2>/dev/null; then
    unshare --ipc bash -c "live $*"
  else
    live "$@"
  fi
}
echo "== live pipeline, first $live_days days of the year"
run_live "$work/live_year" "$work/live_out_year" $((year_samples - 1)) | tee "$work/live_year.txt"
echo "== live pipeline, the noisy day"
run_live "$work/noisy" "$work/live_out_noisy" $((noisy_samples - 1)) | tee "$work/live_noisy.txt"

rate() { sed -E 's/.*: ([0-9]+) samples per second.*/\1/'; }
echo
echo "== ratios (re-analysis / live pipeline with the recorder)"
paste <(figures "$work/year.log" | head -n 1 | rate) <(rate <"$work/live_year.txt") |
  awk '{ printf "smooth year at 10 s: %.1fx\n", $1 / $2 }'
paste <(figures "$work/noisy.log" | head -n 1 | rate) <(rate <"$work/live_noisy.txt") |
  awk '{ printf "noisy day at 1 s:    %.1fx\n", $1 / $2 }'
