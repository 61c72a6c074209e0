#!/usr/bin/env bash
# Runs one emulation of recorded plant days (--help; the README tells all):
# the replay, the service and the recorder under the watchdog, then the end
# table and the charts. The folders are checked before anything is built; all
# else comes from the programs, which the script only starts and asks
# (input_provider --check, --known-zone, --progress; the recorder's --stored,
# --replace; stress_charts --table). The programs run with TZ=UTC unless --tz
# (the replay stamps the recorded clock as UTC, so each report covers one
# recorded day). Exit status: 0 when every recorded sample was computed and
# every report written; 130 or 143 when stopped; 1 otherwise.
set -euo pipefail
unset CDPATH

# Bash cannot trap a signal ignored at its start (SIGINT, for a script started
# in the background by another): start again with the default handling.
[[ -n "${EMULATE_SIGNALS_RESET:-}" ]] ||
  EMULATE_SIGNALS_RESET=1 exec env --default-signal=INT,TERM "$BASH" "${BASH_SOURCE[0]}" "$@"

# A relative path is made explicit first: "cd -" would mean the previous
# folder, and a folder named "-" is still a folder.
absolute_dir() { local path=$1; [[ "$path" == /* ]] || path=./$path; (cd -P -- "$path" && pwd -P); }

script_dir=$(absolute_dir "$(dirname -- "${BASH_SOURCE[0]}")")
root=$(absolute_dir "$script_dir/..")
script="$script_dir/$(basename -- "${BASH_SOURCE[0]}")"
source "$script_dir/emulation_run.sh"
source "$script_dir/emulation_summary.sh"

die() { echo "emulate: $*" >&2; exit 1; }
usage_line="usage: $script [--overwrite] [--tz ZONE] [--view [--rate N] [--keep-view]] [RECORDING_DIR] [OUTPUT_DIR]"
usage() { echo "$usage_line" >&2; exit 1; }

help() {
  cat <<EOF
$usage_line
Replays the recording through the stress service and reports every day.
  RECORDING_DIR  qbx1_YYYY_MM_DDM.stress / qbx1_YYYY_MM_DDT.stress pairs
                 (default: a generated sample recording of 2 days)
  OUTPUT_DIR     reports, results.sqlite, charts/ and emulation_logs/
                 (default: a fresh temporary folder)
  --overwrite    replace reports and stored results of the replayed days
  --tz ZONE      time zone of the programs (default UTC: the recorded times)
  --view         run the live view (stress_view) on the run's database, print its URL
  --rate N       replay N samples per second (default: as fast as they go)
  --keep-view    leave the live view running after the run until Ctrl-C
EOF
  exit 0
}

prepare_output() {  # makes, locks and checks the output folder
  local probe
  [[ -n "$output" ]] || output=$(mktemp -d "${TMPDIR:-/tmp}/emulation_output.XXXXXX")
  mkdir -p -- "$output" 2>/dev/null || die "cannot create the output folder $output"
  output=$(absolute_dir "$output") || die "cannot enter the output folder $output"
  probe=$(mktemp -p "$output" .emulate_probe.XXXXXX 2>/dev/null) && rm -f -- "$probe" ||
    die "cannot write into the output folder $output"
  exec {output_lock}<"$output"
  flock -n "$output_lock" || die "$output is in use by another emulation run"
  database="$output/results.sqlite"
}

# The replay's own check of the recording, told (its output stays for the
# programs); refuses a recording the replay would read only in part.
check_recording() {
  local line status=0 problems=0
  coverage=$(mktemp "${TMPDIR:-/tmp}/emulation_coverage.XXXXXX") && coverage_temp=$coverage
  "$(program_path input_provider)" --check "$recording" >"$coverage" || status=$?
  while IFS= read -r line; do
    case "$line" in
      "problem: no recorded days"*) echo "emulate: ${line#problem: }" >&2 ;;
      "problem: "*) echo "emulate: ${line#problem: }" >&2 && problems=1 ;;
      "recording "*) recording_size=${line##*: } ;;
      "report: "*) ;;
      *) echo "$line" ;;
    esac
  done <"$coverage"
  ((problems == 0)) || die "the recording in $recording is incomplete: every day needs its M and its T file"
  ((status == 0)) || exit 1
}

# Refuses to replace the reports or stored results of the recorded days
# unless told to; the recorder then replaces the stored days itself.
check_earlier_results() {
  local report stored=0 existing=()
  while read -r _ _ report; do
    [[ ! -e "$output/$report" ]] || existing+=("$output/$report")
  done < <(grep '^report: ' -- "$coverage")
  if [[ -e "$database" || -L "$database" ]]; then
    stored=$("$(program_path result_recorder)" --stored "$database" "$coverage" 2>&1) ||
      die "${stored#Result recorder: }"
    ((stored == 0)) || existing+=("$database ($stored stored results of the recorded days)")
  fi
  [[ ${#existing[@]} -gt 0 ]] || return 0
  if [[ -z "$overwrite" ]]; then
    for report in "${existing[@]}"; do echo "emulate: already there: $report" >&2; done
    die "$output already holds results of the days in this recording;" \
      "give --overwrite to replace them, or choose another output folder"
  fi
  echo "replacing the reports and stored results of the recorded days in $output"
}

# Each run's logs (and the check's output) in a folder of their own.
make_log_folder() {
  local base="$output/emulation_logs/run_$(date -u +%Y-%m-%d_%H-%M-%S)" n=1
  mkdir -p -- "$output/emulation_logs" && logs=$base || die "cannot create $output/emulation_logs"
  until mkdir -- "$logs" 2>/dev/null; do logs="${base}_$((++n))"; done
  mv -- "$coverage" "$logs/recording_coverage.txt" || die "cannot write into $logs"
  coverage="$logs/recording_coverage.txt" coverage_temp=""
}

declare -A program_folders=([stress_service]=service [input_provider]=input_provider
  [result_recorder]=result_recorder [stress_charts]=stress_charts [stress_view]=stress_view
  [emulation_control]=emulation_control [replay_guard]=emulation_control [make_recording]=tools/make_recording)
program_path() { echo "$bin_dir/${program_folders[$1]}/$1"; }
programs=(stress_service input_provider result_recorder emulation_control replay_guard make_recording stress_charts)

# The emulation's own build tree, configured every time (programs added since
# are known): only the programs, optimized as the benchmarks measure them (the
# tests build apart); the view's HTTP library is needed to configure the tree.
build_programs() {
  local log
  if ! command -v cmake >/dev/null || ! command -v c++ >/dev/null || [[ ! -f /usr/include/sqlite3.h ]] ||
    ! command -v pkg-config >/dev/null || [[ ! -f /usr/include/httplib.h ]]; then
    "$root/scripts/install_deps.sh" || die "cannot build without cmake, a C++ compiler, SQLite and cpp-httplib" \
      "(Debian packages libsqlite3-dev, libcpp-httplib-dev, pkg-config)"
  fi
  log=$(mktemp "${TMPDIR:-/tmp}/emulate_build.XXXXXX")
  echo "building the programs in $bin_dir ..."
  cmake -S "$root" -B "$bin_dir" -DCMAKE_BUILD_TYPE=Release -DSTRESS_BUILD_TESTS=OFF -DSTRESS_BUILD_BENCH=OFF \
    -DSTRESS_BUILD_FUZZ=OFF -DSTRESS_SANITIZE=OFF -DSTRESS_WERROR=OFF >"$log" 2>&1 ||
    { cat "$log" >&2; rm -f "$log"; die "configuring the build failed"; }
  cmake --build "$bin_dir" -j "$(nproc 2>/dev/null || echo 2)" --target "${programs[@]}" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; rm -f "$log"; die "building the programs failed (full log above)"; }
  rm -f "$log"
}

# Holds the build folder for the whole run (shared), alone while building: no
# run rebuilds the programs another runs; it runs them as they are.
# EMULATE_BIN_DIR=<build tree> runs the programs built there.
provide_programs() {
  local p
  if [[ -n "${EMULATE_BIN_DIR:-}" ]]; then
    bin_dir=$(absolute_dir "$EMULATE_BIN_DIR" 2>/dev/null) || die "no build tree at $EMULATE_BIN_DIR"
    exec {build_lock}<"$bin_dir"
  else
    bin_dir="$root/build-emulate"
    mkdir -p -- "$bin_dir"
    exec {build_lock}<"$bin_dir"
    if flock -n -x "$build_lock"; then build_programs; else
      echo "another emulation run is using $bin_dir; running its programs as they are"; fi
  fi
  flock -s "$build_lock"
  for p in "${programs[@]}"; do [[ -x "$(program_path "$p")" ]] || die "$p is missing in $bin_dir"; done
}

# Outside a private IPC namespace the queue names are the machine's: never
# start beside a running service, replay or watchdog, nor on stale samples.
refuse_shared_queues() {
  local name pids queue
  for name in stress_service input_provider output_receiver result_recorder emulation_control; do
    ! pids=$(pgrep -x "$name" 2>/dev/null) ||
      die "a $name is running (pid $(echo $pids)); its queues would be shared with this run." \
        "Stop it first, or run where a private IPC namespace can be made (as root, or with user namespaces enabled)."
  done
  [[ -d /dev/mqueue ]] ||
    { echo "emulate: warning: cannot look for stale queues (/dev/mqueue is not mounted)" >&2; return 0; }
  for queue in steamgen_input_mq_s steamgen_output_mq_s; do
    [[ ! -e /dev/mqueue/$queue ]] ||
      die "the queue /$queue is left from an earlier run; remove it (rm /dev/mqueue/$queue) and start again"
  done
}

# A signal before the run has started ends the script at once (the exit trap
# cleans up); once the run is started it goes on to the run's shell.
on_signal() {
  stop_signal=$1
  if [[ -z "${run:-}" ]]; then
    [[ -n "${run_done:-}" ]] || echo "emulate: stopped (SIG$1) before the run started" >&2
    exit $((128 + $(kill -l "$1")))
  fi
  stop_run
}

# The programs run in a shell of their own: this script started again with
# --run in a new session (a terminal's Ctrl-C reaches only this script) and in
# new IPC and pid namespaces where they can be made, which only a new process
# can enter (with its own /proc: sanitizers' leak check reads it).
start_run() {
  local namespaces; local -a isolate=() replace=()
  for namespaces in "--ipc --pid" "--user --map-root-user --ipc --pid"; do  # as root, else as a user
    unshare $namespaces --fork --mount-proc --kill-child true 2>/dev/null &&
      isolate=(unshare $namespaces --fork --mount-proc --kill-child --) && break
  done
  [[ ${#isolate[@]} -gt 0 ]] || refuse_shared_queues
  run_isolated=${isolate[0]:-} run_status=0
  [[ -z "$overwrite" ]] || replace=(--replace "$coverage")
  EMULATE_RUN=1 EMULATE_RATE=$rate setsid "${isolate[@]}" "$BASH" "$script" --run "$bin_dir" "$recording" \
    "$output" "$logs" "$coverage" "${replace[@]}" </dev/null & run=$!
  [[ -z "$stop_signal" ]] || stop_run
  wait_for "$run" || run_status=$?
  run="" run_done=1
}

run_shell_pid() {  # the child of unshare when namespaces are used
  local child=""
  [[ -z "$run_isolated" ]] || child=$(pgrep -P "$run" 2>/dev/null | head -n 1) || true
  echo "${child:-$run}"
}

# The stop file, then SIGTERM once the run's shell has its traps set (its
# ready file): that shell makes the ready file before it looks for the stop
# file, so a stop from the very first moment is never lost.
stop_run() {
  [[ -n "$run" ]] || return 0
  : >"$logs/.run_stop"
  [[ ! -f "$logs/.run_ready" ]] || kill -TERM "$(run_shell_pid)" 2>/dev/null || true
}

# The live view needs no queue: it runs beside the namespaces, reachable.
start_view() {
  local line="" view_log="$logs/stress_view.log"
  "$(program_path stress_view)" "$database" --listen "${EMULATE_VIEW_LISTEN:-127.0.0.1:8080}" >"$view_log" 2>&1 &
  view_pid=$!  # EMULATE_VIEW_LISTEN=ADDRESS:PORT
  for _ in $(seq 100); do
    line=$(grep -m 1 "^stress_view: serving " "$view_log" 2>/dev/null) && break
    kill -0 "$view_pid" 2>/dev/null || die "the live view did not start: $(cat "$view_log")"
    sleep 0.1 # the interval between looks at the log
  done
  [[ -n "$line" ]] || die "the live view did not start in 10 s"
  view_url=${line#* at } && echo "live view: $view_url"
}

keep_view() {
  echo "the live view stays at $view_url; Ctrl-C ends it"
  trap 'kill -TERM "$view_pid" 2>/dev/null || true' INT TERM
  wait_for "$view_pid" || true
  trap - INT TERM && view_pid=""
}

cleanup() {
  end_processes 5 "${view_pid:-}"
  if [[ -n "${run:-}" ]]; then
    kill -TERM "$(run_shell_pid)" 2>/dev/null || true; wait_gone "$run" 15 || kill -KILL "$run" 2>/dev/null || true
  fi
  rm -rf -- ${generated:+"$generated"} ${coverage_temp:+"$coverage_temp"}
}

main() {
  local status=0 reason
  overwrite="" zone=UTC output="" recording="" generated="" coverage="" coverage_temp="" stop_signal=""
  run="" view="" keep="" rate="" view_pid=""
  trap 'on_signal INT' INT; trap 'on_signal TERM' TERM; trap cleanup EXIT
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --help | -h) help ;;
      --overwrite) overwrite=1 ;;
      --view) view=1 ;;
      --keep-view) keep=1 ;;
      --rate) [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]{0,5}$ ]] || usage; rate=$2; shift ;;
      --tz) [[ $# -ge 2 ]] || usage; zone=$2; shift ;;
      --) shift; break ;;
      -?*) usage ;;
      *) break ;;
    esac
    shift
  done
  [[ $# -le 2 && ( -z "$keep" || -n "$view" ) ]] || usage
  [[ -z "$view" ]] || programs+=(stress_view)
  recording=${1:-} output=${2:-}
  export TZ=$zone
  [[ -z "$recording" ]] || recording=$(absolute_dir "$recording" 2>/dev/null) || die "$1 is not a folder"
  prepare_output
  provide_programs
  reason=$("$(program_path input_provider)" --known-zone "$zone") || die "$reason"
  if [[ -z "$recording" ]]; then
    recording=$(mktemp -d "${TMPDIR:-/tmp}/emulation_recording.XXXXXX") && generated=$recording
    echo "generating the sample recording in $recording ..."
    "$(program_path make_recording)" --out "$recording" --days 2 --step 5 >/dev/null ||
      die "generating the sample recording failed"
  fi
  check_recording
  check_earlier_results
  make_log_folder
  printf '%s\n' "recording: $recording ($recording_size)" "output:    $output" "time zone: $TZ"
  [[ -z "$view" ]] || start_view
  start_run
  summarize_run || status=$?
  [[ -z "$keep" ]] || keep_view
  exit "$status"
}

if [[ "${1:-}" == "--run" && -n "${EMULATE_RUN:-}" ]]; then
  trap 'interrupt_run' INT TERM
  run_emulation "${@:2}"; exit $?
fi
main "$@"
