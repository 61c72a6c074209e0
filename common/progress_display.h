// Where a long run's progress line goes: on a terminal it is drawn again in
// place at every change; elsewhere (a log, a pipe) it is a plain line, at
// most one every kPlainLineInterval unless the caller asks for this one (a
// day begun, the last day), so a log of a long run stays short.
#pragma once

#include <chrono>
#include <string>

class CProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kPlainLineInterval{10};

  CProgressDisplay() = default;
  // The interval of plain lines counts from now.
  explicit CProgressDisplay(bool terminal);

  bool terminal() const { return terminal_; }
  void show(const std::string& text, bool always = false);
  // A line of its own above the progress line, which is then drawn again.
  void note(const std::string& line, const std::string& text);
  // Ends a line drawn in place.
  void end();

 private:
  bool terminal_ = false;
  bool drawn_ = false;
  Clock::time_point printed_ = Clock::now();
};
