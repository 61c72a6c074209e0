// A database's stress-cycle counting settings (table cycle_settings), MPa:
// fixed when the database is created, so every count in it is made alike.
#pragma once

struct SCycleSettings {
  double gate = 0;         // reversals smaller than this make no turning point
  double significant = 0;  // cycles of this range or more are kept one by one
  double bin = 0;          // width of a range (and mean) bin
};

// What a new database gets; the README says why.
inline constexpr SCycleSettings kDefaultCycleSettings{5.0, 50.0, 5.0};
