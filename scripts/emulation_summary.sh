# What scripts/emulate.sh tells at the end of a run (sourced by it): the
# programs' logged problems, the recording's gaps, the end table, the status.

# Shows every line of the programs' logs that tells of a failure, each once,
# with the log it is in; true when there was none.
report_logged_problems() {
  local log line found=0
  for log in "$logs"/*.log; do
    [[ -f "$log" ]] || continue
    while IFS= read -r line; do
      echo "emulate: problem: $(basename -- "$log" .log): $line (see $log)" >&2
      found=1
    done < <(LC_ALL=C grep -i -E 'fail|cannot|error|not responding' -- "$log" | awk '!seen[$0]++' || true)
  done
  return "$found"
}

# Every day of the end table with samples (its first time not "-") needs its
# report file, as the replay's check names it ("report: DAY PATH"); the
# service writes it into the output folder itself when the month folder
# cannot be made.
missing_reports() {
  local day first report fallback; local -A reports=()  # the check's, read once
  while read -r _ day report; do [[ -z "$day" ]] || reports[$day]=${reports[$day]-$report}; done < <(grep '^report: ' -- "$coverage")
  while read -r day first _; do
    [[ "$day" == [0-9]* && "$first" != "-" ]] || continue
    report=${reports[$day]-} && fallback="$output/${report##*/}" report="$output/$report"
    if [[ -f "$report" && -s "$report" ]]; then continue; fi
    if [[ -f "$fallback" && -s "$fallback" ]]; then
      echo "emulate: warning: the report of $day is $fallback: its month folder" \
        "$(dirname -- "$report") could not be made" >&2
    else
      echo "no report was written for $day ($report)"
    fi
  done <"$1"
}

# The end of a run: returns the exit status.
summarize_run() {
  local line reason table incomplete="" failures=() table_options=()
  rm -f -- "$logs/.run_ready" "$logs/.run_stop"
  echo
  if ((run_status == kRunInterrupted)) || { [[ -n "$stop_signal" ]] && ((run_status > 128)); }; then
    [[ -n "$stop_signal" ]] || stop_signal=TERM
    table_options=(--interrupted)
    echo "emulation interrupted (SIG$stop_signal); the service wrote the protocol of the day in hand"
  elif ((run_status != 0)); then
    failures+=("the replay did not go through to its end (replay_guard status $run_status)")
  fi
  stop_signal=${table_options:+$stop_signal}
  report_logged_problems || failures+=("the programs logged problems (above)")
  grep '^warning: ' -- "$coverage" | sed 's/^warning: /emulate: warning: incomplete recording: /' >&2 &&
    incomplete=1 || true

  if [[ -f "$database" ]]; then
    table=$(mktemp "${TMPDIR:-/tmp}/emulation_table.XXXXXX")
    "$(program_path stress_charts)" --table "$database" --expect "$coverage" "${table_options[@]}" \
      >"$table" 2>"$table.errors" || true
    cat -- "$table"
    while IFS= read -r line; do failures+=("${line#stress_charts: }"); done <"$table.errors"
    while IFS= read -r reason; do failures+=("$reason"); done < <(missing_reports "$table")
    rm -f -- "$table" "$table.errors"
    "$(program_path stress_charts)" "$database" "$output" >"$logs/stress_charts.log" 2>&1 &&
      echo "charts:    $output/charts/index.html" ||
      failures+=("the charts could not be drawn (see $logs/stress_charts.log)")
  else
    failures+=("no result reached the results database $database")
  fi
  printf '%s\n' "reports:   $output" "logs:      $logs"

  [[ -z "$stop_signal" ]] || return $((128 + $(kill -l "$stop_signal")))
  if [[ ${#failures[@]} -gt 0 ]]; then
    printf 'emulate: %s\n' "${failures[@]}" "the run is not complete" >&2
    return 1
  fi
  [[ -n "$incomplete" ]] || { echo "every recorded sample was computed and every report written"; return 0; }
  echo "every sample of the recording was computed and every report written;" \
    "the recording itself is incomplete (marked days)"
}
