#include "history/run_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "common/duration_text.h"
#include "common/result_nodes.h"
#include "history/day_series.h"
#include "history/over_limit_time.h"
#include "history/sample_gaps.h"

namespace {

// A day of the table and what the recording says of it.
struct STableDay {
  SLocalDay day;
  bool expected = false;       // the recording is known
  std::int64_t count = 0;      // samples it implies
  double step = 0;             // the recording's step, 0 when unknown
  std::int64_t firstGrid = 0;  // first and last grid point in the day
  std::int64_t lastGrid = 0;
  bool incomplete = false;         // the recording lacks samples of this day
  std::vector<std::string> marks;  // the caller's
};

// What a day's stored records say, as the table tells it.
struct SStoredFacts {
  std::int64_t records = 0;
  double first = 0;  // times of the first and last record (epoch seconds)
  double last = 0;
  std::size_t gaps = 0;
};

std::string row(const std::string& day, const std::string& first, const std::string& last,
                const std::string& samples, const std::string& gaps, const std::string& rest) {
  char text[128];
  std::snprintf(text, sizeof text, "  %-10s  %-8s  %-8s  %7s  %4s  ", day.c_str(), first.c_str(),
                last.c_str(), samples.c_str(), gaps.c_str());
  return text + rest;
}

std::string joinedMarks(const std::vector<std::string>& marks) {
  if (marks.empty()) return "";
  std::string text = "  [";
  for (std::size_t i = 0; i < marks.size(); ++i) text += (i > 0 ? ", " : "") + marks[i];
  return text + "]";
}

// What the recording implies for one local day. `recording` ascending by
// start: only the recorded days that overlap the day are looked at, so the
// table stays linear in the days.
void applyRecording(STableDay& entry, const std::vector<SRecordedDay>& recording) {
  entry.expected = true;
  std::optional<std::int64_t> first, last;
  auto overlapping = std::lower_bound(
      recording.begin(), recording.end(), entry.day.start - kRecordedDaySeconds,
      [](const SRecordedDay& day, std::int64_t start) { return day.start <= start; });
  for (; overlapping != recording.end() && overlapping->start < entry.day.end; ++overlapping) {
    const SRecordedDay& recorded = *overlapping;
    const std::int64_t points = recorded.gridPointsIn(entry.day.start, entry.day.end);
    if (points == 0) continue;
    entry.count += points;
    const auto a = recorded.firstGridPointIn(entry.day.start, entry.day.end);
    const auto b = recorded.lastGridPointIn(entry.day.start, entry.day.end);
    if (!first || *a < *first) first = a;
    if (!last || *b > *last) last = b;
    if (entry.step == 0 || recorded.step < entry.step)
      entry.step = static_cast<double>(recorded.step);
    const bool holes = recorded.samples < recorded.recordedPointsIn(
                                              recorded.start, recorded.start + kRecordedDaySeconds);
    if (!recorded.whole &&
        (holes || recorded.recordedPointsIn(entry.day.start, entry.day.end) < points)) {
      entry.incomplete = true;
    }
  }
  entry.firstGrid = first.value_or(entry.day.start);
  entry.lastGrid = last.value_or(entry.day.end - 1);
}

// The days of the table, ascending; false with the reason when a day cannot
// be cut.
bool tableDays(CResultsReader& reader, const STableRequest& request, std::vector<STableDay>& days,
               std::string& error) {
  if (request.days) {
    for (const STableDayMarks& named : *request.days) {
      STableDay entry;
      entry.day = named.day;
      entry.marks = named.marks;
      days.push_back(entry);
    }
    return true;
  }
  std::map<std::int64_t, SLocalDay> chosen;
  auto inRange = [&](const SLocalDay& day) {
    return (!request.from || day.start >= request.from->start) &&
           (!request.to || day.start <= request.to->start);
  };
  if (request.expect) {
    for (const SRecordedDay& recorded : request.recording) {
      auto day = localDayOf(recorded.start);
      while (day && day->start < recorded.start + kRecordedDaySeconds) {
        if (inRange(*day)) chosen.emplace(day->start, *day);
        day = localDayOf(day->end);
      }
      if (!day) {
        error = "cannot cut the local days of " + recorded.date;
        return false;
      }
    }
  } else if (request.from && request.to) {
    for (auto day = request.from; day && day->start <= request.to->start;
         day = localDayOf(day->end)) {
      chosen.emplace(day->start, *day);
    }
  } else {
    std::vector<SStoredDay> stored;
    if (!reader.listDays(stored, error, false)) return false;
    for (const SStoredDay& name : stored) {
      const auto day = parseLocalDay(name.day);
      if (day && inRange(*day)) chosen.emplace(day->start, *day);
    }
  }
  bool unsent = true;
  for (const auto& [start, day] : chosen) {
    STableDay entry;
    entry.day = day;
    if (request.expect) {
      applyRecording(entry, request.recording);
      if (entry.count == 0) continue;
      // The service never sends the result of a run's first sample.
      if (unsent) --entry.count;
      unsent = false;
    }
    days.push_back(entry);
  }
  return true;
}

class CTablePrinter {
 public:
  // events: the event log over the table's days, in order of start.
  CTablePrinter(const STableRequest& request, std::ostream& out, STableOutcome& outcome,
                const std::vector<SLimitEvent>& events)
      : request_(request), out_(out), outcome_(outcome), events_(events) {}

  void header() {
    const char* zone = std::getenv("TZ");
    out_ << "computed days (results in " << request_.database << "; time zone "
         << (zone && *zone ? zone : "local") << "):\n";
    out_ << row("day", "first", "last", "samples", "gaps", "over the limit (time in all) / marks")
         << '\n';
  }

  // One day; lastWithRecords when no later day of the table has records.
  void day(const STableDay& entry, const SStoredFacts& facts, bool lastWithRecords) {
    std::vector<std::string> marks;
    if (facts.records == 0) {
      marks = entry.marks;
      if (marks.empty()) marks.push_back("NOT COMPUTED");
      if (request_.interrupted) marks.push_back("interrupted");
      out_ << row(entry.day.text(), "-", "-", "0", "-", "-" + joinedMarks(marks)) << '\n';
      return;
    }
    const std::int64_t records = facts.records;
    outcome_.computed += records;
    outcome_.daysWithRecords.push_back(entry.day.text());
    const std::vector<SLimitEvent> started = eventsStartingIn(entry.day);
    std::string over;
    for (int n = 0; n < kResultNodeCount; ++n) {
      const bool any = std::any_of(started.begin(), started.end(), [n](const SLimitEvent& event) {
        return event.kind == EEventKind::kOverLimit && event.node == n;
      });
      if (!any) continue;
      over += (over.empty() ? "" : ", ") + std::string(kResultNodes[n].sigmaRName) + " " +
              durationText(overLimitSeconds(started, entry.day, n));
    }
    if (entry.expected) {
      const double gap = longestJoinedSpacing(entry.step);
      if (records < entry.count) {
        marks.push_back("SHORT: " + std::to_string(records) + " of " + std::to_string(entry.count) +
                        " samples");
      }
      if (facts.first - static_cast<double>(entry.firstGrid) > gap) marks.push_back("starts late");
      if (static_cast<double>(entry.lastGrid) - facts.last > gap) marks.push_back("cut short");
      if (entry.incomplete) marks.push_back("incomplete recording");
    }
    // A stop that came after the day's last sample was taken cut nothing:
    // only a day that lacks samples was interrupted.
    const bool complete = entry.expected && records >= entry.count;
    if (request_.interrupted && lastWithRecords && !complete) marks.push_back("interrupted");
    marks.insert(marks.end(), entry.marks.begin(), entry.marks.end());
    out_ << row(entry.day.text(),
                localClockText(static_cast<std::int64_t>(std::floor(facts.first))),
                localClockText(static_cast<std::int64_t>(std::floor(facts.last))),
                std::to_string(records), std::to_string(facts.gaps),
                (over.empty() ? "-" : over) + joinedMarks(marks))
         << '\n';
  }

 private:
  std::vector<SLimitEvent> eventsStartingIn(const SLocalDay& day) const {
    auto startsBefore = [](const SLimitEvent& event, std::int64_t sec) {
      return event.start.sec < sec;
    };
    auto first = std::lower_bound(events_.begin(), events_.end(), day.start, startsBefore);
    auto last = std::lower_bound(first, events_.end(), day.end, startsBefore);
    return {first, last};
  }

  const STableRequest& request_;
  std::ostream& out_;
  STableOutcome& outcome_;
  const std::vector<SLimitEvent>& events_;
};

// The facts of the day from the times of its records (seconds of the day).
SStoredFacts factsOf(const STableDay& entry, const std::vector<double>& times) {
  SStoredFacts facts;
  if (times.empty()) return facts;
  facts.records = static_cast<std::int64_t>(times.size());
  facts.first = static_cast<double>(entry.day.start) + times.front();
  facts.last = static_cast<double>(entry.day.start) + times.back();
  const double step = entry.step > 0 ? entry.step : typicalStep(times);
  facts.gaps = findGaps(times, step).size();
  return facts;
}

// Every table day's facts, in one pass over the records of [first day's
// start, last day's end); only one day's times are held at a time. The
// facts need the records' times alone: the keys and one column are read
// (forEachValue), not whole records.
bool readFacts(CResultsReader& reader, const std::vector<STableDay>& days,
               std::vector<SStoredFacts>& facts, std::string& error) {
  facts.assign(days.size(), SStoredFacts{});
  std::size_t current = 0;
  std::vector<double> times;
  const bool read = reader.forEachValue(
      0, true, days.front().day.start, days.back().day.end,
      [&](std::int64_t sec, std::int64_t nsec, double) {
        while (current < days.size() && sec >= days[current].day.end) {
          facts[current] = factsOf(days[current], times);
          times.clear();
          ++current;
        }
        if (current < days.size() && sec >= days[current].day.start) {
          times.push_back(secondsOfDay(days[current].day, sec, nsec));
        }
      },
      error);
  if (!read) return false;
  if (current < days.size()) facts[current] = factsOf(days[current], times);
  return true;
}

}  // namespace

bool printRunTable(CResultsReader& reader, const STableRequest& request, std::ostream& out,
                   STableOutcome& outcome, std::string& error) {
  outcome = STableOutcome{};
  for (const SRecordedDay& recorded : request.recording) outcome.recorded += recorded.samples;
  STableRequest sorted = request;
  std::stable_sort(sorted.recording.begin(), sorted.recording.end(),
                   [](const SRecordedDay& a, const SRecordedDay& b) { return a.start < b.start; });
  std::vector<STableDay> days;
  if (!tableDays(reader, sorted, days, error)) return false;
  // The time over the limit is the event log's, as on every other view of
  // the history; one query for the whole table.
  std::vector<SLimitEvent> events;
  if (!days.empty() && !reader.forEachEvent(
                           days.front().day.start, days.back().day.end, -1,
                           [&](const SLimitEvent& event) {
                             if (event.kind == EEventKind::kOverLimit) events.push_back(event);
                           },
                           error)) {
    return false;
  }
  std::stable_sort(events.begin(), events.end(), [](const SLimitEvent& a, const SLimitEvent& b) {
    return a.start.sec < b.start.sec;
  });
  CTablePrinter printer(request, out, outcome, events);
  printer.header();
  if (days.empty()) return true;
  std::vector<SStoredFacts> facts;
  if (!readFacts(reader, days, facts, error)) return false;
  std::size_t lastWithRecords = days.size();
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (facts[i].records > 0) lastWithRecords = i;
  }
  for (std::size_t i = 0; i < days.size(); ++i)
    printer.day(days[i], facts[i], i == lastWithRecords);
  return true;
}
