#!/usr/bin/env bash
# The layer check on small trees of its own: it must refuse production code
# that includes test support or a higher layer, and a program declared with
# a bare add_executable, and accept what the rules allow.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree <name> <file>=<line>...: a tree with every checked folder and the files given.
tree() {
  local root=$work/$1 entry
  shift
  mkdir -p "$root"/{common/testing,service,input_provider,tools,output_receiver,emulation_control}
  mkdir -p "$root"/{result_recorder,history,stress_charts,stress_view,stress_reanalyze,bench,fuzz,fault/tests}
  for entry in "$@"; do
    mkdir -p "$root/$(dirname "${entry%%=*}")"
    printf '%s\n' "${entry#*=}" >"$root/${entry%%=*}"
  done
  echo "$root"
}

# expect <pass|fail> <what the output must hold> <tree>
expect() {
  local want=$1 text=$2 root=$3 output status
  output=$("$check" "$root" 2>&1)
  status=$?
  if [[ $want == pass && $status -ne 0 ]] || [[ $want == fail && $status -eq 0 ]] ||
     [[ $output != *"$text"* ]]; then
    echo "FAILED ($want, '$text'): status $status, output: $output"
    failures=$((failures + 1))
  fi
}

expect fail 'common/queue.cpp includes "common/testing/queue_probe.h"' \
  "$(tree common_includes_testing 'common/queue.cpp=#include "common/testing/queue_probe.h"')"
expect fail 'result_recorder/run.cpp includes "common/testing/temp_dir.h"' \
  "$(tree program_includes_testing 'result_recorder/run.cpp=#include "common/testing/temp_dir.h"')"
expect fail 'service/calc/a.cpp includes "service/stress/b.h"' \
  "$(tree calc_includes_stress 'service/calc/a.cpp=#include "service/stress/b.h"')"
expect fail 'fuzz/a_fuzz.cpp includes "common/testing/temp_dir.h"' \
  "$(tree fuzz_includes_testing 'fuzz/a_fuzz.cpp=#include "common/testing/temp_dir.h"')"
expect fail 'fault/tests/a_test.cpp includes "stress_charts/day_page.h"' \
  "$(tree fault_includes_charts 'fault/tests/a_test.cpp=#include "stress_charts/day_page.h"')"
expect fail 'history/day.cpp includes "stress_charts/day_page.h"' \
  "$(tree history_includes_pages 'history/day.cpp=#include "stress_charts/day_page.h"')"
expect fail 'result_recorder/reader.cpp includes "history/day_history.h"' \
  "$(tree recorder_includes_history 'result_recorder/reader.cpp=#include "history/day_history.h"')"
expect fail 'output_receiver/CMakeLists.txt:1: a program declared with add_executable' \
  "$(tree bare_program 'output_receiver/CMakeLists.txt=add_executable(output_receiver main.cpp)')"
expect pass '' "$(tree allowed \
  'common/testing/probe.h=#include "common/message_queue.h"' \
  'common/tests/probe_test.cpp=#include "common/testing/probe.h"' \
  'result_recorder/tests/run_test.cpp=#include "common/testing/probe.h"' \
  'bench/a_bench.cpp=#include "common/testing/probe.h"' \
  'fault/tests/a_test.cpp=#include "common/testing/probe.h"' \
  'history/day.cpp=#include "result_recorder/results_reader.h"' \
  'stress_charts/main.cpp=#include "history/day_history.h"' \
  'stress_view/pages.cpp=#include "history/day_history.h"' \
  'stress_view/page.cpp=#include "stress_charts/day_page.h"' \
  'stress_reanalyze/run.cpp=#include "history/run_table.h"' \
  'service/CMakeLists.txt=add_executable(scripted_service tests/scripted_service.cpp)' \
  'stress_charts/CMakeLists.txt=add_stress_program(stress_charts SOURCES main.cpp LINK common)')"

((failures == 0)) && echo "layer check: all cases pass"
exit $((failures > 0))
