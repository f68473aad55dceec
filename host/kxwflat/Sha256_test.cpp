// SHA-256, in both of its block functions.
#include "kxwflat/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ConversionLogFixture_test.h"

namespace conversionlogtest {
namespace {

TEST(Sha256Test, KnownDigests) {
  // Both block functions: the processor's SHA instructions where it has them, and the
  // portable one.
  for (bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "portable" : "processor's instructions where present");
    kxwflat::Sha256::UsePortableOnly(portable);
    EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the padding needs a second block.
    EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million 'a', added in uneven pieces that straddle the blocks.
    kxwflat::Sha256 hash;
    std::string piece(997, 'a');
    size_t left = 1000000;
    while (left > 0) {
      size_t take = std::min(left, piece.size());
      hash.Add(piece.data(), take);
      left -= take;
    }
    EXPECT_EQ(kxwflat::HexDigest(hash.Finish()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Finish starts afresh.
    EXPECT_EQ(kxwflat::HexDigest(hash.Finish()), Hex(""));
    // Many blocks at once, straight from the data.
    EXPECT_EQ(Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  }
  kxwflat::Sha256::UsePortableOnly(false);
}

}  // namespace
}  // namespace conversionlogtest
