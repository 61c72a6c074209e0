// The process's local time zone, fixed for the run.
//
// With TZ unset the C library checks the system's zone file again at every
// local-time conversion (a system call each time), and the service converts
// the time of every sample. The service promises the process's zone, not to
// follow a zone file replaced while it runs, so naming the system's zone
// file in TZ at start keeps the same zone and has it read once.
#pragma once

// Sets TZ to the system's zone file when TZ is unset; a TZ that is set,
// even to an empty text, stays as it is.
void fixLocalZoneForRun();
