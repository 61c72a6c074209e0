// What a run refuses before it writes anything: an output folder that
// another user controls, an output folder another run holds (the lock),
// and days that already hold results it was not told to write over.
#pragma once

#include <string>
#include <vector>

#include "common/file_descriptor.h"
#include "stress_reanalyze/day_plan.h"
#include "stress_reanalyze/run_ledger.h"

// The output folder, made when missing and opened: everything the run
// writes is made relative to it, never through a link. A folder that
// another user owns or others may write could hold such links, planted: it
// is refused. Invalid, the reason printed, when refused or not opened.
CFileDescriptor openOutputFolder(const std::string& outDir);

// The lock of one run per output folder (two would interleave their days),
// held while the descriptor is open. Invalid, the reason printed, when
// another run holds it or it cannot be taken.
CFileDescriptor lockOutputFolder(const CFileDescriptor& folder, const std::string& outDir);

// Which planned days a run of this identity finished (the ledger says so
// and the day still holds its rows and protocol; a day without samples has
// neither): done[i] for days[i]. Days that hold a protocol or records in
// the output folder are written over only with --overwrite, or by the run
// that left them unfinished: false, the reason printed, for any other.
bool checkStoredDays(const std::string& outDir, const std::string& databasePath,
                     const std::vector<SReportDay>& days, const CRunLedger& ledger, bool overwrite,
                     std::vector<bool>& done);
