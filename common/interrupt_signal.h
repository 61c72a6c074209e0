// SIGINT/SIGTERM/SIGHUP handling of the programs that wait on queues (the
// service, the result recorder). SIGHUP, a closed terminal, is an interrupt
// like the others; SIGPIPE is ignored.
//
// The service's interrupt shutdown writes the modules' reports, the
// recorder's commits what it took, so it must run in the normal flow, never
// inside the handler, and never while a module is inside run(). The handler
// therefore only records the signal and writes to a wake descriptor. The
// loops look at the recorded signal after each record (a memory read, no
// system call while records flow), and every queue wait also waits on the
// wake descriptor, so a signal that arrives just before a program blocks is
// never lost.
#pragma once

#include <mqueue.h>
#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <functional>

// The handler for the interrupt signals: records the signal and makes the
// wake descriptor readable, nothing else.
extern "C" void handle_interrupt(int signal);

// Creates the wake descriptor, installs handle_interrupt for SIGINT, SIGTERM
// and SIGHUP in that order, ignores SIGPIPE and lets the three through.
// False (errno set) if any step fails.
bool installInterruptHandler();

// Whether an interrupt signal has come. No system call.
bool interruptRequested();
// The interrupt signal that came (SIGINT, SIGTERM or SIGHUP), 0 while none.
int requestedInterruptSignal();

enum class QueueOpResult { Done, Failed, Interrupted, TimedOut };

// Runs attempt(), a queue operation that must not block: it returns -1 with
// errno ETIMEDOUT when it would have to wait. Then waits on descriptor for
// events or the wake descriptor, and tries again. Done: *result holds
// attempt's value; Failed: errno says why; Interrupted: a signal came before
// the operation could complete. A signal that comes after attempt()
// succeeded is left for interruptRequested(). With a deadline, TimedOut once
// it has passed and the operation still would have to wait.
QueueOpResult runInterruptibly(mqd_t descriptor, short events,
                               const std::function<ssize_t()>& attempt, ssize_t* result,
                               const std::chrono::steady_clock::time_point* deadline = nullptr);

// An absolute time long past: a timed queue call with it never waits.
extern const timespec kNoWait;
