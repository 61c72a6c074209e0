// The command line of stress_view: DB [--listen ADDRESS:PORT] [--stale-after S]
// [--curve FILE].
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stress_view/request_params.h"

inline constexpr const char* kDefaultListen = "127.0.0.1:8080";
inline constexpr double kDefaultStaleAfter = 10;

struct SViewArguments {
  std::string database;
  SListenAddress listen;
  double staleAfter = kDefaultStaleAfter;
  std::string curve;  // fatigue curve file; empty: no usage shown
};

// Nothing (and the reason) for a wrong command line.
std::optional<SViewArguments> parseViewArguments(const std::vector<std::string>& words,
                                                 std::string& reason);
