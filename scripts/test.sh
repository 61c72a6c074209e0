#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#
#   scripts/test.sh             normal build in build/, warnings as errors
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
#
# Both are RelWithDebInfo (-O2 -g) builds with the tests; scripts/emulate.sh
# keeps its Release programs apart, in build-emulate/.
#
# On a fresh machine it installs the Debian packages the build needs when run
# as root, or names the missing ones.
set -euo pipefail
# A CDPATH of the caller must never choose the folder, and with it the
# scripts/install_deps.sh that runs as root.
unset CDPATH
here=$(dirname -- "$0")
[[ "$here" == /* ]] || here=./$here
cd -P -- "$here/.."

sanitize=OFF
werror=ON
build_dir=build
if [[ "${1:-}" == "--sanitize" ]]; then
  sanitize=ON
  # Sanitizers raise the rate of false warnings (gcc's manual advises against
  # -Werror with them); the normal build keeps the sources warning-free.
  werror=OFF
  build_dir=build-sanitize
fi

scripts/install_deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
# Every setting is given, so a tree configured by hand (or by an older
# emulate.sh, which built its Release programs here) is brought back to the
# settings CI tests with.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRESS_SANITIZE="$sanitize" \
  -DSTRESS_WERROR="$werror" -DSTRESS_BUILD_TESTS=ON -DSTRESS_BUILD_BENCH=OFF \
  -DSTRESS_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
