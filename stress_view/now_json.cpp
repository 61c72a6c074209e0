// The facts of the page of now as JSON, for /api/now.
#include <cmath>

#include "stress_view/live_cycles.h"
#include "stress_view/now_page.h"
#include "stress_view/now_page_parts.h"
#include "stress_view/view_text.h"

namespace {

using namespace nowpage;

void writeCyclesJson(std::string& out, const SLiveCycles& cycles) {
  out += "{\"day\":" + jsonString(cycles.day) +
         ",\"significant\":" + jsonNumber(cycles.today.significant) +
         ",\"bin\":" + jsonNumber(cycles.today.bin) + ",\"curve\":";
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
  out += ",\"stale\":" +
         std::string(snapshot.stale(context.steadyNow, context.staleAfter) ? "true" : "false");
  out += ",\"stale_after_s\":" + jsonNumber(context.staleAfter);
  out += ",\"limit\":" + jsonNumber(context.limit) + ",\"stress_unit\":\"MPa\"";
  out += ",\"newest\":";
  if (snapshot.hasRecord) {
    // The age is the steady clock's; the arrival is told as an epoch time.
    const double age = context.steadyNow - snapshot.arrival;
    out += "{\"time\":" + jsonNumber(snapshot.newestTime()) +
           ",\"local_time\":" + jsonString(localDateTimeText(snapshot.newest.sec)) +
           ",\"arrival\":" + jsonNumber(context.wallNow - age) + ",\"age_s\":" + jsonNumber(age) +
           ",\"newer_stored\":";
    if (snapshot.newerStored) {
      out += "{\"time\":" + jsonNumber(snapshot.newerStoredTime) + ",\"local_time\":" +
             jsonString(localDateTimeText(
                 static_cast<std::int64_t>(std::floor(snapshot.newerStoredTime)))) +
             ",\"future\":" + (snapshot.newerStoredFromFuture(context.wallNow) ? "true" : "false") +
             "}";
    } else {
      out += "null";
    }
    out += "}";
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
  if (context.cycles != nullptr && context.cycles->counted) {
    writeCyclesJson(out, *context.cycles);
  } else {
    out += "null";
  }
  out += "}";
  return out;
}
