/*
 * Feeds a table of texts to statusReplyValue: leading whitespace and one sign are accepted, digits
 * count up to the first other character, and numbers beyond int stop at INT_MAX or INT_MIN.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "player/StatusReply.h"

namespace {

TEST(StatusReply, ReadsTheLeadingDecimalNumber) {
  struct Case {
    const wchar_t* reply;
    int expected;
  };
  // A sign must touch its digits, so " + 4" gives 0.
  static const Case kCases[] = {
      {L"1000", 1000},   {L"0", 0},          {L"  42", 42},   {L"\t\n 7", 7},
      {L"-15", -15},     {L"+8", 8},         {L"12abc", 12},  {L"3.9", 3},
      {L"", 0},          {L"abc", 0},        {L"-", 0},       {L" + 4", 0},
      {L"99999999999", INT_MAX}, {L"-99999999999", INT_MIN},
  };
  for (const Case& c : kCases) {
    const std::wstring reply(c.reply);
    EXPECT_EQ(velvo_player::statusReplyValue(c.reply), c.expected)
        << "reply \"" << std::string(reply.begin(), reply.end()) << "\"";
  }
}

}  // namespace
