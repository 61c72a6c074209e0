#!/usr/bin/env bash
# Lists the C++ files (tracked by git) that clang-format, with the root
# .clang-format, would change; exits 1 when there is any.
#
#   scripts/check_format.sh
#   clang-format -i <file>     formats one in place
set -euo pipefail
# A CDPATH of the caller must never choose the folder, and with it the
# scripts/install_deps.sh that runs as root.
unset CDPATH
here=$(dirname -- "$0")
[[ "$here" == /* ]] || here=./$here
cd -P -- "$here/.."

command -v clang-format >/dev/null || scripts/install_deps.sh clang-format

unformatted=0
while IFS= read -r -d '' file; do
  if ! clang-format --style=file "$file" | cmp -s - "$file"; then
    echo "$file"
    unformatted=$((unformatted + 1))
  fi
done < <(git ls-files -z -- '*.cpp' '*.h')
if (( unformatted > 0 )); then
  echo "$unformatted file(s) not formatted: clang-format -i <file>" >&2
  exit 1
fi
