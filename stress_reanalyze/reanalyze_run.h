// The whole re-analysis: plans the report days, computes them in worker
// processes (-j at a time), stores their records in time order through the
// results writer, one transaction per day, and puts each day's protocol in
// place once its records are committed. Returns the exit status: 0 only
// when every planned day was computed and written; 1 otherwise; 128 + the
// signal when SIGINT, SIGTERM or SIGHUP stopped it.
#pragma once

#include "stress_reanalyze/reanalyze_options.h"

int runReanalysis(const SReanalyzeOptions& options);
