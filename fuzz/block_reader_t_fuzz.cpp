// Recorded T files of any content: the T block reader against the model.
#include "fuzz/block_reader_harness.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::compareReaders<kValuesTCount>(data, size, &CBlockReaderT::read_input_chunk_t,
                                         g_ValueDescT);
  return 0;
}
