#include "stress_view/now_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "history/sample_gaps.h"
#include "history/thinning.h"
#include "stress_charts/page_markup.h"
#include "stress_view/live_cycles.h"
#include "stress_view/view_text.h"

namespace {

constexpr int kBarWidth = 120;
constexpr int kBarHeight = 10;
// A node at or above this share of the limit is shown as close to it.
constexpr double kNearShare = 0.9;

// The groups of the plant: each loop with its type-1 and type-2 nodes, then
// the connecting pipe.
struct SGroup {
  std::string title;
  // Indexes into kResultNodes, valid as well for the states, values and window series of the
  // snapshot.
  std::vector<int> nodes;
};

std::vector<SGroup> plantGroups() {
  std::vector<SGroup> groups;
  for (int loop = 1; loop <= 4; ++loop) {
    SGroup group{"Loop " + std::to_string(loop), {}};
    // Going through the families outside the nodes puts type-1 before type-2 whatever their order
    // in kResultNodes; within a family the order of the table is kept.
    for (EResultNodeFamily family : {EResultNodeFamily::kType1, EResultNodeFamily::kType2}) {
      for (int n = 0; n < kResultNodeCount; ++n) {
        if (kResultNodes[n].family == family && kResultNodes[n].loop == loop) {
          group.nodes.push_back(n);
        }
      }
    }
    groups.push_back(std::move(group));
  }
  SGroup pipe{"Connecting pipe", {}};
  for (int n = 0; n < kResultNodeCount; ++n) {
    if (kResultNodes[n].family == EResultNodeFamily::kPipe) pipe.nodes.push_back(n);
  }
  groups.push_back(std::move(pipe));
  return groups;
}

std::string familyText(EResultNodeFamily family) {
  switch (family) {
    case EResultNodeFamily::kType1:
      return "type-1";
    case EResultNodeFamily::kType2:
      return "type-2";
    case EResultNodeFamily::kPipe:
      // The last family leaves the switch for the return below it. With no default label, a
      // compiler can warn when a family is added and not handled here.
      break;
  }
  return "pipe";
}

// The format must take exactly one double. Text beyond 47 characters is cut by snprintf, so this
// suits short coordinates and percentages.
std::string number(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

double percentOf(double value, double limit) { return value / limit * 100.0; }

// The word returned serves as row class, as data-state and, after "bar-", as the class of the bar,
// so the style sheet depends on it. The over flag of the snapshot decides first, without comparing
// again here. A missing value is sorted out before the comparison, which NaN would fail and so
// pass as "ok". With a limit of 200, 180 and more is "near".
std::string levelClass(double sigmaR, bool over, double limit) {
  if (over) return "over";
  if (!std::isfinite(sigmaR)) return "none";
  return sigmaR >= kNearShare * limit ? "near" : "ok";
}

std::string clockOf(double epochTime) {
  // Rounds down so that a clock time is never ahead of the moment it stands for: 12.9 gives second
  // 12, and -0.5 gives -1 where a plain cast would give 0.
  return localClockText(static_cast<std::int64_t>(std::floor(epochTime)));
}

void writeBanner(std::string& out, const SLiveSnapshot& snapshot, const SNowContext& context) {
  const double age = context.wallNow - snapshot.arrival;
  // The order of the tests matters: stale is also true for a database that is not open and for one
  // without a record, so those two must be told apart before it is asked.
  if (snapshot.database != EDatabaseState::kOpen) {
    out += "<p class=\"banner stale\" id=\"banner\" data-state=\"no-database\">NOT LIVE: " +
           escapeMarkup(snapshot.databaseMessage) + "</p>";
  } else if (!snapshot.hasRecord) {
    out +=
        "<p class=\"banner stale\" id=\"banner\" data-state=\"no-record\">NOT LIVE: the "
        "database holds no record yet</p>";
  } else if (snapshot.stale(context.wallNow, context.staleAfter)) {
    out +=
        "<p class=\"banner stale\" id=\"banner\" data-state=\"stale\">NOT LIVE: no new record "
        "for " +
        ageText(age) + " (more than " + shortNumber(context.staleAfter, 1) +
        " s); the values below are the last ones stored</p>";
  } else {
    out += "<p class=\"banner live\" id=\"banner\" data-state=\"live\">Live: records arriving</p>";
  }
}

void writeNewest(std::string& out, const SLiveSnapshot& snapshot, const SNowContext& context) {
  if (!snapshot.hasRecord) return;
  // Age counts from the arrival, not from the record's own stamp: a record stamped 12:00:00 and
  // seen at 12:00:07 is 3 s old at 12:00:10.
  const double age = context.wallNow - snapshot.arrival;
  out += "<p class=\"facts\" id=\"newest\" data-newest=\"" + jsonNumber(snapshot.newestTime()) +
         "\">Newest record <b>" + localDateTimeText(snapshot.newest.sec) +
         "</b> (its own time stamp, local time), arrived " + ageText(age) + " ago · rendered " +
         clockOf(context.wallNow) + "</p>";
}

double epochTime(const STimeStamp& time) {
  // At present epoch times a double resolves about a quarter of a microsecond, far finer than the
  // clock texts made from it.
  return static_cast<double>(time.sec) + static_cast<double>(time.nsec) * 1e-9;
}

std::string eventNodeName(const SLimitEvent& event) {
  // A gap belongs to no single node, and an index outside the table must not reach kResultNodes
  // below.
  if (event.kind == EEventKind::kGap || event.node < 0 || event.node >= kResultNodeCount) {
    return "(all)";
  }
  return std::string(kResultNodes[event.node].sigmaRName);
}

// Newest first: the alarm that just began is the one to see.
std::vector<const SLimitEvent*> newestFirst(const SLiveSnapshot& snapshot, bool activeOnly) {
  // The pointers lead into snapshot.events, so the result may be used only while that snapshot
  // lives unchanged.
  std::vector<const SLimitEvent*> events;
  for (const SLimitEvent& event : snapshot.events) {
    // With activeOnly a gap is left out even while it is still running, since it is no node over
    // the limit.
    if (!activeOnly || (event.kind == EEventKind::kOverLimit && event.active())) {
      events.push_back(&event);
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const SLimitEvent* a, const SLimitEvent* b) {
    // Of events that start at the same moment, the one with the higher id comes first, which keeps
    // the order the same from one rendering to the next.
    if (a->start == b->start) return a->id > b->id;
    return b->start < a->start;
  });
  return events;
}

// Lengths follow the event log's one rule (SLimitEvent::durationSeconds):
// a running stretch up to its last record over the limit.
void writeActive(std::string& out, const SLiveSnapshot& snapshot, const SNowContext& context) {
  out += "<h2>Over the limit now</h2>";
  const std::vector<const SLimitEvent*> active = newestFirst(snapshot, true);
  // Both forms carry the id "active" and a data-count, so whoever looks the element up finds the
  // count whether it is a sentence or a table.
  if (active.empty()) {
    out += "<p id=\"active\" data-count=\"0\">No node is over the limit " +
           shortNumber(context.limit, 1) + " MPa.</p>";
    return;
  }
  out += "<table id=\"active\" data-count=\"" + std::to_string(active.size()) +
         "\"><thead><tr><th class=\"name\">node</th><th>since</th><th>for</th><th>peak "
         "SigmaR (MPa)</th><th>at</th><th>records</th></tr></thead><tbody>";
  for (const SLimitEvent* event : active) {
    const std::string name = eventNodeName(*event);
    out += "<tr class=\"active-event\" data-node=\"" + name + "\" data-id=\"" +
           std::to_string(event->id) + "\"><td class=\"name\">" + name + "</td><td>" +
           localDateTimeText(event->start.sec) + "</td><td>" +
           durationText(event->durationSeconds()) + "</td><td class=\"over\">" +
           stressText(event->peak) + "</td><td>" + clockOf(epochTime(event->peakTime)) +
           "</td><td>" + std::to_string(event->records) + "</td></tr>";
  }
  out += "</tbody></table>";
}

std::string endText(const SLimitEvent& event) {
  switch (event.endedBy) {
    // Words for a node's event; for a gap writeDayEvents writes its own and does not ask here.
    case EEventEnd::kActive:
      return "still over";
    case EEventEnd::kBackUnder:
      return "back under";
    case EEventEnd::kGap:
      return "cut by a gap";
    case EEventEnd::kEndOfData:
      break;
  }
  return "end of data";
}

void writeDayEvents(std::string& out, const SLiveSnapshot& snapshot) {
  // The day is that of the newest record, not of the wall clock, to match the events the snapshot
  // holds. The first ten characters of the local time are YYYY-MM-DD. The caller makes sure that
  // there is a record.
  const std::string day = localDateTimeText(snapshot.newest.sec).substr(0, 10);
  out += "<h2>Events of " + day + "</h2>";
  const std::vector<const SLimitEvent*> events = newestFirst(snapshot, false);
  if (events.empty()) {
    out += "<p id=\"events\" data-count=\"0\">No event on " + day + ".</p>";
    return;
  }
  out +=
      "<table id=\"events\" data-count=\"" + std::to_string(events.size()) +
      "\"><thead><tr><th>event</th><th class=\"name\">node</th><th>start</th><th>end</th>"
      "<th>lasted</th><th class=\"name\">ended</th><th>peak SigmaR (MPa)</th></tr></thead><tbody>";
  for (const SLimitEvent* event : events) {
    const bool gap = event->kind == EEventKind::kGap;
    const std::string name = eventNodeName(*event);
    // The tag of the last cell is left open at "<td": a gap closes it and writes a dash, having no
    // peak, while a node's event first adds the class. An event still active has no end to show
    // and gets a dash there too.
    out += "<tr class=\"day-event" + std::string(event->active() ? " active" : "") +
           "\" data-node=\"" + name + "\" data-id=\"" + std::to_string(event->id) +
           "\" data-end=\"" + std::string(eventEndName(event->endedBy)) + "\"><td>" +
           (gap ? "gap" : "over the limit") + "</td><td class=\"name\">" + name + "</td><td>" +
           localDateTimeText(event->start.sec) + "</td><td>" +
           (event->active() ? std::string("-") : localDateTimeText(event->end.sec)) + "</td><td>" +
           durationText(event->durationSeconds()) + "</td><td class=\"name\">" +
           (gap ? std::string("records again") : endText(*event)) + "</td><td" +
           (gap ? ">-" : " class=\"over\">" + stressText(event->peak)) + "</td></tr>";
  }
  out += "</tbody></table>";
}

void writeBar(std::string& out, double sigmaR, const std::string& level, double limit) {
  // Finiteness is checked first because clamp would hand NaN on into the markup. With a limit of
  // 200, a value of 150 gives share 0.75 and a bar 90.0 wide; 260 fills all 120, and a negative or
  // missing value leaves the bar empty.
  const double share = std::isfinite(sigmaR) ? std::clamp(sigmaR / limit, 0.0, 1.0) : 0.0;
  out += "<svg class=\"bar\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" +
         std::to_string(kBarHeight) + "\" role=\"img\"><rect class=\"bar-back\" width=\"" +
         std::to_string(kBarWidth) + "\" height=\"" + std::to_string(kBarHeight) +
         "\"/><rect class=\"bar-" + level + "\" width=\"" + number(share * kBarWidth, "%.1f") +
         "\" height=\"" + std::to_string(kBarHeight) + "\"/></svg>";
}

void writeNodes(std::string& out, const SLiveSnapshot& snapshot, const SNowContext& context) {
  out += "<h2>Nodes</h2><div class=\"groups\">";
  for (const SGroup& group : plantGroups()) {
    out += "<table class=\"group\"><caption>" + group.title +
           "</caption><thead><tr><th class=\"name\">node</th><th>SigmaB (MPa)</th>"
           "<th>SigmaR (MPa)</th><th>of " +
           shortNumber(context.limit, 1) +
           " MPa</th><th class=\"name\">state</th></tr></thead><tbody>";
    for (int n : group.nodes) {
      const SResultNode& node = kResultNodes[n];
      // Without a record the rows are still drawn, with NaN as their values, so the table keeps
      // its shape and shows "no value" instead of zeros.
      const SNodeValues values =
          snapshot.hasRecord ? snapshot.newest.nodes[n] : SNodeValues{NAN, NAN, 0};
      const SNodeState& state = snapshot.states[n];
      // One level for the row, its data-state and its bar, so the three cannot differ.
      const std::string level = levelClass(values.sigmaR, state.over, context.limit);
      const double percent = percentOf(values.sigmaR, context.limit);
      out += "<tr class=\"node " + level + "\" data-node=\"" + std::string(node.sigmaRName) +
             "\" data-sigma-r=\"" + jsonNumber(values.sigmaR) + "\" data-state=\"" + level +
             "\"><td class=\"name\" title=\"" + familyText(node.family) + " node " +
             std::to_string(node.node) + "\">" + std::string(node.sigmaRName) + "</td><td>" +
             stressText(values.sigmaB) + "</td><td class=\"value\">" + stressText(values.sigmaR) +
             "</td><td>";
      writeBar(out, values.sigmaR, level, context.limit);
      out += " " + (std::isfinite(percent) ? number(percent, "%.0f") + " %" : std::string("-")) +
             "</td><td class=\"name\">";
      // Tested in the same order as in levelClass, so that the words fit the colour of the row.
      if (state.over) {
        out += "OVER since " + clockOf(state.since) + ", peak " + stressText(state.peak) + " MPa";
      } else if (!std::isfinite(values.sigmaR)) {
        out += "no value";
      } else {
        out += level == "near" ? "near the limit" : "ok";
      }
      out += "</td></tr>";
    }
    out += "</tbody></table>";
  }
  out += "</div>";
}

// The chart of one node: the hour before the newest record, the limit
// dashed, lines broken at missing values and gaps as on the day pages.
constexpr int kChartLeft = 34, kChartTop = 16, kChartPlotWidth = 150, kChartPlotHeight = 56;
// Left of the plot is room for the stress ticks, above it for the title and the newest value,
// below it for the clock times: 34 + 150 + 8 = 192 wide and 16 + 56 + 16 = 88 high.
constexpr int kChartWidth = kChartLeft + kChartPlotWidth + 8;
constexpr int kChartHeight = kChartTop + kChartPlotHeight + 16;

void writeChart(std::string& out, const SLiveSnapshot& snapshot, int n, double low, double high,
                double limit) {
  // The window ends at the newest record, not at the wall clock, so the chart of a stale database
  // stays where it was. The snapshot must have a record.
  const double end = snapshot.newestTime();
  const double start = end - kWindowSeconds;
  auto x = [&](double t) {
    // Takes epoch times: half an hour after start lies at 34 + 0.5 * 150 = 109. The clamp keeps a
    // time just outside the window on the edge of the plot.
    return kChartLeft + std::clamp((t - start) / kWindowSeconds, 0.0, 1.0) * kChartPlotWidth;
  };
  auto y = [&](double v) {
    // SVG counts y downwards, hence the subtraction: low lies at 16 + 56 = 72 and high at 16.
    double share = (v - low) / (high - low);
    // The share is NaN for zero over zero, or for infinity over infinity when the span of the axis
    // overflows. Clamp would let it through into the coordinates, so the value goes to the upper
    // or lower edge.
    if (std::isnan(share)) share = v > low ? 1 : 0;
    return kChartTop + kChartPlotHeight - std::clamp(share, 0.0, 1.0) * kChartPlotHeight;
  };
  const SResultNode& node = kResultNodes[n];
  out += "<svg class=\"chart\" width=\"" + std::to_string(kChartWidth) + "\" height=\"" +
         std::to_string(kChartHeight) + "\" role=\"img\" data-node=\"" +
         std::string(node.sigmaRName) + "\"><title>" + std::string(node.sigmaRName) +
         ", last hour</title><rect class=\"plot\" x=\"" + std::to_string(kChartLeft) + "\" y=\"" +
         std::to_string(kChartTop) + "\" width=\"" + std::to_string(kChartPlotWidth) +
         "\" height=\"" + std::to_string(kChartPlotHeight) + "\"/>";
  // The line falls inside the plot without further checks, because renderChartsFragment starts its
  // axis at the limit and only widens it.
  const double ly = y(limit);
  out += "<line class=\"limit\" x1=\"" + std::to_string(kChartLeft) + "\" y1=\"" +
         number(ly, "%.1f") + "\" x2=\"" + std::to_string(kChartLeft + kChartPlotWidth) +
         "\" y2=\"" + number(ly, "%.1f") + "\"/>";
  out += "<text class=\"tick\" x=\"2\" y=\"11\">MPa</text>";
  // The 3.5 added to y lowers the baseline, so that the digits stand about level with the edge
  // they name.
  for (double v : {low, high}) {
    out += "<text class=\"tick\" x=\"" + std::to_string(kChartLeft - 3) + "\" y=\"" +
           number(y(v) + 3.5, "%.1f") + "\" text-anchor=\"end\">" + shortNumber(v, 0) + "</text>";
  }
  // Times relative to the window, as the thinning wants them.
  std::vector<double> times;
  times.reserve(snapshot.windowTimes.size());
  for (double t : snapshot.windowTimes) times.push_back(t - start);
  const double step = typicalStep(times);
  // Without a positive step there is nothing to measure a gap by; the whole window as the longest
  // spacing then joins all points that lie within it.
  const double maxSpacing = step > 0 ? longestJoinedSpacing(step) : kWindowSeconds;
  // One column for each pixel of the plot's width, 3600 s / 150 = 24 s, since finer detail could
  // not be seen.
  for (const auto& line : thinToColumns(times, snapshot.windowSigmaR[n], kWindowSeconds,
                                        kChartPlotWidth, maxSpacing)) {
    // A polyline of a single point draws nothing, so a reading alone between two breaks gets a dot
    // to stay visible.
    if (line.size() == 1) {
      out += "<circle class=\"dot\" cx=\"" + number(x(start + line[0].time), "%.1f") + "\" cy=\"" +
             number(y(line[0].value), "%.1f") + "\" r=\"1.3\"/>";
      continue;
    }
    out += "<polyline class=\"series\" points=\"";
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) out += ' ';
      // The thinned times are relative to the window while x takes epoch times, so start is added
      // back, as for the dot above.
      out += number(x(start + line[i].time), "%.1f") + "," + number(y(line[i].value), "%.1f");
    }
    out += "\"/>";
  }
  out += "<text class=\"tick\" x=\"" + std::to_string(kChartLeft) + "\" y=\"" +
         std::to_string(kChartTop + kChartPlotHeight + 12) + "\">" + clockOf(start) +
         "</text><text class=\"tick\" x=\"" + std::to_string(kChartLeft + kChartPlotWidth) +
         "\" y=\"" + std::to_string(kChartTop + kChartPlotHeight + 12) + "\" text-anchor=\"end\">" +
         clockOf(end) + "</text>";
  const bool over = snapshot.states[n].over;
  out += "<text class=\"title\" x=\"" + std::to_string(kChartLeft) + "\" y=\"11\">" +
         std::string(node.sigmaRName) + "</text><text class=\"note" + (over ? " over" : "") +
         "\" x=\"" + std::to_string(kChartLeft + kChartPlotWidth) +
         "\" y=\"11\" text-anchor=\"end\">" + stressText(snapshot.newest.nodes[n].sigmaR) +
         "</text></svg>";
}

// Per node the cycles of the newest record's day and, with a curve, the
// usage to date: a node table like the day page's, so both read alike.
void writeCycles(std::string& out, const SLiveCycles& cycles) {
  out += "<h2>Stress cycles of " + cycles.day + "</h2>";
  // Usage means something only together with the curve it was reckoned from, so the table names
  // the curve and its digest. Both texts are escaped before they enter the markup.
  if (cycles.withCurve) {
    out += "<p>Usage to date against the curve <q>" + escapeMarkup(cycles.toDate.curveName) +
           "</q> (SHA-256 <code>" + escapeMarkup(cycles.toDate.curveSha256) +
           "</code>): every closed cycle stored and the open residue.</p>";
  }
  out +=
      "<table id=\"cycles\"><thead><tr><th class=\"name\">node</th><th>cycles today</th>"
      "<th>significant (&#8805; " +
      shortNumber(cycles.today.significant, 3) + " MPa)</th><th>largest range (MPa)</th>";
  if (cycles.withCurve) out += "<th>usage to date</th>";
  out += "</tr></thead><tbody>";
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SNodeCycles& node = cycles.today.nodes[static_cast<std::size_t>(n)];
    // A largest range flagged largestBelow is an upper bound and not an exact value, so its cell
    // gets a "<" in front.
    out += "<tr class=\"node-cycles\" data-node=\"" + std::string(kResultNodes[n].sigmaRName) +
           "\" data-cycles=\"" + std::to_string(node.closed) + "\"><td class=\"name\">" +
           std::string(kResultNodes[n].sigmaRName) + "</td><td>" + std::to_string(node.closed) +
           "</td><td>" + std::to_string(node.significant) + "</td><td>" +
           (node.largestBelow ? "&lt; " : "") + stressText(node.largest) + "</td>";
    if (cycles.withCurve) {
      out += "<td>" +
             usageText(cycles.toDate.closed[static_cast<std::size_t>(n)] +
                       cycles.toDate.residue[static_cast<std::size_t>(n)]) +
             "</td>";
    }
    out += "</tr>";
  }
  out += "</tbody></table>";
}

void writeCyclesJson(std::string& out, const SLiveCycles& cycles) {
  out += "{\"day\":" + jsonString(cycles.day) +
         ",\"significant\":" + jsonNumber(cycles.today.significant) +
         ",\"bin\":" + jsonNumber(cycles.today.bin) + ",\"curve\":";
  // Without a curve "curve" is null and the three usage members below are left out of each node
  // altogether, so a client should look at "curve" before it reads them.
  if (cycles.withCurve) {
    out += "{\"name\":" + jsonString(cycles.toDate.curveName) +
           ",\"sha256\":" + jsonString(cycles.toDate.curveSha256) + "}";
  } else {
    out += "null";
  }
  out += ",\"nodes\":[";
  for (int n = 0; n < kResultNodeCount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    const SNodeCycles& node = cycles.today.nodes[i];
    if (n > 0) out += ',';
    out += "{\"name\":" + jsonString(kResultNodes[n].sigmaRName) +
           ",\"cycles_today\":" + std::to_string(node.closed) +
           ",\"significant_today\":" + std::to_string(node.significant) +
           ",\"largest_range_today\":" + jsonNumber(node.largest) +
           ",\"largest_range_binned\":" + (node.largestBelow ? "true" : "false");
    if (cycles.withCurve) {
      out += ",\"closed_usage\":" + jsonNumber(cycles.toDate.closed[i]) +
             ",\"residue_usage\":" + jsonNumber(cycles.toDate.residue[i]) +
             ",\"total_usage\":" + jsonNumber(cycles.toDate.closed[i] + cycles.toDate.residue[i]);
    }
    out += "}";
  }
  out += "]}";
}

}  // namespace

std::string renderNowFragment(const SLiveSnapshot& snapshot, const SNowContext& context) {
  std::string out;
  out.reserve(24 * 1024);
  // The banner and the node tables are written in every state, even without a database; the other
  // parts need a record or counted cycles. The banner comes first so that old values are not read
  // as live ones.
  writeBanner(out, snapshot, context);
  writeNewest(out, snapshot, context);
  if (snapshot.hasRecord) writeActive(out, snapshot, context);
  writeNodes(out, snapshot, context);
  if (context.cycles != nullptr && context.cycles->counted) writeCycles(out, *context.cycles);
  if (snapshot.hasRecord) writeDayEvents(out, snapshot);
  return out;
}

std::string renderChartsFragment(const SLiveSnapshot& snapshot, double limit) {
  if (!snapshot.hasRecord) return "<p>No records to chart.</p>";
  // One stress axis for all charts, from a little under the hour's lowest
  // value to a little over the higher of the limit and its highest value:
  // the charts are there to show movement near the limit, not the way up
  // from zero.
  double low = limit, high = limit;
  for (const auto& values : snapshot.windowSigmaR) {
    for (double v : values) {
      // Missing values are NaN; an infinite one would make the axis useless for all charts.
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  // Leaves at least 10 MPa free at both ends and rounds outwards to multiples of 50. With a limit
  // of 200 and values from 120 to 190, high is ceil(210 / 50) * 50 = 250 and low is floor(110 /
  // 50) * 50 = 100.
  high = std::ceil((high + 10) / 50) * 50;
  low = std::floor((low - 10) / 50) * 50;
  std::string out;
  out.reserve(64 * 1024);
  out += "<div class=\"charts\">";
  for (const SGroup& group : plantGroups()) {
    out += "<div class=\"chart-group\"><h3>" + group.title + "</h3>";
    for (int n : group.nodes) writeChart(out, snapshot, n, low, high, limit);
    out += "</div>";
  }
  out += "</div>";
  return out;
}

std::string renderNowJson(const SLiveSnapshot& snapshot, const SNowContext& context) {
  std::string out = "{\"database\":";
  switch (snapshot.database) {
    case EDatabaseState::kMissing:
      out += "\"missing\"";
      break;
    case EDatabaseState::kUnavailable:
      out += "\"unavailable\"";
      break;
    case EDatabaseState::kOpen:
      out += "\"open\"";
      break;
  }
  out += ",\"message\":" + jsonString(snapshot.databaseMessage);
  out += ",\"now\":" + jsonNumber(context.wallNow);
  // The same call with the same context decides the banner, so both tell the same within one
  // publication.
  out += ",\"stale\":" +
         std::string(snapshot.stale(context.wallNow, context.staleAfter) ? "true" : "false");
  out += ",\"stale_after_s\":" + jsonNumber(context.staleAfter);
  out += ",\"limit\":" + jsonNumber(context.limit) + ",\"stress_unit\":\"MPa\"";
  out += ",\"newest\":";
  // Null stands for no record, so that a client does not take zero times for a real one.
  if (snapshot.hasRecord) {
    out += "{\"time\":" + jsonNumber(snapshot.newestTime()) +
           ",\"local_time\":" + jsonString(localDateTimeText(snapshot.newest.sec)) +
           ",\"arrival\":" + jsonNumber(snapshot.arrival) +
           ",\"age_s\":" + jsonNumber(context.wallNow - snapshot.arrival) + "}";
  } else {
    out += "null";
  }
  out += ",\"nodes\":[";
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SResultNode& node = kResultNodes[n];
    const SNodeValues values =
        snapshot.hasRecord ? snapshot.newest.nodes[n] : SNodeValues{NAN, NAN, 0};
    const SNodeState& state = snapshot.states[n];
    if (n > 0) out += ',';
    // Since and peak are null unless the node is over: outside a running stretch they describe
    // nothing, and a zero time would read as 1970.
    out += "{\"name\":" + jsonString(node.sigmaRName) +
           ",\"sigma_b_name\":" + jsonString(node.sigmaBName) +
           ",\"family\":" + jsonString(familyText(node.family)) +
           ",\"loop\":" + std::to_string(node.loop) + ",\"node\":" + std::to_string(node.node) +
           ",\"sigma_b\":" + jsonReading(values.sigmaB) +
           ",\"sigma_r\":" + jsonReading(values.sigmaR) +
           ",\"percent\":" + jsonReading(percentOf(values.sigmaR, context.limit)) +
           ",\"over\":" + (state.over ? "true" : "false") +
           ",\"since\":" + (state.over ? jsonNumber(state.since) : "null") +
           ",\"peak\":" + (state.over ? jsonReading(state.peak) : "null") + "}";
  }
  out += "],\"cycles\":";
  // The same condition as in renderNowFragment: null here goes with no cycles table there.
  if (context.cycles != nullptr && context.cycles->counted) {
    writeCyclesJson(out, *context.cycles);
  } else {
    out += "null";
  }
  out += "}";
  return out;
}

std::string renderNowPage(const std::string& nowFragment, const std::string& chartsFragment,
                          const std::string& newestDay, double wallNow) {
  std::string out;
  out.reserve(nowFragment.size() + chartsFragment.size() + 4096);
  // The two fragments go in unescaped because they are markup already. The elements "now" and
  // "charts" hold just what the feed sends as the events of those names, so their content can be
  // replaced whole. The connection banner stands outside both and starts hidden, and so outlasts
  // such a replacement. With an empty newestDay there is no day to link to.
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/>"
      "<title>Pipeline stresses now</title>"
      "<link rel=\"stylesheet\" href=\"/view.css\"/></head><body>"
      "<h1>Pipeline stresses now</h1><p class=\"facts\">" +
      (newestDay.empty()
           ? std::string()
           : "<a href=\"/day/" + newestDay + "\">chart page of " + newestDay + "</a> · ") +
      "<a href=\"/api/now\">JSON</a></p>"
      "<noscript><p class=\"banner info\">Script is off: a snapshot of " +
      localDateTimeText(static_cast<std::int64_t>(wallNow)) +
      " that does not update. Reload the page for a newer one.</p></noscript>"
      "<p class=\"banner stale\" id=\"connection\" hidden=\"hidden\">NOT LIVE: the connection "
      "to the view is lost; the values below are old</p>"
      "<div id=\"now\">" +
      nowFragment + "</div><h2>SigmaR, last hour</h2><div id=\"charts\">" + chartsFragment +
      "</div><script src=\"/view.js\"></script></body></html>\n";
  return out;
}
