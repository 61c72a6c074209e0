#!/usr/bin/env bash
# Makes sure the Debian packages needed to build and test are present.
# As root it installs what is missing; otherwise it names it and fails.
set -euo pipefail
unset CDPATH

needed=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# Chart tests: xmllint checks pages, chromium renders one, libpng reads the screenshot.
# The live view (stress_view) serves HTTP with cpp-httplib, found through pkg-config.
# The sharded re-analysis test runs its shards through GNU parallel.
# Extra package names may be given as arguments (e.g. clang for fuzzing).
for package in g++ cmake make libgtest-dev libbenchmark-dev libsqlite3-dev sqlite3 tzdata util-linux \
    libxml2-utils libpng-dev chromium libcpp-httplib-dev pkg-config parallel "$@"; do
  have "$package" || needed+=("$package")
done
[[ ${#needed[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "installing: ${needed[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another apt run (often the one a fresh machine starts at boot) holds the
  # package locks for a while: wait up to 5 minutes for them instead of
  # failing. The install waits by itself; the update does not wait for the
  # lists lock, so it is tried again while that lock is what stops it.
  for ((waited = 0; ; waited += 5)); do
    errors=$(LC_ALL=C apt-get -o DPkg::Lock::Timeout=300 update -qq 2>&1 >/dev/null) && break
    if [[ $errors != *"Could not get lock"* || $waited -ge 300 ]]; then
      printf '%s\n' "$errors" >&2
      exit 1
    fi
    ((waited > 0)) || echo "waiting for another package manager run to finish"
    sleep 5 # the interval between looks at the package locks
  done
  apt-get -o DPkg::Lock::Timeout=300 install -y -qq "${needed[@]}" >/dev/null
else
  echo "missing Debian packages: ${needed[*]} (install them with apt-get install -y)" >&2
  exit 1
fi
