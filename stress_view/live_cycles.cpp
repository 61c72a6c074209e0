#include "stress_view/live_cycles.h"

#include "result_recorder/cycle_reader.h"
#include "stress_charts/cycle_figures.h"
#include "stress_view/view_text.h"

CLiveCycles::CLiveCycles(std::string path, std::optional<SFatigueCurve> curve)
    : path_(std::move(path)), curve_(std::move(curve)) {}

bool CLiveCycles::read(const SLiveSnapshot& snapshot, SLiveCycles& facts,
                       std::string& error) const {
  facts = SLiveCycles{};
  if (snapshot.database != EDatabaseState::kOpen || !snapshot.hasRecord) return true;
  // Copied, never mapped, like every reader of the view: a file cut short or
  // written over in place while mapped would end the view with SIGBUS.
  CResultsReader reader;
  if (!reader.open(path_, error, EFileMapping::kCopied)) return false;
  CCycleReader cycles(reader);
  bool present = false;
  if (!cycles.hasTables(present, error)) return false;
  if (!present) return true;
  facts.day = localDateText(snapshot.newest.sec);
  const SFatigueCurve* curve = curve_ ? &*curve_ : nullptr;
  if (!readDayCycles(cycles, facts.day, curve, facts.today, error)) return false;
  if (curve != nullptr && !readUsageToDate(cycles, *curve, facts.toDate, error)) return false;
  facts.withCurve = curve != nullptr;
  facts.counted = true;
  return true;
}

bool CLiveCycles::refresh(const SLiveSnapshot& snapshot, double steadyNow) {
  if (readOnce_ && snapshot.version == readVersion_) return false;
  if (readOnce_ && steadyNow - readAt_ < kCycleRefreshSeconds && steadyNow >= readAt_) return false;
  SLiveCycles fresh;
  std::string error;
  // A database the view cannot read now shows no cycles; the watcher's
  // banner tells why.
  if (!read(snapshot, fresh, error)) fresh = SLiveCycles{};
  readOnce_ = true;
  readVersion_ = snapshot.version;
  readAt_ = steadyNow;
  facts_ = std::move(fresh);
  return true;
}
