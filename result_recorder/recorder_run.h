// The recording run of result_recorder: takes every record off the
// service's mode-S output queue and stores it in the results database.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Opens (creating if missing) the database at path, then the queue
// "/steamgen_output_mq_s" (creating it with the system's attributes), and
// records until SIGINT/SIGTERM or a queue failure. On an interrupt it also
// takes the records already waiting in the queue, commits everything and
// returns 0. A database that cannot be opened or written: message, 1, the
// queue left in place for a recorder that can. A failed or foreign receive:
// what was taken is committed, the queue name removed, 1.
// `replace`: time ranges whose stored records this run's records replace
// (CResultsWriter::replaceRanges), emptied only once the file was accepted.
int runRecorder(const std::string& databasePath,
                const std::vector<std::pair<std::int64_t, std::int64_t>>& replace = {});
