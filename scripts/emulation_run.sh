# The run phase of scripts/emulate.sh (sourced by it, run by its --run shell):
# starts the programs and stops them all when the replay ends or on a stop.

# Waits for a child through any trapped signals (which end a wait early,
# status above 128, while the child still runs); returns its exit status.
wait_for() {
  local status
  while :; do
    status=0
    wait "$1" || status=$?
    ((status > 128)) && kill -0 "$1" 2>/dev/null || return "$status"
  done
}

wait_gone() {  # wait_gone PID SECONDS: false when it still runs then
  local tenths=$(($2 * 10))
  while kill -0 "$1" 2>/dev/null; do ((tenths-- > 0)) || return 1; sleep 0.1; done # looks every 0.1 s
}

end_processes() {  # end_processes SECONDS PID...: SIGTERM, after SECONDS SIGKILL
  local pid grace=$1
  shift
  for pid in "$@"; do [[ -z "$pid" ]] || kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "$@"; do [[ -z "$pid" ]] || wait_gone "$pid" "$grace" || kill -KILL "$pid" 2>/dev/null || true; done
}

kRunInterrupted=200 # the run's status when stopped; else replay_guard's (0: every sample went in)

# The run shell's trap, set before anything else it does: the stop goes to
# the watchdog once, whenever it comes.
interrupt_run() {
  [[ -z "${interrupted:-}" ]] || return 0
  interrupted=1
  [[ -z "${control:-}" ]] || kill -INT "$control" 2>/dev/null || true
}

# run_emulation BIN_DIR RECORDING OUTPUT LOGS COVERAGE [--replace COVERAGE]
# LOGS/.run_ready is made once the traps are set, before LOGS/.run_stop is
# looked for (see stop_run). EMULATE_RATE paces the replay (samples/s).
run_emulation() {
  local bin_dir=$1 recording=$2 output=$3 logs=$4 coverage=$5 guard_status=0
  shift 5
  # Global: the exit trap needs them after this function has returned.
  pipes="" receiver="" service="" guard="" control="" filter=""
  interrupted=${interrupted:-}
  trap 'end_processes 3 "$control" "$guard" "$service" "$receiver" "$filter"; rm -rf -- "$pipes"' EXIT
  : >"$logs/.run_ready"
  [[ ! -e "$logs/.run_stop" ]] || interrupted=1
  [[ -z "$interrupted" ]] || return "$kRunInterrupted"
  pipes=$(mktemp -d "${TMPDIR:-/tmp}/emulation_pipes.XXXXXX")
  mkfifo "$pipes/replay"

  "$(program_path result_recorder)" "$output/results.sqlite" "$@" >"$logs/result_recorder.log" 2>&1 & receiver=$!
  "$(program_path stress_service)" "$output" >"$logs/stress_service.log" 2>&1 & service=$!
  "$(program_path input_provider)" --progress "$coverage" "$logs/input_provider.log" <"$pipes/replay" & filter=$!
  "$(program_path replay_guard)" "$(program_path input_provider)" "$recording" \
    ${EMULATE_RATE:+--rate "$EMULATE_RATE"} >"$pipes/replay" 2>&1 & guard=$!
  "$(program_path emulation_control)" "$guard" input_provider "$service" stress_service \
    "$receiver" result_recorder >"$logs/emulation_control.log" 2>&1 & control=$!
  [[ -z "$interrupted" ]] || kill -INT "$control" 2>/dev/null || true

  wait_for "$control" || true
  # A watchdog stopped before it had its own handler ends without stopping
  # the others: the stop is then done here, the way the watchdog does it.
  [[ -z "$interrupted" ]] || end_processes 3 "$guard" "$service" "$receiver"
  wait_for "$guard" || guard_status=$?
  wait_for "$service" || true
  wait_for "$receiver" || true
  # The progress filter ends with the replay's output; a replay program
  # left behind by a killed guard would keep it open.
  wait_gone "$filter" 3 || true

  [[ -z "$interrupted" ]] || return "$kRunInterrupted"
  return "$guard_status"
}
