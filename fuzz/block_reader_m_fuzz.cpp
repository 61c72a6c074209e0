// Recorded M files of any content: the M block reader against the model.
#include "fuzz/block_reader_harness.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::compareReaders<kValuesMCount>(data, size, &CBlockReaderM::read_input_chunk_m,
                                         g_ValueDescM);
  return 0;
}
