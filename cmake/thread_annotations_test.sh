#!/usr/bin/env bash
# The lock annotations (common/thread_annotations.h, common/annotated_mutex.h)
# on small files of their own: clang with -Wthread-safety must refuse each
# way of touching guarded state without its lock and accept the right use;
# gcc must see nothing of them (the same faults compile, without warnings).
#
#   cmake/thread_annotations_test.sh SOURCE_ROOT CLANGXX GXX
set -uo pipefail
root=$1 clang=$2 gcc=${3:-}
[[ -x "$gcc" ]] || gcc=""  # no gcc here: only clang's side is checked
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A class whose count_ mutex_ guards; BODY is one more member function.
source_with() {
  cat <<SOURCE
#include <condition_variable>
#include "common/annotated_mutex.h"
class CCounter {
 public:
  void add() EXCLUDES(mutex_) {
    { CMutexLock lock(mutex_); ++count_; }
    changed_.notify_all();
  }
  int waitFor(int at_least) EXCLUDES(mutex_) {
    CMutexLock lock(mutex_);
    lock.wait(changed_, [&]() REQUIRES(mutex_) { return count_ >= at_least; });
    return count_;
  }
  $1
 private:
  int held() const REQUIRES(mutex_) { return count_; }
  mutable CMutex mutex_;
  std::condition_variable changed_;
  int count_ GUARDED_BY(mutex_) = 0;
};
int main() { CCounter counter; counter.add(); return counter.waitFor(1) == 1 ? 0 : 1; }
SOURCE
}

# expect <pass|fail> <compiler> <what the output must hold> <body>
expect() {
  local want=$1 compiler=$2 text=$3 body=$4 output status flags=()
  # gcc has no such analysis (nor the option).
  [[ $compiler == "$gcc" ]] || flags=(-Wthread-safety)
  source_with "$body" >"$work/case.cpp"
  output=$("$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Werror "${flags[@]}" -I"$root" \
    "$work/case.cpp" 2>&1)
  status=$?
  if [[ $want == pass && $status -ne 0 ]] || [[ $want == fail && $status -eq 0 ]] ||
     [[ $output != *"$text"* ]]; then
    echo "FAILED ($compiler, expected $want, output holding '$text'): $body"
    printf '%s\n' "$output" | head -10
    failures=$((failures + 1))
  fi
}

faults=(
  "reading variable 'count_' requires holding mutex 'mutex_'=int peek() const { return count_; }"
  "writing variable 'count_' requires holding mutex 'mutex_'=void reset() { count_ = 0; }"
  "calling function 'held' requires holding mutex 'mutex_'=int read() const { return held(); }"
  "reading variable 'count_' requires holding mutex 'mutex_'=bool waitAny() { CMutexLock lock(mutex_); lock.wait(changed_, [&] { return count_ > 0; }); return true; }"
  "acquiring mutex 'mutex_' that is already held=void twice() { CMutexLock a(mutex_); CMutexLock b(mutex_); }"
  "mutex 'mutex_' is still held at the end of function=void leave() { mutex_.lock(); }"
)
expect pass "$clang" "" "int read() const EXCLUDES(mutex_) { CMutexLock lock(mutex_); return held(); }"
for fault in "${faults[@]}"; do
  expect fail "$clang" "${fault%%=*}" "${fault#*=}"
  [[ -z "$gcc" ]] || expect pass "$gcc" "" "${fault#*=}"
done
((failures == 0)) && echo "every fault refused by clang, none seen by gcc"
exit $((failures > 0))
