#include <gtest/gtest.h>

#include <string>

#include "platform/Environment.h"
#include "support/Environment.h"

namespace {

// A variable's value comes back as the UTF-8 text it was set to, also when
// it holds characters outside any ANSI code page (Windows reads it wide);
// one not set, or set empty, is empty.
TEST(Environment, VariablesArriveInUtf8) {
  const struct {
    const char* value;  // nullptr: not set
    const char* expected;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"C:\\Users\\Zo\xC3\xAB-\xE9\x9F\xB3\xE4\xB9\x90\\settings.json",
       "C:\\Users\\Zo\xC3\xAB-\xE9\x9F\xB3\xE4\xB9\x90\\settings.json"},
      {"\xF0\x9F\x8E\xB5 tone", "\xF0\x9F\x8E\xB5 tone"},  // outside the Basic Multilingual Plane
  };
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      velvo_test::clearEnvironment("VELVO_TEST_VARIABLE");
    } else {
      velvo_test::setEnvironmentUtf8("VELVO_TEST_VARIABLE", c.value);
    }
    EXPECT_EQ(velvo_platform::environmentVariable("VELVO_TEST_VARIABLE"), c.expected)
        << (c.value == nullptr ? "not set" : c.value);
  }
  velvo_test::clearEnvironment("VELVO_TEST_VARIABLE");
}

}  // namespace
