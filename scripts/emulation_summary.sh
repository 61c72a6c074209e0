# What scripts/emulate.sh tells at the end of a run (sourced by it): the
# recording's own gaps, the problems the programs logged, a table of the
# computed days from the results database and the exit status.

# --- what the recording holds ---------------------------------------------------

# Blocks are counted by their header lines, the lines without a ";".
count_blocks() {
  LC_ALL=C grep -c -v ';' -- "$1" || true
}

# Seconds between the first two blocks of a file; 0 when it has fewer.
first_step() {
  local -a headers
  mapfile -t headers < <(LC_ALL=C grep -v -m 2 ';' -- "$1" | tr -d '\r')
  if [[ ${#headers[@]} -eq 2 && "${headers[0]}" =~ ^[0-9]+$ && "${headers[1]}" =~ ^[0-9]+$ ]] &&
    ((headers[1] > headers[0])); then
    echo $((headers[1] - headers[0]))
  else
    echo 0
  fi
}

# Seconds of the last block header of a file (the tail is enough).
last_block() {
  local file=$1 size header
  size=$(stat -c %s -- "$file")
  if ((size > 65536)); then
    header=$(tail -c 65536 -- "$file" | sed 1d | LC_ALL=C grep -v ';' | tail -n 1 | tr -d '\r')
  else
    header=$(LC_ALL=C grep -v ';' -- "$file" | tail -n 1 | tr -d '\r')
  fi
  [[ "$header" =~ ^[0-9]+$ ]] && echo "$header" || echo 0
}

# Per recorded day: how many samples the replay can send (the shorter of the
# two files), and a warning when the day is not whole. Sets samples_total,
# recording_step, day_step[], recording_warnings[] and
# incomplete_days (an associative set of dates).
measure_recording() {
  local folder=$1 i m t blocks_m blocks_t samples step expected short long
  samples_total=0
  recording_step=0
  day_step=()
  recording_warnings=()
  declare -g -A incomplete_days=()
  for i in "${!recorded_m[@]}"; do
    m="$folder/${recorded_m[i]}"
    t="${m%M.stress}T.stress"
    step=$(first_step "$m")
    ((step > 0)) || step=86400
    blocks_m=$(count_blocks "$m")
    blocks_t=$(count_blocks "$t")
    samples=$((blocks_m < blocks_t ? blocks_m : blocks_t))
    expected=$(((86400 + step - 1) / step))
    day_step[i]=$step
    samples_total=$((samples_total + samples))
    ((recording_step == 0 || step < recording_step)) && recording_step=$step
    if ((blocks_m != blocks_t)); then
      if ((blocks_m < blocks_t)); then short=$m long=$t; else short=$t long=$m; fi
      recording_warnings+=("$short ends at $(clock_of "$(last_block "$short")") after $samples samples, $(
        basename -- "$long") goes on to $(clock_of "$(last_block "$long")"): the day is replayed only up to where the shorter file ends")
      incomplete_days[${recorded_days[i]}]=1
    elif ((samples < expected)); then
      recording_warnings+=("the recording of ${recorded_days[i]} holds $samples of $expected samples (one every $step s), its last at $(
        clock_of "$(last_block "$m")")")
      incomplete_days[${recorded_days[i]}]=1
    fi
  done
  ((recording_step > 0)) || recording_step=1
  return 0
}

# --- what the programs logged -----------------------------------------------------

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

# --- the table of computed days ---------------------------------------------------

# The part of the recording (its days as UTC ranges) that falls into a local
# day: the samples its steps imply, and where that part begins and ends.
recorded_part() {  # recorded_part DAY_START DAY_END -> "samples first last"
  local from=$1 to=$2 i start end a b samples=0 first="" last=""
  for i in "${!recorded_days[@]}"; do
    start=$(date -u -d "${recorded_days[i]}" +%s)
    end=$((start + 86400))
    a=$((start > from ? start : from))
    b=$((end < to ? end : to))
    if ((b > a)); then
      samples=$((samples + (b - a + day_step[i] - 1) / day_step[i]))
      [[ -n "$first" ]] || first=$a
      last=$b
    fi
  done
  echo "$samples ${first:-$from} ${last:-$to}"
}

# The recording step of a local day: that of the recorded day of that date.
step_of_day() {
  local i
  for i in "${!recorded_days[@]}"; do
    [[ "${recorded_days[i]}" != "$1" ]] || { echo "${day_step[i]}"; return 0; }
  done
  echo "$recording_step"
}

# SQL: the longest wait for the next sample that is not yet a gap (three
# recording steps) of the row's day.
gap_sql() {
  local i text="CASE day"
  for i in "${!recorded_days[@]}"; do
    text+=" WHEN '${recorded_days[i]}' THEN $((3 * day_step[i]))"
  done
  echo "$text ELSE $((3 * recording_step)) END"
}

# The over-limit columns of the results table, in the table's order.
exceeded_columns() {
  sqlite3 -readonly "$database" \
    "SELECT name FROM pragma_table_info('results') WHERE name LIKE '%\_exceeded' ESCAPE '\\'"
}

# One row per local day of the run: day|first|last|first_s|last_s|records|gaps
day_rows() {
  local gap=$1 ranges=$2
  sqlite3 -readonly -separator '|' "$database" "
    WITH r AS (
      SELECT time_s, date(time_s, 'unixepoch', 'localtime') AS day,
             time_s - LAG(time_s) OVER (PARTITION BY date(time_s, 'unixepoch', 'localtime')
                                        ORDER BY time_s, time_ns) AS step
      FROM results WHERE $ranges)
    SELECT day, time(min(time_s), 'unixepoch', 'localtime'), time(max(time_s), 'unixepoch', 'localtime'),
           min(time_s), max(time_s), count(*), sum(CASE WHEN step > $gap THEN 1 ELSE 0 END)
    FROM r GROUP BY day ORDER BY day"
}

# The time over the limit per local day and node, from the event log, so that
# it agrees to the second with the charts and result_recorder --events: each
# stretch counts on the day it starts in, with its duration by the history's
# one rule (an active one up to its last record). Rows day|node|seconds.
over_rows() {
  local has_events
  has_events=$(sqlite3 -readonly "$database" \
    "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'events'")
  [[ "$has_events" == 1 ]] || return 0
  sqlite3 -readonly -separator '|' "$database" "
    SELECT date(start_s, 'unixepoch', 'localtime') AS day, node,
           CAST(round(sum((coalesce(end_s, last_s) - start_s)
                          + (coalesce(end_ns, last_ns) - start_ns) / 1e9)) AS INTEGER)
    FROM events WHERE kind = 'over_limit' GROUP BY day, node"
}

# "  [first, second]", or nothing without marks.
joined_marks() {
  [[ $# -gt 0 ]] || return 0
  local text=$1
  shift
  while [[ $# -gt 0 ]]; do
    text+=", $1"
    shift
  done
  printf '  [%s]' "$text"
}

# Prints the table of computed days and sets computed_total, table_days
# (days with records) and table_failures.
print_day_table() {
  local columns gap ranges row day first last first_s last_s records gaps over name count
  local day_start day_end expected marks last_day="" step from to unsent=1
  local -a names fields
  local -A rows=() over_seconds=()
  columns=$(exceeded_columns)
  mapfile -t names < <(echo "$columns" | sed 's/_exceeded$//')
  ranges=$(recorded_ranges_sql)
  computed_total=0
  table_days=()
  while IFS= read -r row; do
    rows[${row%%|*}]=$row
    last_day=${row%%|*}
  done < <(day_rows "$(gap_sql)" "$ranges")
  while IFS='|' read -r day name count; do
    over_seconds[$day|$name]=$count
  done < <(over_rows)

  echo "computed days (results in $database; time zone $TZ):"
  printf '  %-10s  %-8s  %-8s  %7s  %4s  %s\n' day first last samples gaps "over the limit (time in all) / marks"
  while IFS= read -r day; do
    day_start=$(date -d "$day" +%s)
    day_end=$(date -d "$day + 1 day" +%s)
    read -r expected from to < <(recorded_part "$day_start" "$day_end")
    ((expected > 0)) || continue
    step=$(step_of_day "$day")
    gap=$((3 * step))
    # The service never sends the result of a run's first sample.
    expected=$((expected - unsent))
    unsent=0
    marks=()
    if [[ -z "${rows[$day]:-}" ]]; then
      marks+=("NOT COMPUTED")
      [[ -n "$stop_signal" ]] && marks+=("interrupted")
      printf '  %-10s  %-8s  %-8s  %7s  %4s  %s\n' "$day" - - 0 - "-$(joined_marks "${marks[@]}")"
      continue
    fi
    IFS='|' read -r -a fields <<<"${rows[$day]}"
    first=${fields[1]} last=${fields[2]} first_s=${fields[3]} last_s=${fields[4]}
    records=${fields[5]} gaps=${fields[6]}
    computed_total=$((computed_total + records))
    table_days+=("$day")
    over=""
    for name in "${names[@]}"; do
      count=${over_seconds[$day|$name]:-}
      [[ -n "$count" ]] && over+="${over:+, }$name $(clock_of "$count")"
    done
    ((records >= expected)) || marks+=("SHORT: $records of $expected samples")
    ((first_s - from < gap)) || marks+=("starts late")
    ((to - 1 - last_s < gap)) || marks+=("cut short")
    [[ -n "${incomplete_days[$day]:-}" ]] && marks+=("incomplete recording")
    [[ -n "$stop_signal" && "$day" == "$last_day" ]] && marks+=("interrupted")
    printf '  %-10s  %-8s  %-8s  %7s  %4s  %s\n' "$day" "$first" "$last" "$records" "$gaps" \
      "${over:--}$(joined_marks "${marks[@]}")"
  done < <(protocol_days)
  return 0
}

# The stored days of the whole database, as its days view gives them.
print_database_days() {
  local listing
  listing=$(sqlite3 -readonly -separator ' ' "$database" \
    "SELECT day || ': ' || records FROM days ORDER BY day" | paste -sd, - | sed 's/,/, /g')
  echo "database:  $database (records per day: ${listing:-none})"
}

# Every protocol day with results needs its report file. The service writes
# it into the output folder itself when the month folder cannot be made.
missing_reports() {
  local day report fallback
  for day in "${table_days[@]}"; do
    report="$output/qbx1_${day:0:4}_${day:5:2}/qbx1_${day//-/_}_TirelS.trl"
    fallback="$output/qbx1_${day//-/_}_TirelS.trl"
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

signal_number() {
  case "$1" in
    INT) echo 2 ;;
    TERM) echo 15 ;;
  esac
}

# The end of a run: returns the exit status.
summarize_run() {
  local warning reason charts refusal
  local -a failures=()
  echo
  if [[ -n "$stop_signal" ]] || ((run_status == kRunInterrupted)); then
    [[ -n "$stop_signal" ]] || stop_signal=TERM
    echo "emulation interrupted (SIG$stop_signal); the service wrote the protocol of the day in hand"
  elif ((run_status != 0)); then
    failures+=("the replay did not go through to its end (replay_guard status $run_status)")
  fi
  report_logged_problems || failures+=("the programs logged problems (above)")
  for warning in "${recording_warnings[@]}"; do
    echo "emulate: warning: incomplete recording: $warning" >&2
  done

  computed_total=0
  table_days=()
  database="$output/results.sqlite"
  if refusal=$(database_file_refusal "$database"); then
    failures+=("$refusal")
  elif [[ -f "$database" ]] && ! have_sqlite; then
    failures+=("the days cannot be checked without the sqlite3 command (Debian package sqlite3)")
  elif [[ -f "$database" ]]; then
    print_day_table
    print_database_days
    # The result of the run's first sample is never sent, so never stored.
    if [[ -z "$stop_signal" ]] && ((computed_total + 1 < samples_total)); then
      failures+=("$((samples_total - 1 - computed_total)) of $samples_total recorded samples were not computed")
    fi
    while IFS= read -r reason; do failures+=("$reason"); done < <(missing_reports)
    charts=$(program_path "$bin_dir" stress_charts)
    if [[ -x "$charts" ]]; then
      if "$charts" "$database" "$output" >"$logs/stress_charts.log" 2>&1; then
        echo "charts:    $output/charts/index.html"
      else
        failures+=("the charts could not be drawn (see $logs/stress_charts.log)")
      fi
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
  if [[ ${#recording_warnings[@]} -gt 0 ]]; then
    echo "every sample of the recording was computed and every report written;" \
      "the recording itself is incomplete (marked days)"
  else
    echo "every recorded sample was computed and every report written"
  fi
  return 0
}
