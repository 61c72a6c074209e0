#!/usr/bin/env bash
# Runs one emulation of recorded plant days through the four programs:
#
#   scripts/emulate.sh [RECORDING_DIR] [OUTPUT_DIR]
#
# RECORDING_DIR holds qbx1_YYYY_MM_DDM.stress / ...T.stress pairs; without it a
# built-in sample recording (two days with a power reduction each day and two
# support faults that drive a node over its stress limit) is generated into a
# temporary folder. The daily reports go to OUTPUT_DIR (a fresh folder when
# none is given) under qbx1_YYYY_MM/qbx1_YYYY_MM_DD_TirelS.trl; the programs'
# own output goes to OUTPUT_DIR/emulation_logs/.
#
# The programs are built into build/ when needed. The run itself happens in
# a private IPC namespace where one can be made (as root, or through a user
# namespace), so that it can never meet the queues of a service running on the
# same machine. Where none can be made, it refuses to start while such a
# service or stale queues are about.
#
# The watchdog stops the run when the replay ends; it watches replay_guard,
# which ends only once the service has taken the last sample from the input
# queue, so every recorded sample reaches the protocol. Ctrl-C stops
# everything cleanly: the service writes the protocol of the day in hand.
#
# EMULATE_BIN_DIR=<build tree> uses programs built there instead of building.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
script="$root/scripts/$(basename "${BASH_SOURCE[0]}")"
limit=558.0
generated=""  # the temporary sample recording, removed at exit
programs=(stress_service input_provider output_receiver emulation_control replay_guard make_recording)

die() {
  echo "emulate: $*" >&2
  exit 1
}

usage() {
  echo "usage: $0 [RECORDING_DIR] [OUTPUT_DIR]" >&2
  exit 1
}

# --- programs ----------------------------------------------------------------

program_path() {  # program_path BUILD_DIR NAME
  case "$2" in
    stress_service) echo "$1/service/stress_service" ;;
    input_provider) echo "$1/input_provider/input_provider" ;;
    output_receiver) echo "$1/output_receiver/output_receiver" ;;
    emulation_control | replay_guard) echo "$1/emulation_control/$2" ;;
    make_recording) echo "$1/scripts/make_recording/make_recording" ;;
  esac
}

build_programs() {
  local build="$root/build" log
  if ! command -v cmake >/dev/null || ! command -v c++ >/dev/null; then
    "$root/scripts/install_deps.sh" || die "cannot build without cmake and a C++ compiler"
  fi
  log=$(mktemp "${TMPDIR:-/tmp}/emulate_build.XXXXXX")
  echo "building the programs in $build ..."
  # A build tree made earlier keeps its own settings; it is configured again
  # anyway, so that programs added since then are known to it.
  local -a settings=()
  [[ -f "$build/CMakeCache.txt" ]] || settings=(-DCMAKE_BUILD_TYPE=Release -DSTRESS_BUILD_TESTS=OFF)
  cmake -S "$root" -B "$build" "${settings[@]}" >"$log" 2>&1 ||
    { cat "$log" >&2; rm -f "$log"; die "configuring the build failed"; }
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${programs[@]}" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; rm -f "$log"; die "building the programs failed (full log above)"; }
  rm -f "$log"
  bin_dir=$build
}

# --- queues of other runs ----------------------------------------------------

# Outside a private IPC namespace the queue names are shared with the whole
# machine: never start next to a running service, replay or watchdog, and
# never feed stale samples of an earlier run into this one.
refuse_shared_queues() {
  local name pids queue
  for name in stress_service input_provider output_receiver emulation_control; do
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

# --- progress and summary ------------------------------------------------------

# Shows the replay's file and hourly lines; the watchdog redraws its status
# line in place after each of them.
show_replay_progress() {
  local line clear=""
  [[ -t 1 ]] && clear=$'\r\033[K'
  while IFS= read -r line; do
    case "$line" in
      "Process file "* | "Time from day start "*) printf '%s%s\n' "$clear" "$line" ;;
    esac
  done
}

# Prints one line per report file: the day, the nodes over the limit at the
# day's last sample (the protocol's deviation list) and the nodes whose range
# stress went over the limit during the day (its maxima table).
summarize_reports() {
  local output=$1 report day listed peaks days=0 over_days=0
  local -a reports
  mapfile -t reports < <(find "$output" -name 'qbx1_*_TirelS.trl' -type f | sort)
  echo
  if [[ ${#reports[@]} -eq 0 ]]; then
    echo "no daily report was written into $output"
    return 1
  fi
  echo "daily reports in $output:"
  for report in "${reports[@]}"; do
    days=$((days + 1))
    day=$(basename "$report" _TirelS.trl)
    day=${day#qbx1_}
    day=${day//_/-}
    # Deviation lines follow the first heading pair; maxima lines are
    # "name time value", where an empty time reads as two words.
    listed=$(awk '/^Зарегистрированные отклонения:/ { section++; getline; next }
                  section == 1 && NF { printf "%s ", $1 }' "$report")
    peaks=$(awk -v limit="$limit" '/^Зарегистрированные отклонения:/ { section++; getline; next }
                  section == 2 && $1 ~ /SR9/ && $NF + 0 > limit + 0 { printf "%s (%s at %s) ", $1, $NF, $2 }' \
      "$report")
    echo "  $report"
    if [[ -n "$peaks" ]]; then
      over_days=$((over_days + 1))
      echo "    $day: range stress over $limit during the day: ${peaks% }"
    else
      echo "    $day: no node over the range stress limit $limit"
    fi
    [[ -n "$listed" ]] && echo "    $day: over the limit at the end of the day: ${listed% }"
  done
  echo "$days day(s) computed, $over_days with nodes over the limit"
  return 0
}

# --- the run -------------------------------------------------------------------

# Waits for a child through any trapped signals; returns its exit status.
wait_for() {
  local pid=$1 status
  while :; do
    status=0
    wait "$pid" || status=$?
    # A trapped signal ends the wait early (status above 128) while the
    # child still runs.
    if ((status > 128)) && kill -0 "$pid" 2>/dev/null; then continue; fi
    return "$status"
  done
}

# Starts the three programs and the watchdog, waits for the watchdog, and
# tells whether the replay went through to its end.
run_emulation() {
  local recording=$1 output=$2 logs="$2/emulation_logs"
  local receiver service guard control guard_status=0 interrupted=0
  mkdir -p "$logs"

  "$(program_path "$bin_dir" output_receiver)" >"$logs/output_receiver.log" 2>&1 &
  receiver=$!
  "$(program_path "$bin_dir" stress_service)" "$output" >"$logs/stress_service.log" 2>&1 &
  service=$!
  "$(program_path "$bin_dir" replay_guard)" "$(program_path "$bin_dir" input_provider)" "$recording" \
    > >(tee "$logs/input_provider.log" | show_replay_progress) 2>&1 &
  guard=$!
  "$(program_path "$bin_dir" emulation_control)" "$guard" input_provider "$service" stress_service \
    "$receiver" output_receiver &
  control=$!

  # Ctrl-C reaches the watchdog and the service from the terminal as well;
  # the watchdog then stops the rest. A SIGINT or SIGTERM sent to this script
  # alone is handed to the watchdog the same way.
  trap 'interrupted=1; kill -INT "$control" 2>/dev/null || true' INT TERM
  wait_for "$control" || true
  trap - INT TERM
  wait "$guard" || guard_status=$?
  wait "$service" "$receiver" 2>/dev/null || true
  wait  # the progress filter

  if [[ $interrupted -eq 1 ]]; then
    echo "emulation interrupted; the service wrote the protocol of the day in hand"
    return 130
  fi
  if [[ $guard_status -ne 0 ]]; then
    echo "the replay did not finish (status $guard_status); see $logs/input_provider.log and $logs/stress_service.log"
    return 1
  fi
  echo "replay finished; every recorded sample reached the service"
  return 0
}

main() {
  [[ $# -le 2 ]] || usage
  [[ "${1:-}" == -* ]] && usage
  local recording=${1:-} output=${2:-} status=0

  if [[ -n "${EMULATE_BIN_DIR:-}" ]]; then
    bin_dir=$(cd "$EMULATE_BIN_DIR" && pwd)
  else
    build_programs
  fi
  local program
  for program in "${programs[@]}"; do
    [[ -x "$(program_path "$bin_dir" "$program")" ]] || die "$program is missing in $bin_dir"
  done

  if [[ -z "$recording" ]]; then
    generated=$(mktemp -d "${TMPDIR:-/tmp}/emulation_recording.XXXXXX")
    trap 'rm -rf "$generated"' EXIT
    echo "generating the sample recording in $generated ..."
    "$(program_path "$bin_dir" make_recording)" --out "$generated" --days 2 --step 5 >/dev/null ||
      die "generating the sample recording failed"
    recording=$generated
  fi
  [[ -d "$recording" ]] || die "$recording is not a folder"
  recording=$(cd "$recording" && pwd)
  compgen -G "$recording/qbx1*M.stress" >/dev/null || die "no recorded days (qbx1*M.stress) in $recording"

  if [[ -z "$output" ]]; then
    output=$(mktemp -d "${TMPDIR:-/tmp}/emulation_output.XXXXXX")
  else
    mkdir -p "$output" || die "cannot create $output"
  fi
  output=$(cd "$output" && pwd)
  echo "recording: $recording"
  echo "reports:   $output"

  # The run phase goes into a private IPC namespace when one can be made;
  # building and generating stay outside (a user namespace cannot install
  # packages).
  local -a isolate=()
  if unshare --ipc true 2>/dev/null; then
    isolate=(unshare --ipc --)
  elif unshare --user --map-root-user --ipc true 2>/dev/null; then
    isolate=(unshare --user --map-root-user --ipc --)
  fi
  if [[ ${#isolate[@]} -gt 0 ]]; then
    # The run phase is a background child, so it starts with SIGINT ignored
    # and cannot trap it: a Ctrl-C or SIGTERM of this script is handed on as
    # SIGTERM.
    EMULATE_IN_PRIVATE_IPC=1 EMULATE_BIN_DIR="$bin_dir" "${isolate[@]}" "$script" --run "$recording" "$output" &
    local run=$!
    trap 'kill -TERM "$run" 2>/dev/null || true' INT TERM
    wait_for "$run" || status=$?
    trap - INT TERM
  else
    refuse_shared_queues
    run_emulation "$recording" "$output" || status=$?
  fi
  [[ $status -eq 130 ]] && { summarize_reports "$output" || true; exit 130; }
  summarize_reports "$output" || status=1
  exit "$status"
}

if [[ "${1:-}" == "--run" && -n "${EMULATE_IN_PRIVATE_IPC:-}" ]]; then
  bin_dir=$EMULATE_BIN_DIR
  # The namespace is private, but the signals of the terminal still arrive.
  run_emulation "$2" "$3"
  exit $?
fi
main "$@"
