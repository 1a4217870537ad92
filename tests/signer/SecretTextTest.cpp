// SecretText wipes every buffer it frees. The type's release observer sees
// each buffer after its wipe and just before it is freed, so these tests
// read what freed memory held at that moment, without reading freed
// memory. That is all they show: a copy made outside the type (a
// std::string the text came from) is not the type's to wipe.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gateway/GatewaySettings.h"
#include "signer/NimboCredentials.h"
#include "signer/SecretText.h"

namespace {

using nimbo_signer::SecretText;

struct Release {
  const char* bytes;
  std::size_t size;
  bool wiped;
};

std::vector<Release>& releases() {
  static std::vector<Release> seen;
  return seen;
}

void recordRelease(const char* bytes, std::size_t size) {
  bool wiped = true;
  for (std::size_t i = 0; i < size; ++i) wiped = wiped && bytes[i] == 0;
  releases().push_back({bytes, size, wiped});
}

// Observes the releases of one test, on the test's thread alone.
class SecretTextRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    releases().clear();
    SecretText::observeReleasesForTesting(recordRelease);
  }
  void TearDown() override { SecretText::observeReleasesForTesting(nullptr); }

  // Whether the buffer at `bytes`, of `size` bytes, was freed wiped, once,
  // since releases() was last cleared.
  static bool freedWiped(const char* bytes, std::size_t size) {
    int times = 0;
    bool wiped = false;
    for (const Release& release : releases()) {
      if (release.bytes != bytes) continue;
      ++times;
      wiped = release.wiped && release.size == size;
    }
    return times == 1 && wiped;
  }
};

const char kOld[] = "OLD-SECRET-0123456789ABCDEF";
const char kNew[] = "NEW-SECRET";

TEST_F(SecretTextRelease, EveryWayOfLettingAValueGoWipesIt) {
  const struct {
    const char* name;
    void (*replace)(SecretText& text);
  } cases[] = {
      {"destroyed", [](SecretText& text) { text.~SecretText(); new (&text) SecretText(); }},
      {"cleared", [](SecretText& text) { text.clear(); }},
      {"assigned text", [](SecretText& text) { text = kNew; }},
      {"assigned a std::string", [](SecretText& text) { text = std::string(kNew); }},
      {"copy-assigned", [](SecretText& text) {
         const SecretText other(kNew);
         text = other;
       }},
      {"move-assigned", [](SecretText& text) { text = SecretText(kNew); }},
      {"assigned empty", [](SecretText& text) { text = SecretText(); }},
  };
  for (const auto& c : cases) {
    releases().clear();
    SecretText text(kOld);
    const char* old = text.data();
    c.replace(text);
    EXPECT_TRUE(freedWiped(old, sizeof kOld - 1)) << c.name;
    EXPECT_NE(text.view(), kOld) << c.name;
  }
}

TEST_F(SecretTextRelease, MovingHandsTheBufferOverWithoutACopy) {
  SecretText text(kOld);
  const char* buffer = text.data();
  SecretText moved(std::move(text));
  EXPECT_EQ(moved.data(), buffer);
  EXPECT_EQ(moved, kOld);
  EXPECT_TRUE(text.empty());  // NOLINT: the moved-from state is part of the contract
  EXPECT_TRUE(releases().empty());
  moved = moved;  // self-assignment keeps the value
  EXPECT_EQ(moved, kOld);
}

TEST_F(SecretTextRelease, ShrinkingWipesTheCutPartAndTheBufferIsFreedWhole) {
  SecretText text = SecretText::zeroed(32);
  const char* buffer = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) text.data()[i] = 'k';
  text.shrink(8);
  EXPECT_EQ(text, "kkkkkkkk");
  for (std::size_t i = 8; i < 32; ++i) EXPECT_EQ(buffer[i], 0) << i;
  text.clear();
  EXPECT_TRUE(freedWiped(buffer, 32));
}

// The secrets the library keeps are of this type: replacing the secret of
// a GatewaySettings or of a NimboCredentials (a defaulted assignment once
// dropped the old one unwiped) wipes the old value.
TEST_F(SecretTextRelease, ReplacedSettingsAndCredentialsWipeTheirOldSecret) {
  nimbo_signer::GatewaySettings settings;
  settings.secretAccessKey = kOld;
  const char* oldSettings = settings.secretAccessKey.data();
  nimbo_signer::GatewaySettings renewed;
  renewed.secretAccessKey = kNew;
  settings = renewed;
  EXPECT_TRUE(freedWiped(oldSettings, sizeof kOld - 1));

  // The allocator may hand the freed buffer out again: count afresh.
  releases().clear();
  nimbo_signer::NimboCredentials credentials("KEY", kOld);
  const char* oldCredentials = credentials.secretAccessKey.data();
  credentials = nimbo_signer::NimboCredentials("KEY", kNew);
  EXPECT_TRUE(freedWiped(oldCredentials, sizeof kOld - 1));
  EXPECT_EQ(credentials.secretAccessKey, kNew);
}

TEST(SecretText, ComparesAndConvertsLikeText) {
  const SecretText text("abc");
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(text, std::string("abc"));
  EXPECT_NE(text, "abd");
  EXPECT_EQ(text, SecretText("abc"));
  EXPECT_EQ(std::string_view(text).size(), 3u);
  const SecretText zeros(std::string("a\0b", 3));
  EXPECT_EQ(zeros.size(), 3u);
  EXPECT_TRUE(SecretText("").empty());
  EXPECT_EQ(SecretText().data(), nullptr);
}

}  // namespace
