#!/usr/bin/env bash
# Runs one emulation of recorded plant days through the four programs:
#
#   scripts/emulate.sh [--overwrite] [--tz ZONE] [RECORDING_DIR] [OUTPUT_DIR]
#
# RECORDING_DIR holds qbx1_YYYY_MM_DDM.stress / ...T.stress pairs; without it a
# built-in sample recording (two days with a power reduction each day and two
# support faults that drive a node over its stress limit) is generated into a
# temporary folder. The daily reports go to OUTPUT_DIR (a fresh folder when
# none is given) under qbx1_YYYY_MM/qbx1_YYYY_MM_DD_TirelS.trl, every result
# record into OUTPUT_DIR/results.sqlite, the programs' own output into
# OUTPUT_DIR/emulation_logs/<run>/.
#
# Everything that can be checked is checked before anything is built or
# started: the recording (every M file with its T file), the output folder
# (writable, not in use by another run, no reports or results of the days
# about to be replayed unless --overwrite is given).
#
# The replay writes the recording's clock as UTC time stamps, so the programs
# run with TZ=UTC: the protocol then shows the recorded times and each report
# covers one recorded day. --tz ZONE runs them in another zone.
#
# The run happens in private IPC and pid namespaces where they can be made:
# it never meets the queues of a service on the same machine, and nothing of
# it outlives the run. Where none can be made, it refuses to start while such
# a service or stale queues are about.
#
# SIGINT (Ctrl-C) and SIGTERM stop the run the same way, whether it runs in
# the foreground or the background: the watchdog stops the programs and the
# service writes the protocol of the day in hand.
#
# Exit status: 0 when every recorded sample was computed and every report
# written; 130 (SIGINT) or 143 (SIGTERM) when stopped; 1 otherwise, with the
# reason on the console.
#
# EMULATE_BIN_DIR=<build tree> uses programs built there instead of building.
set -euo pipefail
unset CDPATH

# A script started in the background by another script begins with SIGINT
# ignored, and bash cannot trap a signal ignored at its start: start again
# with the default handling, so that SIGINT stops a background run too.
signals_ignored_at_start() {
  local mask
  mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$$/status" 2>/dev/null) || return 1
  [[ -n "$mask" ]] && (((16#$mask & 0x4002) != 0))  # SIGINT, SIGTERM
}
if [[ -z "${EMULATE_SIGNALS_RESET:-}" ]] && signals_ignored_at_start; then
  EMULATE_SIGNALS_RESET=1 exec env --default-signal=INT,TERM "$BASH" "${BASH_SOURCE[0]}" "$@"
fi

# A relative path is made explicit first: "cd -" would mean the previous
# folder, and a folder named "-" is still a folder.
absolute_dir() {
  local path=$1
  [[ "$path" == /* ]] || path=./$path
  (cd -P -- "$path" && pwd -P)
}

script_dir=$(absolute_dir "$(dirname -- "${BASH_SOURCE[0]}")")
root=$(absolute_dir "$script_dir/..")
script="$script_dir/$(basename -- "${BASH_SOURCE[0]}")"
source "$script_dir/emulation_run.sh"
source "$script_dir/emulation_summary.sh"

generated=""  # the temporary sample recording, removed at exit

die() {
  echo "emulate: $*" >&2
  exit 1
}

usage_line() {
  echo "usage: $script [--overwrite] [--tz ZONE] [RECORDING_DIR] [OUTPUT_DIR]"
}

usage() {
  usage_line >&2
  exit 1
}

help() {
  usage_line
  cat <<'EOF'
Replays the recording through the stress service and reports every day.
  RECORDING_DIR  qbx1_YYYY_MM_DDM.stress / qbx1_YYYY_MM_DDT.stress pairs
                 (default: a generated sample recording of 2 days)
  OUTPUT_DIR     reports, results.sqlite, charts/ and emulation_logs/
                 (default: a fresh temporary folder)
  --overwrite    replace reports and stored results of the replayed days
  --tz ZONE      time zone of the programs (default UTC: the recorded times)
EOF
  exit 0
}

# --- the recording -----------------------------------------------------------

# Lists the folder's recorded files (never using its path as a pattern) and
# refuses a recording the replay would read only in part: a file without its
# partner, a name without a date. Sets recorded_days (YYYY-MM-DD) and
# recorded_m (the M file names), both in the replay's order.
check_recording() {
  local folder=$1 name day
  local -A m_names=() t_names=()
  local -a unpaired=() undated=() names=()
  [[ -d "$folder" ]] || die "$folder is not a folder"
  mapfile -d '' names < <(find "$folder/" -mindepth 1 -maxdepth 1 -xtype f -name 'qbx1*.stress' \
    -printf '%f\0' | LC_ALL=C sort -z)
  for name in "${names[@]}"; do
    case "$name" in
      *M.stress) m_names[$name]=1 ;;
      *T.stress) t_names[$name]=1 ;;
    esac
  done
  [[ ${#m_names[@]} -gt 0 || ${#t_names[@]} -gt 0 ]] ||
    die "no recorded days (qbx1_YYYY_MM_DDM.stress with its T file) in $folder"
  recorded_days=()
  recorded_m=()
  for name in "${names[@]}"; do
    case "$name" in
      *M.stress)
        [[ -n "${t_names[${name%M.stress}T.stress]:-}" ]] ||
          unpaired+=("$folder/$name has no T file ${name%M.stress}T.stress")
        if [[ "$name" =~ ([0-9]{4})_([0-9]{2})_([0-9]{2})M\.stress$ ]] &&
          day="${BASH_REMATCH[1]}-${BASH_REMATCH[2]}-${BASH_REMATCH[3]}" &&
          date -u -d "$day" +%F >/dev/null 2>&1; then
          recorded_days+=("$day")
          recorded_m+=("$name")
        else
          undated+=("$folder/$name")
        fi
        ;;
      *T.stress)
        [[ -n "${m_names[${name%T.stress}M.stress]:-}" ]] ||
          unpaired+=("$folder/$name has no M file ${name%T.stress}M.stress")
        ;;
    esac
  done
  for name in "${unpaired[@]}"; do echo "emulate: $name" >&2; done
  for name in "${undated[@]}"; do echo "emulate: $name has no date (qbx1_YYYY_MM_DDM.stress)" >&2; done
  [[ ${#unpaired[@]} -eq 0 && ${#undated[@]} -eq 0 ]] ||
    die "the recording in $folder is incomplete: every day needs its M and its T file"
  return 0
}

# --- the output folder ---------------------------------------------------------

# The days the service's protocol will cover: the recorded days as the
# programs' zone sees them.
protocol_days() {
  local day
  for day in "${recorded_days[@]}"; do
    date -d "@$(date -u -d "$day" +%s)" +%F
    date -d "@$(($(date -u -d "$day" +%s) + 86399))" +%F
  done | sort -u
}

# WHERE clause selecting the recorded seconds of the recording's days.
recorded_ranges_sql() {
  local day start clause=""
  for day in "${recorded_days[@]}"; do
    start=$(date -u -d "$day" +%s)
    clause+="${clause:+ OR }(time_s >= $start AND time_s < $((start + 86400)))"
  done
  echo "$clause"
}

# True when the sqlite3 command is there (installed now if need be).
have_sqlite() {
  command -v sqlite3 >/dev/null || "$root/scripts/install_deps.sh" >&2
}

need_sqlite() {
  have_sqlite || die "reading $1 needs the sqlite3 command (Debian package sqlite3)"
}

# Why the results database $1 (or its -wal or -shm file) must not be opened,
# on standard output; false when it may be. The sqlite3 command opens by
# name and would wait for ever on a FIFO, and the run may be root's: what
# sits under each name is checked first, as result_recorder checks it.
database_file_refusal() {
  local file owner mode
  for file in "$1" "$1-wal" "$1-shm"; do
    if [[ -L "$file" ]]; then
      echo "$file is a symbolic link"
      return 0
    fi
    [[ -e "$file" ]] || continue
    if [[ ! -f "$file" ]]; then
      echo "$file is not a regular file"
      return 0
    fi
    read -r owner mode < <(stat -c '%u %a' -- "$file")
    if [[ $owner != 0 && $owner != "$EUID" ]] || ((8#$mode & 2)); then
      printf '%s refused: owner uid %s, mode %04o (it must belong to this user or root and not be writable by others)\n' \
        "$file" "$owner" "$((8#$mode))"
      return 0
    fi
  done
  return 1
}

# Makes, locks and checks the output folder; refuses to replace the reports
# or stored results of the days about to be replayed unless told to.
prepare_output() {
  local probe day report stored=0 ranges refusal clear
  local -a existing=()
  if [[ -z "$output" ]]; then
    output=$(mktemp -d "${TMPDIR:-/tmp}/emulation_output.XXXXXX")
  else
    mkdir -p -- "$output" 2>/dev/null || die "cannot create the output folder $output"
  fi
  output=$(absolute_dir "$output") || die "cannot enter the output folder $output"
  probe=$(mktemp -p "$output" .emulate_probe.XXXXXX 2>/dev/null) ||
    die "cannot write into the output folder $output"
  rm -f -- "$probe"
  exec {output_lock}<"$output"
  flock -n "$output_lock" || die "$output is in use by another emulation run"

  while IFS= read -r day; do
    report="$output/qbx1_${day:0:4}_${day:5:2}/qbx1_${day//-/_}_TirelS.trl"
    [[ -e "$report" ]] && existing+=("$report")
  done < <(protocol_days)
  database="$output/results.sqlite"
  if refusal=$(database_file_refusal "$database"); then
    die "$refusal"
  elif [[ -e "$database" ]]; then
    need_sqlite "$database"
    ranges=$(recorded_ranges_sql)
    stored=$(sqlite3 -readonly "$database" "SELECT count(*) FROM results WHERE $ranges" 2>&1) ||
      die "cannot read $database: $stored"
    ((stored == 0)) || existing+=("$database ($stored stored results of the recorded days)")
  fi
  [[ ${#existing[@]} -eq 0 ]] && return 0
  if [[ -z "$overwrite" ]]; then
    for report in "${existing[@]}"; do echo "emulate: already there: $report" >&2; done
    die "$output already holds results of the days in this recording;" \
      "give --overwrite to replace them, or choose another output folder"
  fi
  echo "replacing the reports and stored results of the recorded days in $output"
  if ((stored > 0)); then
    # The event log and the records kept apart of those days go with them;
    # a version-1 file has neither yet (the recorder makes its events).
    clear="DELETE FROM results WHERE $ranges;"
    if [[ $(sqlite3 -readonly "$database" \
      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'events'") == 1 ]]; then
      clear+=" DELETE FROM events WHERE ${ranges//time_s/start_s};"
      clear+=" DELETE FROM superseded WHERE $ranges;"
    fi
    sqlite3 "$database" "BEGIN; $clear COMMIT;" || die "cannot clear the recorded days in $database"
  fi
  return 0
}

# A folder of its own for each run's logs, so runs into one output folder
# never mix theirs.
make_log_folder() {
  local base
  base="$output/emulation_logs/run_$(date -u +%Y-%m-%d_%H-%M-%S)"
  logs=$base
  local n=1
  while ! mkdir -p -- "$(dirname -- "$logs")" || ! mkdir -- "$logs" 2>/dev/null; do
    [[ -d "$(dirname -- "$logs")" ]] || die "cannot create $(dirname -- "$logs")"
    n=$((n + 1))
    logs="${base}_$n"
  done
}

check_zone() {
  local zone=$1
  [[ "$zone" != *..* && -f "/usr/share/zoneinfo/$zone" ]] && return 0
  # A POSIX zone text such as "EST5EDT" or "<+03>-3" needs no zone file.
  [[ "$zone" =~ ^(<[-+A-Za-z0-9]+>|[A-Za-z]{3,})[-+]?[0-9] ]] && return 0
  die "unknown time zone $zone (a name under /usr/share/zoneinfo, e.g. Europe/Berlin)"
}

# --- programs ----------------------------------------------------------------

program_path() {  # program_path BUILD_DIR NAME
  case "$2" in
    stress_service) echo "$1/service/stress_service" ;;
    input_provider) echo "$1/input_provider/input_provider" ;;
    result_recorder) echo "$1/result_recorder/result_recorder" ;;
    stress_charts) echo "$1/stress_charts/stress_charts" ;;
    emulation_control | replay_guard) echo "$1/emulation_control/$2" ;;
    make_recording) echo "$1/tools/make_recording/make_recording" ;;
  esac
}

# The programs of a run; the charts where the source tree has them.
wanted_programs() {
  programs=(stress_service input_provider result_recorder emulation_control replay_guard make_recording)
  grep -qE "(add_executable|add_stress_program)\(stress_charts[[:space:]]" "$root/stress_charts/CMakeLists.txt" 2>/dev/null &&
    programs+=(stress_charts)
  return 0
}

# The emulation's own build tree: only the programs, always optimized the
# way the benchmarks measure them. The tests build elsewhere (build/ and
# build-sanitize/), so neither changes the other's settings.
emulate_build_dir="$root/build-emulate"
emulate_build_settings=(-DCMAKE_BUILD_TYPE=Release -DSTRESS_BUILD_TESTS=OFF -DSTRESS_BUILD_BENCH=OFF
  -DSTRESS_BUILD_FUZZ=OFF -DSTRESS_SANITIZE=OFF -DSTRESS_WERROR=OFF)

build_programs() {
  local build=$1 log
  if ! command -v cmake >/dev/null || ! command -v c++ >/dev/null || ! command -v sqlite3 >/dev/null ||
    [[ ! -f /usr/include/sqlite3.h ]]; then
    "$root/scripts/install_deps.sh" ||
      die "cannot build without cmake, a C++ compiler and SQLite (Debian packages libsqlite3-dev, sqlite3)"
  fi
  log=$(mktemp "${TMPDIR:-/tmp}/emulate_build.XXXXXX")
  echo "building the programs in $build ..."
  # Configured again every time, so that programs added since are known.
  cmake -S "$root" -B "$build" "${emulate_build_settings[@]}" >"$log" 2>&1 ||
    { cat "$log" >&2; rm -f "$log"; die "configuring the build failed"; }
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${programs[@]}" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; rm -f "$log"; die "building the programs failed (full log above)"; }
  rm -f "$log"
}

# Holds the build folder for the whole run (shared), and alone while
# building, so that no run rebuilds the programs another one is running.
# A run that finds the folder in use runs the programs as they are.
provide_programs() {
  local build program
  if [[ -n "${EMULATE_BIN_DIR:-}" ]]; then
    bin_dir=$(absolute_dir "$EMULATE_BIN_DIR" 2>/dev/null) || die "no build tree at $EMULATE_BIN_DIR"
    exec {build_lock}<"$bin_dir"
    flock -s "$build_lock"
  else
    build=$emulate_build_dir
    mkdir -p -- "$build"
    exec {build_lock}<"$build"
    if flock -n -x "$build_lock"; then
      build_programs "$build"
      flock -s "$build_lock"
    else
      echo "another emulation run is using $build; running its programs as they are"
      flock -s "$build_lock"
    fi
    bin_dir=$build
  fi
  for program in "${programs[@]}"; do
    [[ -x "$(program_path "$bin_dir" "$program")" ]] || die "$program is missing in $bin_dir"
  done
}

# --- queues of other runs ----------------------------------------------------

# Outside a private IPC namespace the queue names are shared with the whole
# machine: never start next to a running service, replay or watchdog, and
# never feed stale samples of an earlier run into this one.
refuse_shared_queues() {
  local name pids queue
  for name in stress_service input_provider output_receiver result_recorder emulation_control; do
    if pids=$(pgrep -x "$name" 2>/dev/null); then
      die "a $name is running (pid $(echo $pids)); its queues would be shared with this run." \
        "Stop it first, or run where a private IPC namespace can be made (as root, or with user namespaces enabled)."
    fi
  done
  if [[ -d /dev/mqueue ]]; then
    for queue in steamgen_input_mq_s steamgen_output_mq_s; do
      [[ -e /dev/mqueue/$queue ]] &&
        die "the queue /$queue is left from an earlier run; remove it (rm /dev/mqueue/$queue) and start again"
    done
  else
    echo "emulate: warning: cannot look for stale queues (/dev/mqueue is not mounted)" >&2
  fi
  return 0
}

# --- the run -------------------------------------------------------------------

# Runs the programs in a session of their own (and namespaces where they can
# be made), so a terminal's Ctrl-C reaches only this script, which stops the
# run the one way it stops on SIGTERM.
start_run() {
  # A /proc of the namespace's own: programs that read their own process
  # entries (the leak checker of sanitizer builds does) need it.
  local -a isolate=() namespaces=(--ipc --pid --fork --mount-proc --kill-child)
  if unshare "${namespaces[@]}" true 2>/dev/null; then
    isolate=(unshare "${namespaces[@]}" --)
  elif unshare --user --map-root-user "${namespaces[@]}" true 2>/dev/null; then
    isolate=(unshare --user --map-root-user "${namespaces[@]}" --)
  else
    refuse_shared_queues
  fi
  run_isolated=${isolate[0]:-}
  run_status=0
  stop_signal=""
  run=""
  trap 'stop_run INT' INT
  trap 'stop_run TERM' TERM
  EMULATE_RUN=1 setsid "${isolate[@]}" "$BASH" "$script" --run "$bin_dir" "$recording" "$output" \
    "$logs" "$samples_total" "$recording_step" "${#recorded_days[@]}" </dev/null &
  run=$!
  [[ -z "$stop_signal" ]] || stop_run "$stop_signal"
  wait_for "$run" || run_status=$?
  trap - INT TERM
  run=""
}

# The run's own shell: the child of unshare when namespaces are used.
run_shell_pid() {
  local child=""
  [[ -z "$run_isolated" ]] || child=$(pgrep -P "$run" 2>/dev/null | head -n 1) || true
  echo "${child:-$run}"
}

stop_run() {
  stop_signal=$1
  [[ -n "$run" ]] || return 0
  local target
  target=$(run_shell_pid)
  kill -TERM "$target" 2>/dev/null || true
}

cleanup() {
  if [[ -n "${run:-}" ]] && kill -0 "$run" 2>/dev/null; then
    kill -TERM "$(run_shell_pid)" 2>/dev/null || true
    wait_gone "$run" 15 || kill -KILL "$run" 2>/dev/null || true
  fi
  [[ -n "$generated" ]] && rm -rf -- "$generated"
  return 0
}

main() {
  local recording="" status=0
  overwrite=""
  zone=UTC
  output=""
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --help | -h) help ;;
      --overwrite) overwrite=1 ;;
      --tz)
        [[ $# -ge 2 ]] || usage
        zone=$2
        shift
        ;;
      --) shift; break ;;
      -?*) usage ;;
      *) break ;;
    esac
    shift
  done
  [[ $# -le 2 ]] || usage
  recording=${1:-}
  output=${2:-}
  check_zone "$zone"
  export TZ=$zone
  trap cleanup EXIT

  if [[ -n "$recording" ]]; then
    local given=$recording
    recording=$(absolute_dir "$given" 2>/dev/null) || die "$given is not a folder"
    check_recording "$recording"
    prepare_output
  fi
  wanted_programs
  provide_programs
  if [[ -z "$recording" ]]; then
    generated=$(mktemp -d "${TMPDIR:-/tmp}/emulation_recording.XXXXXX")
    echo "generating the sample recording in $generated ..."
    "$(program_path "$bin_dir" make_recording)" --out "$generated" --days 2 --step 5 >/dev/null ||
      die "generating the sample recording failed"
    recording=$generated
    check_recording "$recording"
    prepare_output
  fi
  measure_recording "$recording"
  make_log_folder
  echo "recording: $recording (${#recorded_days[@]} day(s), $samples_total samples)"
  echo "output:    $output"
  echo "time zone: $TZ"

  start_run
  summarize_run || status=$?
  exit "$status"
}

if [[ "${1:-}" == "--run" && -n "${EMULATE_RUN:-}" ]]; then
  shift
  run_emulation "$@"
  exit $?
fi
main "$@"
