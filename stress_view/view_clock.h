// The two clocks of the view. Ages and arrivals are measured on the steady
// clock, which never steps: an NTP correction or an operator setting the
// time must neither make a dead feed look live (a step back) nor a live one
// dead (a step forward). The wall clock only names times on the page and
// tells, once, how old the records already stored when the view opened the
// file are by their own time stamps.
#pragma once

class IViewClock {
 public:
  virtual ~IViewClock() = default;
  virtual double steadyNow() const = 0;  // seconds from an arbitrary start
  virtual double wallNow() const = 0;    // epoch seconds
};

// std::chrono::steady_clock and the system's wall clock.
class CSystemClock final : public IViewClock {
 public:
  double steadyNow() const override;
  double wallNow() const override;
};
