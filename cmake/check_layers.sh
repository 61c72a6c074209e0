#!/usr/bin/env bash
# Keeps every folder's includes to the layers below it. Each rule names a
# folder and the folders its files may include (their own folder is always
# allowed); tests/ folders beside the code may include whatever they test
# with, except where a rule names the tests folder itself (fault/tests, which
# is all tests). Test support (common/testing/) is a layer of its own that no
# production folder lists, so production code never includes it.
#
# Programs are declared one way: add_stress_program (cmake/StressProgram.cmake).
# add_executable is left to cmake/, bench/, fuzz/ and the helper programs
# of tests (sources under tests/). Run from anywhere: cmake/check_layers.sh [root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# folder                 allowed include prefixes (besides the folder itself)
rules=(
  "common                "
  "common/testing        common/"
  "service/tasks/other   common/ service/tasks/"
  "service/tasks         common/"
  "service/calc          common/ service/tasks/"
  "service/reports       common/"
  "service/stress        common/ service/tasks/ service/calc/ service/reports/"
  "service               common/ service/reports/ service/stress/"
  "input_provider        common/"
  "tools/make_recording  common/ input_provider/"
  "output_receiver       common/"
  "emulation_control     common/"
  "result_recorder       common/"
  "stress_charts         common/ result_recorder/"
  "stress_view           common/ result_recorder/ stress_charts/"
  "stress_reanalyze      common/ input_provider/ service/reports/ service/stress/ result_recorder/ stress_charts/"
  "bench                 common/ common/testing/ service/tasks/ service/calc/ service/reports/ service/stress/ input_provider/ result_recorder/ stress_charts/"
  "fuzz                  common/ service/tasks/ service/calc/ service/reports/ service/stress/ input_provider/ stress_view/"
  "fault/tests           common/ common/testing/ service/reports/ service/stress/ input_provider/"
)

# The rule of a path: the longest folder of the table it starts with, into
# rule_folder and rule_allowed (no subshell: the check runs on every include).
rule_of() {
  local path=$1 entry folder
  rule_folder=""
  rule_allowed=""
  for entry in "${rules[@]}"; do
    folder=${entry%% *}
    if [[ $path == "$folder/"* && ${#folder} -gt ${#rule_folder} ]]; then
      rule_folder=$folder
      rule_allowed=${entry#"$folder"}
    fi
  done
}

status=0
cd "$root"
while IFS= read -r file; do
  rule_of "$file"
  folder=$rule_folder
  allowed=$rule_allowed
  [[ -z $folder ]] && continue
  [[ $file == */tests/* && $folder != */tests ]] && continue
  while IFS= read -r included; do
    # The included file's own folder must be this folder or one it may use:
    # a deeper layer is its own folder (service/ may not reach into
    # service/tasks/other/ through the prefix service/).
    rule_of "$included"
    ok=0
    for prefix in "$folder/" $allowed; do
      [[ -n $rule_folder && $rule_folder == "${prefix%/}" ]] && ok=1
    done
    if [[ $ok == 0 ]]; then
      echo "$file includes \"$included\": outside the layers below $folder"
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find common service input_provider tools output_receiver emulation_control result_recorder \
              stress_charts stress_view stress_reanalyze bench fuzz fault -name '*.cpp' -o -name '*.h' | sort)

# Programs: an add_executable outside cmake/, bench/ and fuzz/ must build a
# test's helper, whose first source lies under tests/.
program_pattern='add_executable\([[:space:]]*[^[:space:]]+[[:space:]]+([^[:space:])]+)'
while IFS=: read -r file line text; do
  [[ $text =~ $program_pattern ]]
  first_source=${BASH_REMATCH[1]-}
  if [[ $first_source != tests/* ]]; then
    echo "$file:$line: a program declared with add_executable: use add_stress_program"
    status=1
  fi
done < <(grep -n 'add_executable(' $(find . -name CMakeLists.txt -not -path './build*' \
              -not -path './cmake/*' -not -path './bench/*' -not -path './fuzz/*' | sort) \
              /dev/null | sed 's|^\./||')
exit $status
