// The one-line summary of a report day that an emulation run prints at its
// end. Fields are separated by single spaces and, after the date, are
// NAME=VALUE in a fixed order, so a person can read the line and awk can
// split it:
//
//   2026-03-01 first=00:00:00 last=23:59:55 samples=17280 step_s=5 gaps=1
//   gap_s=600 over=10JEC11SR901:2400,10JEC31SR901:2395
//
//   first, last  local clock time of the first and last sample (- without
//   samples) samples      samples stored for the day step_s       typical
//   (median) spacing of samples in seconds gaps, gap_s  stretches without
//   samples longer than 3 steps, their summed length over         nodes whose
//   SigmaR went over the limit, NAME:SECONDS of summed time
//                over it, comma separated in node order; "none" when no node
//                did
// Lengths are whole seconds, rounded.
#pragma once

#include <string>

#include "history/day_analysis.h"

std::string summaryLine(const SLocalDay& day, const SDayAnalysis& analysis);
