// Report days in local time are the calendar's (common/calendar.h): the
// charts and the view cut the days the service cuts. This header only keeps
// the view's remaining includes working; new code includes the calendar.
#pragma once

#include "common/calendar.h"
