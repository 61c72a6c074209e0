# The run phase of scripts/emulate.sh (sourced by it): starts the programs,
# shows the progress and stops everything when the replay ends or the run is
# interrupted. Runs as a shell of its own, in a session (and, where they can
# be made, IPC and pid namespaces) of its own.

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

# True once the process is gone, false when it still runs after the given
# seconds.
wait_gone() {
  local pid=$1 tenths=$(($2 * 10))
  while kill -0 "$pid" 2>/dev/null; do
    ((tenths-- > 0)) || return 1
    sleep 0.1 # the interval between looks
  done
  return 0
}

clock_of() {  # clock_of SECONDS -> H:MM:SS
  local s=$1
  printf '%d:%02d:%02d' $((s / 3600)) $((s / 60 % 60)) $((s % 60))
}

# Copies the replay's lines into its log and turns its file and hourly lines
# into one progress line: redrawn in place on a terminal, otherwise a plain
# line as each day starts and at most every ten seconds.
show_progress() {
  local log=$1 total=$2 step=$3 days=$4
  local line day=0 date="" hour=0 per_day done_samples elapsed rate left text
  local started=${EPOCHREALTIME/./} now shown=0 terminal=""
  [[ -t 1 ]] && terminal=1
  per_day=$(((total + days - 1) / (days > 0 ? days : 1)))
  exec {log_fd}>>"$log"
  while IFS= read -r line; do
    printf '%s\n' "$line" >&"$log_fd"
    case "$line" in
      "Process file "*)
        day=$((day + 1))
        hour=0
        date=""
        [[ "$line" =~ ([0-9]{4})_([0-9]{2})_([0-9]{2})M\.stress$ ]] &&
          date=" (${BASH_REMATCH[1]}-${BASH_REMATCH[2]}-${BASH_REMATCH[3]})"
        shown=0
        ;;
      "Time from day start "*) hour=${line#Time from day start } ;;
      *) continue ;;
    esac
    [[ "$hour" =~ ^[0-9]+$ ]] || hour=0
    now=${EPOCHREALTIME/./}
    done_samples=$(((day - 1) * per_day + hour * 3600 / step))
    ((done_samples <= total)) || done_samples=$total
    text="day $day of $days$date: $((total > 0 ? done_samples * 100 / total : 100))% of the recording"
    elapsed=$((now - started))
    if ((done_samples > 0 && elapsed > 0)); then
      rate=$((done_samples * 1000000 / elapsed))
      left=$(((total - done_samples) * elapsed / done_samples / 1000000))
      text+=", $rate samples/s, $(clock_of "$left") left"
    fi
    if [[ -n "$terminal" ]]; then
      printf '\r\033[K%s' "$text"
    elif ((shown == 0 || now - shown >= 10000000)); then
      printf '%s\n' "$text"
      shown=$now
    fi
  done
  [[ -n "$terminal" ]] && printf '\n'
  return 0
}

# Ends whatever of the run still runs: the helpers and the programs.
end_run_processes() {
  local pid
  local -a left=()
  for pid in "$@"; do
    [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null && left+=("$pid")
  done
  [[ ${#left[@]} -eq 0 ]] && return 0
  kill -TERM "${left[@]}" 2>/dev/null || true
  for pid in "${left[@]}"; do
    wait_gone "$pid" 3 || kill -KILL "$pid" 2>/dev/null || true
  done
  return 0
}

# The run's status when it was stopped by a signal; otherwise it ends with
# replay_guard's (0: every sample reached the service).
kRunInterrupted=200

# The run shell's trap, set before anything else it does: the stop goes to
# the watchdog once, whenever it comes.
interrupt_run() {
  [[ -z "${interrupted:-}" ]] || return 0
  interrupted=1
  [[ -z "${control:-}" ]] || kill -INT "$control" 2>/dev/null || true
}

# run_emulation BIN_DIR RECORDING OUTPUT LOGS SAMPLES STEP DAYS READY [--replace COVERAGE]
# READY is made once the traps are set (the caller sends a signal that came
# earlier again then); --replace goes to the recorder. EMULATE_RATE, when
# set, paces the replay (samples per second).
run_emulation() {
  local bin_dir=$1 recording=$2 output=$3 logs=$4 total=$5 step=$6 days=$7 ready=$8
  shift 8
  local guard_status=0
  # Global: the exit trap needs them after this function has returned.
  pipes="" receiver="" service="" guard="" control="" filter=""
  interrupted=${interrupted:-}
  trap 'end_run_processes "$control" "$guard" "$service" "$receiver" "$filter"; rm -rf -- "$pipes"' EXIT
  : >"$ready"
  [[ -z "$interrupted" ]] || return "$kRunInterrupted"
  pipes=$(mktemp -d "${TMPDIR:-/tmp}/emulation_pipes.XXXXXX")
  mkfifo "$pipes/replay"

  "$(program_path "$bin_dir" result_recorder)" "$output/results.sqlite" "$@" \
    >"$logs/result_recorder.log" 2>&1 &
  receiver=$!
  "$(program_path "$bin_dir" stress_service)" "$output" >"$logs/stress_service.log" 2>&1 &
  service=$!
  show_progress "$logs/input_provider.log" "$total" "$step" "$days" <"$pipes/replay" &
  filter=$!
  "$(program_path "$bin_dir" replay_guard)" "$(program_path "$bin_dir" input_provider)" "$recording" \
    ${EMULATE_RATE:+--rate "$EMULATE_RATE"} >"$pipes/replay" 2>&1 &
  guard=$!
  "$(program_path "$bin_dir" emulation_control)" "$guard" input_provider "$service" stress_service \
    "$receiver" result_recorder >"$logs/emulation_control.log" 2>&1 &
  control=$!
  [[ -z "$interrupted" ]] || kill -INT "$control" 2>/dev/null || true

  wait_for "$control" || true
  # A watchdog stopped before it had its own handler ends without stopping
  # the others: the stop is then done here, the way the watchdog does it.
  [[ -z "$interrupted" ]] || end_run_processes "$guard" "$service" "$receiver"
  wait_for "$guard" || guard_status=$?
  wait_for "$service" || true
  wait_for "$receiver" || true
  # The progress filter ends with the replay's output; a replay program
  # left behind by a killed guard would keep it open.
  wait_gone "$filter" 3 || true

  [[ -z "$interrupted" ]] || return "$kRunInterrupted"
  return "$guard_status"
}
