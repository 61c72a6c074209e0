// Recorded T files of any content: the T block reader against the model.
#include <cstdio>

#include "block_reader_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // "1.#QNAN" lines report themselves on standard output; keep the run quiet.
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::compareReaders<TEmulationInputT, kValuesTCount>(
      data, size, [](std::istream& file, TEmulationInputT* record) {
        return read_input_chunk_t(file, record);
      },
      g_ValueDescT);
  return 0;
}
