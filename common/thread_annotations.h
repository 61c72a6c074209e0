// Which lock guards what, said where the state is declared, so that clang's
// thread-safety analysis (-Wthread-safety, on in scripts/build_clang.sh)
// checks every access: a member GUARDED_BY(mutex_) read or written without
// mutex_ held, a function REQUIRES(mutex_) called without it, a lock taken
// twice or never released, is a compile error there. Other compilers see
// nothing of them. A std::mutex carries no such attribute: locks that guard
// annotated state are CMutex (common/annotated_mutex.h).
#pragma once

#if defined(__clang__)
#define STRESS_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define STRESS_THREAD_ATTRIBUTE(x)
#endif

// A type that is a lock (the analysis calls it a capability).
#define CAPABILITY(name) STRESS_THREAD_ATTRIBUTE(capability(name))
// An object that holds a lock for its lifetime (a lock guard).
#define SCOPED_CAPABILITY STRESS_THREAD_ATTRIBUTE(scoped_lockable)
// A member read or written only with the lock held.
#define GUARDED_BY(lock) STRESS_THREAD_ATTRIBUTE(guarded_by(lock))
// A pointer whose target is read or written only with the lock held.
#define PT_GUARDED_BY(lock) STRESS_THREAD_ATTRIBUTE(pt_guarded_by(lock))
// A function called only with the locks held, or only without them.
#define REQUIRES(...) STRESS_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) STRESS_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// A function that takes the lock and returns holding it, or lets it go.
#define ACQUIRE(...) STRESS_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) STRESS_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) STRESS_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// A function that returns the lock it names (an accessor).
#define RETURN_CAPABILITY(lock) STRESS_THREAD_ATTRIBUTE(lock_returned(lock))
// Left out of the analysis: only where the code shows why it is safe.
#define NO_THREAD_SAFETY_ANALYSIS STRESS_THREAD_ATTRIBUTE(no_thread_safety_analysis)
