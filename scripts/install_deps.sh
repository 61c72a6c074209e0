#!/usr/bin/env bash
# Makes sure the Debian packages needed to build and test are present.
# As root it installs what is missing; otherwise it names it and fails.
set -euo pipefail
unset CDPATH

needed=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# Chart tests: xmllint checks pages, chromium renders one, libpng reads the screenshot;
# the sharded re-analysis test runs its shards through GNU parallel.
# Extra package names may be given as arguments (e.g. clang for fuzzing).
for package in g++ cmake make libgtest-dev libbenchmark-dev libsqlite3-dev sqlite3 tzdata util-linux \
    libxml2-utils libpng-dev chromium parallel "$@"; do
  have "$package" || needed+=("$package")
done
[[ ${#needed[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "installing: ${needed[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${needed[@]}" >/dev/null
else
  echo "missing Debian packages: ${needed[*]} (install them with apt-get install -y)" >&2
  exit 1
fi
