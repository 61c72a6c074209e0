// How much of what the stress calculators gather stays in memory.
//
// Full keeps every report point of the day and of the whole run and every
// chart record of the day stores, for the point tables and the plot block.
// Lean keeps only what the per-sample rules compare with: the newest report
// point and the newest chart record. A long-running service writes none of
// the tables, and on a noisy plant nearly every sample becomes a point, so
// keeping them all would grow without bound. Both give the same results,
// maxima, output records and protocols.
#pragma once

enum class PointRetention { Full, Lean };
