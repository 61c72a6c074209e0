#!/usr/bin/env bash
# Builds the whole tree (programs, tests and benchmarks) with clang and
# warnings as errors in build-clang/, without running the suite: clang warns
# about things gcc lets pass, and the other way round; it also checks every
# lock annotation (-Wthread-safety, common/thread_annotations.h). Fuzz
# targets are built by scripts/fuzz.sh.
#
#   scripts/build_clang.sh
set -euo pipefail
# A CDPATH of the caller must never choose the folder, and with it the
# scripts/install_deps.sh that runs as root.
unset CDPATH
here=$(dirname -- "$0")
[[ "$here" == /* ]] || here=./$here
cd -P -- "$here/.."

build_dir=build-clang
scripts/install_deps.sh clang

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DSTRESS_WERROR=ON -DSTRESS_BUILD_TESTS=ON \
  -DSTRESS_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)"
