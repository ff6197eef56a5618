// The system cryptography behind digests and base64: OpenSSL on Linux, CNG and crypt32 on
// Windows (this file runs under Wine too), so both must give the same answers.
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include "util/ids.h"

namespace tavro::platform {
namespace {

std::string digestHex(DigestKind kind, std::initializer_list<std::string_view> pieces) {
  Digest d(kind);
  for (auto p : pieces) d.update(p);
  return hexLower(d.finish());
}

TEST(Crypto, DigestsInPiecesMatchKnownValues) {
  EXPECT_EQ(digestHex(DigestKind::md5, {}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(digestHex(DigestKind::md5, {"OfflinePlayer:", "Steve"}), "5627dd98e6bebc21f8a8e92344183641");
  EXPECT_EQ(digestHex(DigestKind::sha1, {"a", "b", "c"}), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(digestHex(DigestKind::sha256, {"ab", "c"}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Crypto, Base64DecodeRoundTripsAndRefusesMalformedText) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  for (size_t n : {1u, 2u, 3u, 255u, 256u}) {
    auto back = base64Decode(base64Encode(bytes.substr(0, n)));
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, bytes.substr(0, n));
  }
  for (std::string_view bad : {"", "Zm9", "Zm9v!A==", "Zm9vYg="}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

}  // namespace
}  // namespace tavro::platform
