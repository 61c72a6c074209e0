// SIGINT/SIGTERM handling of the service.
//
// The interrupt shutdown writes the modules' reports, so it must run in the
// normal flow, never inside the handler, and never while a module is inside
// run(). The handler therefore only records the signal and writes to a wake
// descriptor. The sample loop looks at the recorded signal after each
// sample (a memory read, no system call while records flow), and every
// queue wait also waits on the wake descriptor, so a signal that arrives
// just before the service blocks is never lost.
#pragma once

#include <mqueue.h>
#include <poll.h>
#include <sys/types.h>

#include <functional>

// The handler for SIGINT and SIGTERM: records the signal and makes the wake
// descriptor readable, nothing else.
extern "C" void handle_interrupt(int signal);

// Creates the wake descriptor, installs handle_interrupt for SIGINT and then
// SIGTERM and lets both through. False (errno set) if any step fails.
bool installInterruptHandler();

// Whether SIGINT or SIGTERM has come. No system call.
bool interruptRequested();

enum class QueueOpResult { Done, Failed, Interrupted };

// Runs attempt(), a queue operation that must not block: it returns -1 with
// errno ETIMEDOUT when it would have to wait. Then waits on descriptor for
// events or the wake descriptor, and tries again. Done: *result holds
// attempt's value; Failed: errno says why; Interrupted: a signal came before
// the operation could complete. A signal that comes after attempt()
// succeeded is left for interruptRequested().
QueueOpResult runInterruptibly(mqd_t descriptor, short events,
                               const std::function<ssize_t()>& attempt, ssize_t* result);

// An absolute time long past: a timed queue call with it never waits.
extern const timespec kNoWait;
