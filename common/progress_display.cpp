#include "common/progress_display.h"

#include "common/console_line.h"

namespace {

constexpr char kRedraw[] = "\r\033[K";  // back to the line's start, the line cleared

}  // namespace

CProgressDisplay::CProgressDisplay(bool terminal) : terminal_(terminal) {}

void CProgressDisplay::show(const std::string& text, bool always) {
  if (terminal_) {
    printText(kRedraw + text);
    drawn_ = true;
    return;
  }
  const Clock::time_point now = Clock::now();
  if (!always && now - printed_ < kPlainLineInterval) return;
  printLine(text);
  printed_ = now;
}

void CProgressDisplay::note(const std::string& line, const std::string& text) {
  if (drawn_) printText(kRedraw);
  printLine(line);
  if (drawn_) printText(text);
}

void CProgressDisplay::end() {
  if (drawn_) printText("\n");
  drawn_ = false;
}
