// The recording run of result_recorder: takes every record off the
// service's mode-S output queue and stores it in the results database.
#pragma once

#include <string>

// Opens (creating if missing) the database at path, then the queue
// "/steamgen_output_mq_s" (creating it with the system's attributes), and
// records until SIGINT/SIGTERM or a queue failure. On an interrupt it also
// takes the records already waiting in the queue, commits everything and
// returns 0. A database that cannot be opened or written: message, 1, the
// queue left in place for a recorder that can. A failed or foreign receive:
// what was taken is committed, the queue name removed, 1.
int runRecorder(const std::string& databasePath);
