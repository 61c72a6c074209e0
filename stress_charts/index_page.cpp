/*
 * Condenses a day's analysis into one table row and renders the rows as a complete XHTML page. The
 * caller collects an entry per day and passes them in together; rows keep the order given. The
 * page is built by appending to one string, so each return has to close the tags opened before it.
 */
#include "stress_charts/index_page.h"

#include "stress_charts/page_markup.h"
#include "stress_charts/page_style.h"

SIndexEntry indexEntry(const SLocalDay& day, const SDayAnalysis& analysis) {
  SIndexEntry entry;
  entry.day = day;
  entry.samples = analysis.samples;
  entry.nodesOver = analysis.nodesOver();
  entry.timeOver = analysis.timeOver();
  for (int n = 0; n < kResultNodeCount; ++n) {
    // An infinite value is the highest: it ranks above every finite one.
    const double highest = analysis.nodes[n].highest();
    // The negated comparison lets the first number replace the initial NaN, since any comparison
    // with NaN is false. Nodes of NaN, 80, 95, 95 give 95 at the third node: a tie keeps the
    // earlier one.
    if (!std::isnan(highest) && !(highest <= entry.highest)) {
      entry.highest = highest;
      entry.highestNode = kResultNodes[n].sigmaRName;
    }
  }
  return entry;
}

std::string renderIndexPage(const std::vector<SIndexEntry>& entries, double limit,
                            const SUsageToDate* usage) {
  std::string page;
  page +=
      "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
      "lang=\"en\"><head>"
      "<meta charset=\"utf-8\"/><title>SigmaR charts by day</title><style>";
  page += kPageStyle;
  page +=
      "</style></head><body><h1>SigmaR charts by day</h1><p "
      "class=\"facts\">Days cut in "
      "local time, as the daily protocols are. Limit ";
  page += shortNumber(limit, 1);
  page += " MPa.</p>";
  // Placed before the empty check, so usage appears even when no day is listed.
  if (usage != nullptr) page += renderUsageSection(*usage);
  if (entries.empty()) {
    page += "<p>No days charted.</p></body></html>\n";
    return page;
  }
  page +=
      "<table><thead><tr><th class=\"name\">day</th><th>samples</th>"
      "<th>nodes over the limit</th><th>time over, all "
      "nodes</th><th>highest SigmaR (MPa)</th>"
      "<th class=\"name\">at node</th></tr></thead><tbody>";
  for (const auto& entry : entries) {
    const bool over = entry.nodesOver > 0;
    // The link is relative and must match the file name under which the day's page is written, the
    // file stem plus ".html".
    page += "<tr><td class=\"name\"><a href=\"" + escapeMarkup(entry.day.fileStem()) + ".html\">" +
            escapeMarkup(entry.day.text()) + "</a></td><td>" + std::to_string(entry.samples) +
            "</td><td" + (over ? " class=\"over\"" : "") + ">" + std::to_string(entry.nodesOver) +
            "</td><td>" + (over ? durationText(entry.timeOver) : std::string("-")) + "</td><td>" +
            stressText(entry.highest) + "</td><td class=\"name\">" +
            escapeMarkup(entry.highestNode.empty() ? "-" : entry.highestNode) + "</td></tr>";
  }
  page += "</tbody></table></body></html>\n";
  return page;
}
