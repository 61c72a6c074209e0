// SHA-256 against the example messages of FIPS 180-2 (appendix B) and the
// padding edges, where one more byte moves the length into a second block.
#include "common/sha256.h"

#include <gtest/gtest.h>

#include <string>

TEST(Sha256, MatchesTheStandardsExamples) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      // Appendix B.1: the one-block message.
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Appendix B.2: the 448-bit message, whose padding needs a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // Appendix B.3: one million "a", many whole blocks.
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 60));
    EXPECT_EQ(c.digest, sha256Hex(c.message));
  }
}

// 55 bytes leave room for the length in the block, 56 do not; 64 is one
// whole block with the padding alone in the next one.
TEST(Sha256, PadsAtTheBlockEdges) {
  EXPECT_EQ("9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318",
            sha256Hex(std::string(55, 'a')));
  EXPECT_EQ("b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a",
            sha256Hex(std::string(56, 'a')));
  EXPECT_EQ("ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb",
            sha256Hex(std::string(64, 'a')));
}
