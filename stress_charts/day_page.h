// The chart page of one report day: SigmaR of the 22 reported nodes as small
// multiples grouped by family (a common time axis, each node's stress axis
// fitting its values and the limit, the limit drawn,
// stretches over it shaded, gaps shaded and left undrawn), the stretches
// over the limit, the day maxima and the samples and gaps as tables. One
// self-contained XHTML document: inline SVG and CSS, no script, nothing
// loaded from anywhere.
#pragma once

#include <string>
#include <string_view>

#include "history/day_analysis.h"
#include "history/day_series.h"
#include "stress_charts/day_cycles.h"

// Drawing area of one chart, in pixels; the series are thinned to one
// column per pixel of this width.
inline constexpr int kPlotWidth = 240;
inline constexpr int kPlotHeight = 92;

// navigation is the markup of the links at the top of the page; empty
// gives the link to the index page beside it. cycles, when given, adds the
// day's stress cycles (a database without cycle tables gives none).
std::string renderDayPage(const SDaySeries& series, const SDayAnalysis& analysis,
                          double limit = kSigmaRLimit, std::string_view navigation = {},
                          const SDayCycles* cycles = nullptr);
