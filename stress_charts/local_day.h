// Report days in local time are the calendar's (common/calendar.h): the
// charts and the view cut the days the service cuts.
#pragma once

#include "common/calendar.h"
