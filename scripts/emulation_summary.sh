# What scripts/emulate.sh tells at the end of a run (sourced by it): the
# problems the programs logged, the recording's own gaps (from the replay's
# check), the table of the computed days (stress_charts --table) and the
# exit status.

# Lines of a program's log that tell of a failure, each once.
logged_problems() {
  [[ -f "$1" ]] || return 0
  LC_ALL=C grep -i -E 'fail|cannot|error|not responding' -- "$1" | awk '!seen[$0]++' || true
}

# Shows every problem the programs logged with the log it is in; true when
# there was none.
report_logged_problems() {
  local log line name found=0
  for log in "$logs"/*.log; do
    [[ -f "$log" ]] || continue
    name=$(basename -- "$log" .log)
    while IFS= read -r line; do
      echo "emulate: problem: $name: $line (see $log)" >&2
      found=1
    done < <(logged_problems "$log")
  done
  return "$found"
}

# Every protocol day with results needs its report file, as the replay's
# check names it ("report: DAY PATH"). The service writes it into the output
# folder itself when the month folder cannot be made.
missing_reports() {
  local day path report fallback
  for day in "$@"; do
    path=$(awk -v day="$day" '$1 == "report:" && $2 == day { print $3; exit }' "$coverage")
    report="$output/$path"
    fallback="$output/${path##*/}"
    if [[ -f "$report" && -s "$report" ]]; then
      continue
    elif [[ -f "$fallback" && -s "$fallback" ]]; then
      echo "emulate: warning: the report of $day is $fallback: its month folder" \
        "$(dirname -- "$report") could not be made" >&2
    else
      echo "no report was written for $day ($report)"
    fi
  done
}

# The end of a run: returns the exit status.
summarize_run() {
  local line reason charts table incomplete=""
  local -a failures=() table_days=() table_options=()
  rm -f -- "$ready"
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
  while IFS= read -r line; do
    echo "emulate: warning: incomplete recording: ${line#warning: }" >&2
    incomplete=1
  done < <(grep '^warning: ' -- "$coverage" || true)

  if [[ -f "$database" ]]; then
    table=$(mktemp "${TMPDIR:-/tmp}/emulation_table.XXXXXX")
    "$bin_dir/stress_charts/stress_charts" --table "$database" --expect "$coverage" \
      "${table_options[@]}" >"$table" 2>"$table.errors" || true
    cat -- "$table"
    while IFS= read -r line; do failures+=("${line#stress_charts: }"); done <"$table.errors"
    mapfile -t table_days < <(awk '/^  [0-9]/ && $2 != "-" { print $1 }' "$table")
    rm -f -- "$table" "$table.errors"
    while IFS= read -r reason; do failures+=("$reason"); done < <(missing_reports "${table_days[@]}")
    charts=$(program_path "$bin_dir" stress_charts)
    if "$charts" "$database" "$output" >"$logs/stress_charts.log" 2>&1; then
      echo "charts:    $output/charts/index.html"
    else
      failures+=("the charts could not be drawn (see $logs/stress_charts.log)")
    fi
  else
    failures+=("no result reached the results database $database")
  fi
  echo "reports:   $output"
  echo "logs:      $logs"

  if [[ -n "$stop_signal" ]]; then
    return $((128 + $(signal_number "$stop_signal")))
  fi
  if [[ ${#failures[@]} -gt 0 ]]; then
    for reason in "${failures[@]}"; do echo "emulate: $reason" >&2; done
    echo "emulate: the run is not complete" >&2
    return 1
  fi
  if [[ -n "$incomplete" ]]; then
    echo "every sample of the recording was computed and every report written;" \
      "the recording itself is incomplete (marked days)"
  else
    echo "every recorded sample was computed and every report written"
  fi
  return 0
}
