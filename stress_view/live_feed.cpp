#include "stress_view/live_feed.h"

#include "stress_view/view_text.h"

std::string serverSentEvent(const char* name, const std::string& data) {
  std::string event = std::string("event: ") + name + "\n";
  event.reserve(data.size() + 64);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = data.find('\n', start);
    event += "data: ";
    event.append(data, start, end == std::string::npos ? std::string::npos : end - start);
    event += "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return event + "\n";
}

CLiveFeed::CLiveFeed(std::string databasePath, double staleAfter,
                     std::optional<SFatigueCurve> curve)
    : database_(databasePath),
      watcher_(database_, clock_),
      cycles_(std::move(databasePath), std::move(curve)),
      staleAfter_(staleAfter) {}

CLiveFeed::~CLiveFeed() { stop(); }

void CLiveFeed::start() {
  watcher_.readChanges();
  cycles_.refresh(watcher_.snapshot(), clock_.steadyNow());
  publish(true);
  thread_ = std::thread([this] { run(); });
}

void CLiveFeed::stop() {
  {
    CMutexLock lock(mutex_);
    stopping_ = true;
  }
  published_.notify_all();
  if (thread_.joinable()) thread_.join();
}

SPublication CLiveFeed::current() const {
  CMutexLock lock(mutex_);
  return publication_;
}

bool CLiveFeed::waitNewer(std::uint64_t after, std::chrono::milliseconds timeout,
                          SPublication& out) const {
  CMutexLock lock(mutex_);
  lock.waitFor(published_, timeout,
               [&]() REQUIRES(mutex_) { return stopping_ || publication_.sequence > after; });
  out = publication_;
  return !stopping_;
}

void CLiveFeed::publish(bool chartsDue) {
  const SLiveSnapshot& snapshot = watcher_.snapshot();
  const SNowContext context{clock_.wallNow(), clock_.steadyNow(), staleAfter_, kSigmaRLimit,
                            &cycles_.facts()};
  auto nowHtml = std::make_shared<const std::string>(renderNowFragment(snapshot, context));
  auto nowJson = std::make_shared<const std::string>(renderNowJson(snapshot, context));
  auto nowEvent = std::make_shared<const std::string>(serverSentEvent("now", *nowHtml));
  std::shared_ptr<const std::string> chartsHtml, chartsEvent;
  if (chartsDue) {
    chartsHtml = std::make_shared<const std::string>(renderChartsFragment(snapshot));
    chartsEvent = std::make_shared<const std::string>(serverSentEvent("charts", *chartsHtml));
  }
  {
    CMutexLock lock(mutex_);
    ++publication_.sequence;
    publication_.nowHtml = std::move(nowHtml);
    publication_.nowJson = std::move(nowJson);
    publication_.nowEvent = std::move(nowEvent);
    if (chartsHtml) {
      publication_.chartsHtml = std::move(chartsHtml);
      publication_.chartsEvent = std::move(chartsEvent);
      publication_.chartsSequence = publication_.sequence;
    }
    publication_.newestDay =
        snapshot.hasRecord ? localDateText(snapshot.newest.sec) : std::string();
    publication_.wallNow = context.wallNow;
  }
  published_.notify_all();
}

void CLiveFeed::run() {
  using Clock = std::chrono::steady_clock;
  auto lastNow = Clock::now();
  auto lastCharts = Clock::now();
  std::uint64_t chartedVersion = watcher_.snapshot().version;
  for (;;) {
    {
      CMutexLock lock(mutex_);
      if (lock.waitFor(published_, kLookInterval, [&]() REQUIRES(mutex_) { return stopping_; })) {
        return;
      }
    }
    bool changed = watcher_.readChanges();
    changed = cycles_.refresh(watcher_.snapshot(), clock_.steadyNow()) || changed;
    const auto now = Clock::now();
    const bool chartsDue = watcher_.snapshot().version != chartedVersion &&
                           (now - lastCharts >= kChartsInterval ||
                            watcher_.snapshot().database != EDatabaseState::kOpen);
    if (!changed && !chartsDue && now - lastNow < kNowInterval) continue;
    publish(chartsDue);
    lastNow = now;
    if (chartsDue) {
      lastCharts = now;
      chartedVersion = watcher_.snapshot().version;
    }
  }
}
