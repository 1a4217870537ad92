/*
 * Checks the SHA-256 digest of text and of streams, the HMAC built on it, and the hex encoding
 * used to show both. Fixed digests anchor the text form, and the stream form is then compared with
 * it or with the same table. The stream tests also fix the state in which a stream is handed back.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "signer/HexEncode.h"
#include "signer/Sha256.h"
#include "signer/Sha256HMAC.h"

namespace {

using nimbo_signer::hexEncode;
using nimbo_signer::Sha256;
using nimbo_signer::Sha256HMAC;

// The pattern repeats every 251 bytes, which does not divide 4096. The second 4096-byte block
// therefore starts at value 80, not 0, and a block that was skipped, repeated or swapped would
// change the digest.
std::string patternBytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

std::string hexOf(std::string_view raw) {
  return hexEncode(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// Expected digests computed with Python 3 hashlib.sha256(...).hexdigest().
struct TextDigestCase {
  const char* name;
  std::string data;
  const char* expected;
};

// The order matters: later tests take entry 0 as the empty text and entry 2 as the 10000 pattern
// bytes.
const TextDigestCase kTextDigests[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"10000 pattern bytes", patternBytes(10000),
     "0cd0bf930677960951dda8588edcb6b293c0c3b26ef3ba72cddff4ddfc6822c7"},
};

TEST(Sha256Digest, TextGivesLowercaseHexOfAllBytes) {
  // One object digests all the cases, so state left over from one would spoil the next.
  Sha256 sha;
  for (const auto& c : kTextDigests) {
    const auto result = sha.digestHex(c.data);
    EXPECT_TRUE(result.ok) << c.name;
    EXPECT_EQ(result.value, c.expected) << c.name;
  }
}

TEST(Sha256Digest, EmbeddedZeroBytesCount) {
  Sha256 sha;
  // The explicit length is needed, because a string built from the bare literal would stop at the
  // zero byte and equal "a".
  EXPECT_NE(sha.digestHex(std::string("a\0b", 3)).value, sha.digestHex("a").value);
}

TEST(Sha256Digest, StreamEqualsTextAcrossChunkBoundaries) {
  Sha256 sha;
  // The sizes sit just below, at and just above 4096, then at two full blocks, and at 10000, which
  // is two blocks and 1808 bytes.
  for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 10000u}) {
    const std::string bytes = patternBytes(size);
    std::istringstream stream(bytes);
    const auto result = sha.digestHex(stream);
    EXPECT_TRUE(result.ok) << size;
    EXPECT_EQ(result.value, sha.digestHex(bytes).value) << size;
  }
}

TEST(Sha256Digest, StreamIsHashedFromStartAndPositionRestored) {
  Sha256 sha;
  const std::string bytes = patternBytes(10000);
  std::istringstream stream(bytes);
  // Starting at 500, the digest must still cover all 10000 bytes and the position must come back
  // to 500.
  stream.seekg(500);
  EXPECT_EQ(sha.digestHex(stream).value, kTextDigests[2].expected);
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(stream.tellg(), std::streampos(500));
}

TEST(Sha256Digest, StreamAtEndOrFailedIsStillHashedFromStart) {
  Sha256 sha;
  const std::string bytes = patternBytes(10000);

  std::istringstream atEnd(bytes);
  // The iterators read the buffer directly and leave the stream's flags alone, so the get() below
  // is what sets eof and fail.
  std::string sink((std::istreambuf_iterator<char>(atEnd)), std::istreambuf_iterator<char>());
  atEnd.get();  // now eof and fail
  EXPECT_EQ(sha.digestHex(atEnd).value, kTextDigests[2].expected);
  EXPECT_TRUE(atEnd.good());
  EXPECT_EQ(atEnd.tellg(), std::streampos(0));

  std::istringstream failed(bytes);
  failed.seekg(100);
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(sha.digestHex(failed).value, kTextDigests[2].expected);
  EXPECT_TRUE(failed.good());
  // A failed stream reports no position, so the earlier 100 cannot be restored and the stream is
  // left at the start.
  EXPECT_EQ(failed.tellg(), std::streampos(0));
}

TEST(Sha256Digest, UnreadableStreamHashesAsEmptyText) {
  Sha256 sha;
  // A stream without a buffer is bad from the outset and yields no bytes. The result is still ok,
  // so a caller cannot tell it from an empty text.
  std::istream noBuffer(nullptr);
  const auto result = sha.digestHex(noBuffer);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.value, kTextDigests[0].expected);
}

// Expected MACs: RFC 4231 test case 2, and Python 3
// hmac.new(key, data, hashlib.sha256).hexdigest() for the others.
struct MacCase {
  const char* name;
  std::string data;
  std::string key;
  const char* expected;
};

// The last two entries swap the same two words, which fixes the argument order as data first, then
// key.
const MacCase kMacs[] = {
    {"rfc 4231 case 2", "what do ya want for nothing?", "Jefe",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"empty key", "data", "", "e528c4d99e6177f5841f712a143b90843299a4aa181a06501422d9ca862bd2a5"},
    {"data then key", "data", "key",
     "5031fe3d989c6d1537a013fa6e739da23463fdaec3b70137d828e36ace221bd0"},
    {"arguments swapped", "key", "data",
     "fc4696cc790452088a25939f0befe2f1d960b7f8ed37266d5c84a6d8cbbbba31"},
};

TEST(Sha256HmacMac, GivesRaw32BytesOfDataUnderKey) {
  Sha256HMAC hmac;
  for (const auto& c : kMacs) {
    const auto result = hmac.mac(c.data, c.key);
    EXPECT_TRUE(result.ok) << c.name;
    EXPECT_EQ(result.value.size(), 32u) << c.name;
    EXPECT_EQ(hexOf(result.value), c.expected) << c.name;
  }
}

TEST(Sha256HmacMac, KeyWithZeroBytesIsUsedWhole) {
  Sha256HMAC hmac;
  // The last byte is needed: HMAC pads a short key with zeros, so "k" followed by only a zero byte
  // would give the same MAC as "k".
  const std::string key("k\0\x01", 3);
  EXPECT_NE(hmac.mac("data", key).value, hmac.mac("data", "k").value);
}

struct HexCase {
  std::string bytes;
  const char* expected;
};

TEST(HexEncode, TwoLowercaseDigitsPerByte) {
  const HexCase cases[] = {
      {"", ""},
      {std::string("\x00\x0F\xA0", 3), "000fa0"},
      {"\x0a\xff", "0aff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexOf(c.bytes), c.expected) << c.expected;
  }
}

}  // namespace
