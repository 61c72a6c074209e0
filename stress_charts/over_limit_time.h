// The time a node spent over its limit on a day, as the end table of an
// emulation run tells it: the samples of its stretches over the limit times
// the recording's step. Every figure of that column comes from here, so the
// source of the stretches can change in one place.
#pragma once

#include <vector>

#include "stress_charts/exceedance.h"

double overLimitSeconds(const std::vector<SExceedance>& stretches, double step);
