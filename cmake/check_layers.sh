#!/usr/bin/env bash
# Keeps every folder's includes to the layers below it. Each rule names a
# folder of production code and the folders its files may include (their own
# folder is always allowed); tests/ folders beside the code may include
# whatever they test with. Run from anywhere: cmake/check_layers.sh [root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# folder                 allowed include prefixes (besides the folder itself)
rules=(
  "common                "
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
  "stress_reanalyze      common/ input_provider/ service/reports/ service/stress/ result_recorder/"
)

# The rule of a file: the longest folder of the table its path starts with.
rule_of() {
  local path=$1 best="" allowed="" entry folder
  for entry in "${rules[@]}"; do
    read -r folder _ <<<"$entry"
    if [[ $path == "$folder/"* && ${#folder} -gt ${#best} ]]; then
      best=$folder
      allowed=${entry#"$folder"}
    fi
  done
  printf '%s|%s' "$best" "$allowed"
}

status=0
cd "$root"
while IFS= read -r file; do
  [[ $file == */tests/* || $file == */testing/* ]] && continue
  IFS='|' read -r folder allowed <<<"$(rule_of "$file")"
  [[ -z $folder ]] && continue
  while IFS= read -r included; do
    # The included file's own folder must be this folder or one it may use:
    # a deeper layer is its own folder (service/ may not reach into
    # service/tasks/other/ through the prefix service/).
    target=$(rule_of "$included" | cut -d'|' -f1)
    ok=0
    for prefix in "$folder/" $allowed; do
      [[ -n $target && $target == "${prefix%/}" ]] && ok=1
    done
    if [[ $ok == 0 ]]; then
      echo "$file includes \"$included\": outside the layers below $folder"
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find common service input_provider tools output_receiver emulation_control result_recorder \
              stress_charts stress_reanalyze -name '*.cpp' -o -name '*.h' | sort)
exit $status
