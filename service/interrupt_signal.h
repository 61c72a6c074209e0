// SIGINT/SIGTERM/SIGHUP handling of the service (SIGHUP, a closed terminal,
// is an interrupt like the others; SIGPIPE is ignored).
//
// The interrupt shutdown writes the modules' reports, so it must run in the
// normal flow, never inside the handler, and never while a module is inside
// run(). The signals are therefore kept blocked for the whole run and are
// let through only (a) atomically inside the wait of a queue operation
// (ppoll), so a signal that arrives just before the service blocks is never
// lost, and (b) at the explicit checks of interruptRequested(). The handler
// only records that a signal came.
#pragma once

#include <mqueue.h>
#include <poll.h>
#include <sys/types.h>

#include <functional>

// The handler for SIGINT and SIGTERM: records the signal, nothing else.
extern "C" void handle_interrupt(int signal);

// Blocks SIGINT, SIGTERM and SIGHUP, then installs handle_interrupt for
// them in that order and ignores SIGPIPE. False (errno set) if any of it
// cannot be done.
bool installInterruptHandler();

// Lets pending SIGINT/SIGTERM through and tells whether one has come.
bool interruptRequested();

enum class QueueOpResult { Done, Failed, Interrupted, Idle };

// Runs attempt(), a queue operation that must not block: it returns -1 with
// errno ETIMEDOUT when it would have to wait. Then waits on descriptor for
// events with the interrupt signals open, and tries again. Done: *result
// holds attempt's value; Failed: errno says why; Interrupted: a signal came
// before the operation could complete; Idle: it had to wait longer than
// *idleTimeout (when given). A signal that is still pending (blocked) when
// attempt() succeeds at once is left for interruptRequested().
QueueOpResult runInterruptibly(mqd_t descriptor, short events,
                               const std::function<ssize_t()>& attempt, ssize_t* result,
                               const timespec* idleTimeout = nullptr);

// An absolute time long past: a timed queue call with it never waits.
extern const timespec kNoWait;
