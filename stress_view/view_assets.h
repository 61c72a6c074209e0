// The style sheet and the script of the page of now, served from the
// program itself (the view serves no file from disk), so the page loads
// nothing from anywhere else and the Content-Security-Policy can forbid
// inline script and style.
#pragma once

#include <string>

#include "stress_charts/page_style.h"

inline const std::string& viewStyleSheet() {
  static const std::string sheet = std::string(kPageStyle) + R"(
.banner{padding:8px 12px;border-radius:4px;font-weight:600;margin:8px 0}
.banner.live{background:#e3f1e5;color:#1e5b2a;border:1px solid #9bc8a3}
.banner.stale{background:#b3261e;color:#fff;font-size:17px}
.banner.info{background:#fff4d6;color:#5c4500;border:1px solid #e5c76b}
.groups{display:flex;flex-wrap:wrap;gap:10px 18px}
table.group caption{text-align:left;font-weight:600;padding:2px 0}
tr.node.over td{background:#fbe3e1}
tr.node.over td.name{color:#b3261e;font-weight:600}
tr.node.near td.value{color:#9a5b00;font-weight:600}
svg.bar{vertical-align:middle}
.bar-back{fill:#eef1f4}
.bar-ok{fill:#4f8a5b}
.bar-near{fill:#d08b00}
.bar-over{fill:#b3261e}
.bar-none{fill:#c7ccd3}
.charts{display:flex;flex-wrap:wrap;gap:4px 18px}
.chart-group h3{font-size:13px;margin:6px 0 2px}
.chart-group svg{display:block}
)";
  return sheet;
}

// Swaps in the fragments the server pushes (Server-Sent Events) and says so
// when the connection is lost or no message came for 3 s, so a page whose
// server stopped never looks live.
inline constexpr const char* kViewScript = R"("use strict";
(function () {
  var now = document.getElementById("now");
  var charts = document.getElementById("charts");
  var lost = document.getElementById("connection");
  var last = Date.now();
  function live(state) { document.body.setAttribute("data-live", state); }
  function heard() { last = Date.now(); lost.hidden = true; live("yes"); }
  function lose() { lost.hidden = false; live("lost"); }
  live("connecting");
  if (!window.EventSource) { lose(); return; }
  var source = new EventSource("/api/stream");
  source.addEventListener("now", function (e) { now.innerHTML = e.data; heard(); });
  source.addEventListener("charts", function (e) { charts.innerHTML = e.data; heard(); });
  source.onerror = lose;
  setInterval(function () { if (Date.now() - last > 3000) lose(); }, 1000);
})();
)";
