// Records that cross the POSIX message queues between the four programs.
//
// A record is the raw memory image of the structure: no padding, native
// (little-endian) byte order, IEEE-754 doubles, two's complement integers.
// A NaN double means "no value" (missing sensor value, nothing computed).
//
//   CTirelInput    512 bytes  replay driver -> service       (input queue)
//   CTirelOutputS  456 bytes  service -> output receiver     (output queue, mode S)
//   CTirelOutputSV 720 bytes  service -> its reader          (output queue, mode SV)
//
// CTirelOutput is the service's in-memory result of one sample; its head is
// laid out exactly like CTirelOutputS. Every size and offset below is
// checked at compile time, because peers rely on the bytes, not the types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// Sensor slots of one sample.
inline constexpr int kValuesMCount = 49;
inline constexpr int kValuesTCount = 13;

// Primary calculators per family and cladding values per node.
inline constexpr int kNodes1Count = 8;      // type-1 nodes: loops 1-4 x nodes 1-2
inline constexpr int kNodes2Count = 12;     // type-2 nodes: loops 1-4 x nodes 1-3
inline constexpr int kPipeNodesCount = 2;   // pipe nodes 1-2
inline constexpr int kCladdingPerNode = 4;  // claddingA..claddingD

struct CTirelInput {
  timespec time;                  // file date + seconds of the block's day, tv_nsec 0
  double valuesM[kValuesMCount];  // sensor group M, slots in g_ValueDescM order
  double valuesT[kValuesTCount];  // sensor group T, slots in g_ValueDescT order
};

struct CTirelOutput {
  timespec time;
  double sigmaB1[kNodes1Count];
  double sigmaR1[kNodes1Count];
  std::int32_t exceeded1[kNodes1Count];
  double sigmaB2[kNodes2Count];
  double sigmaR2[kNodes2Count];
  std::int32_t exceeded2[kNodes2Count];
  double sigmaBPipe[kPipeNodesCount];
  double sigmaRPipe[kPipeNodesCount];
  std::int32_t exceededPipe[kPipeNodesCount];
  double sigmaSurf1[kNodes1Count * kCladdingPerNode];
  double sigmaSurf2[kNodes2Count * kCladdingPerNode];
  double sigmaSurfPipe[kPipeNodesCount * kCladdingPerNode];
};

struct CTirelOutputS {
  timespec time;
  double sigmaB1[kNodes1Count];
  double sigmaR1[kNodes1Count];
  std::int32_t exceeded1[kNodes1Count];
  double sigmaB2[kNodes2Count];
  double sigmaR2[kNodes2Count];
  std::int32_t exceeded2[kNodes2Count];
  double sigmaBPipe[kPipeNodesCount];
  double sigmaRPipe[kPipeNodesCount];
  std::int32_t exceededPipe[kPipeNodesCount];
};

struct CTirelOutputSV {
  timespec time;
  double sigmaSurf1[kNodes1Count * kCladdingPerNode];
  double sigmaSurf2[kNodes2Count * kCladdingPerNode];
  double sigmaSurfPipe[kPipeNodesCount * kCladdingPerNode];
};

// Copy the sent part of a result record. Always true.
bool GetOutputS(CTirelOutputS& out, const CTirelOutput& in);
bool GetOutputSV(CTirelOutputSV& out, const CTirelOutput& in);

// Queue names and message sizes. Every queue holds at most 10 messages.
inline constexpr const char* kInputQueueS = "/steamgen_input_mq_s";
inline constexpr const char* kInputQueueSV = "/steamgen_input_mq_sv";
inline constexpr const char* kOutputQueueS = "/steamgen_output_mq_s";
inline constexpr const char* kOutputQueueSV = "/steamgen_output_mq_sv";
inline constexpr long kQueueMaxMessages = 10;
inline constexpr long kInputMessageSize = 512;
inline constexpr long kOutputMessageSizeS = 456;
inline constexpr long kOutputMessageSizeSV = 720;
// Queues are created readable and writable by owner and group only: a
// world-writable queue would let any local user inject samples or read results.
inline constexpr unsigned kQueuePermissions = 0660;

// --- layout checks -----------------------------------------------------------
static_assert(sizeof(timespec) == 16 && offsetof(timespec, tv_nsec) == 8);
static_assert(sizeof(double) == 8 && sizeof(std::int32_t) == 4);

static_assert(sizeof(CTirelInput) == kInputMessageSize);
static_assert(offsetof(CTirelInput, valuesM) == 16);
static_assert(offsetof(CTirelInput, valuesT) == 408);

static_assert(sizeof(CTirelOutputS) == kOutputMessageSizeS);
static_assert(offsetof(CTirelOutputS, sigmaB1) == 16);
static_assert(offsetof(CTirelOutputS, sigmaR1) == 80);
static_assert(offsetof(CTirelOutputS, exceeded1) == 144);
static_assert(offsetof(CTirelOutputS, sigmaB2) == 176);
static_assert(offsetof(CTirelOutputS, sigmaR2) == 272);
static_assert(offsetof(CTirelOutputS, exceeded2) == 368);
static_assert(offsetof(CTirelOutputS, sigmaBPipe) == 416);
static_assert(offsetof(CTirelOutputS, sigmaRPipe) == 432);
static_assert(offsetof(CTirelOutputS, exceededPipe) == 448);

static_assert(sizeof(CTirelOutputSV) == kOutputMessageSizeSV);
static_assert(offsetof(CTirelOutputSV, sigmaSurf1) == 16);
static_assert(offsetof(CTirelOutputSV, sigmaSurf2) == 272);
static_assert(offsetof(CTirelOutputSV, sigmaSurfPipe) == 656);

// The head of the in-memory record is a CTirelOutputS, byte for byte.
static_assert(offsetof(CTirelOutput, sigmaB1) == offsetof(CTirelOutputS, sigmaB1));
static_assert(offsetof(CTirelOutput, sigmaR1) == offsetof(CTirelOutputS, sigmaR1));
static_assert(offsetof(CTirelOutput, exceeded1) == offsetof(CTirelOutputS, exceeded1));
static_assert(offsetof(CTirelOutput, sigmaB2) == offsetof(CTirelOutputS, sigmaB2));
static_assert(offsetof(CTirelOutput, sigmaR2) == offsetof(CTirelOutputS, sigmaR2));
static_assert(offsetof(CTirelOutput, exceeded2) == offsetof(CTirelOutputS, exceeded2));
static_assert(offsetof(CTirelOutput, sigmaBPipe) == offsetof(CTirelOutputS, sigmaBPipe));
static_assert(offsetof(CTirelOutput, sigmaRPipe) == offsetof(CTirelOutputS, sigmaRPipe));
static_assert(offsetof(CTirelOutput, exceededPipe) == offsetof(CTirelOutputS, exceededPipe));
static_assert(offsetof(CTirelOutput, sigmaSurf1) == kOutputMessageSizeS);
static_assert(offsetof(CTirelOutput, sigmaSurf2) == kOutputMessageSizeS + 256);
static_assert(offsetof(CTirelOutput, sigmaSurfPipe) == kOutputMessageSizeS + 256 + 384);
