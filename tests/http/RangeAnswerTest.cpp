// How a download judges the head of each answer: the header lines go
// through ResponseHead as libcurl hands them over, then DownloadResume
// decides whether the body begins the file, continues it or is not the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/DownloadResume.h"
#include "http/ResponseHead.h"

namespace {

using HttpUtils::BodyUse;
using HttpUtils::DownloadResume;
using HttpUtils::ResponseHead;

// The head of one answer: its status line, `lines`, then the blank line.
ResponseHead headOf(const std::string& statusLine, const std::vector<std::string>& lines) {
  // Filled line by line in the order of a real answer; the blank line at the end is what marks the
  // head as complete.
  ResponseHead head;
  std::vector<std::string> all{statusLine + "\r\n"};
  for (const std::string& line : lines) all.push_back(line + "\r\n");
  all.push_back("\r\n");
  for (std::string& line : all) {
    // The arguments follow libcurl's header callback: item size 1, then the byte count. libcurl
    // aborts a transfer whose callback returns any other number than it was given, so even a line
    // of no interest must return its full size.
    EXPECT_EQ(ResponseHead::onHeaderLine(line.data(), 1, line.size(), &head), line.size()) << line;
  }
  return head;
}

// A download whose first answer, a whole 1000-byte file, named `lines`.
DownloadResume begunWith(const std::vector<std::string>& lines) {
  // Judging this 200 from offset 0 does more than check it: the object keeps what the head named,
  // and later calls to judge, mayContinue and ifRangeLine depend on that.
  DownloadResume resume;
  const ResponseHead head = headOf("HTTP/1.1 200 OK", lines);
  EXPECT_EQ(resume.judge(200, head, 0), BodyUse::Whole);
  return resume;
}

const std::vector<std::string> kFirst{"Content-Length: 1000", "Accept-Ranges: bytes", "ETag: \"v1\""};

TEST(RangeAnswer, ContinuesOnlyWithTheRestOfTheSameFile) {
  // Every case but one asks for the rest from byte 400 of a 1000-byte file, so a fitting range is
  // 400-999/1000: it starts at the offset asked for and its last byte is 1000 - 1. A 206 that
  // cannot be joined to the bytes held is Mismatched. A 200 is Whole, which means the body begins
  // the file again. An error status, or a 206 when nothing was asked from an offset (from is 0),
  // is NotTheFile.
  const struct {
    const char* name;
    int status;
    std::vector<std::string> lines;
    long long from;
    BodyUse use;
  } cases[] = {
      {"the rest, same tag", 206, {"Content-Range: bytes 400-999/1000", "ETag: \"v1\""}, 400, BodyUse::Continues},
      {"the rest, without the first answer's strong tag", 206, {"Content-Range: bytes 400-999/1000"}, 400,
       BodyUse::Mismatched},
      {"the rest, same tag, a date the first answer had not", 206,
       {"Content-Range: bytes 400-999/1000", "ETag: \"v1\"", "Last-Modified: Tue, 22 Dec 2026"}, 400,
       BodyUse::Mismatched},
      {"the rest, the weak form of the tag", 206, {"Content-Range: bytes 400-999/1000", "ETag: W/\"v1\""}, 400,
       BodyUse::Mismatched},
      {"names in other letter case", 206, {"content-range:  BYTES 400-999/1000  ", "etag: \"v1\""}, 400,
       BodyUse::Continues},
      {"another tag", 206, {"Content-Range: bytes 400-999/1000", "ETag: \"v2\""}, 400, BodyUse::Mismatched},
      {"stops short of the end", 206, {"Content-Range: bytes 400-899/1000"}, 400, BodyUse::Mismatched},
      {"a file of another length", 206, {"Content-Range: bytes 400-1199/1200"}, 400, BodyUse::Mismatched},
      {"starts elsewhere", 206, {"Content-Range: bytes 0-999/1000"}, 400, BodyUse::Mismatched},
      {"length unknown", 206, {"Content-Range: bytes 400-999/*"}, 400, BodyUse::Mismatched},
      {"a refused range", 206, {"Content-Range: bytes */1000"}, 400, BodyUse::Mismatched},
      {"last before first", 206, {"Content-Range: bytes 999-400/1000"}, 400, BodyUse::Mismatched},
      {"no range named", 206, {}, 400, BodyUse::Mismatched},
      {"a number too long", 206, {"Content-Range: bytes 400-99999999999999999999/1000"}, 400,
       BodyUse::Mismatched},
      {"a range to a whole request", 206, {"Content-Range: bytes 0-999/1000"}, 0, BodyUse::NotTheFile},
      {"an error page", 404, {"Content-Length: 20"}, 400, BodyUse::NotTheFile},
      {"the whole file again", 200, {"Content-Length: 1000"}, 400, BodyUse::Whole},
  };
  for (const auto& c : cases) {
    // A new download for each case, since judging an answer can change what the object remembers
    // and one case would then affect the next.
    DownloadResume resume = begunWith(kFirst);
    // The reason phrase is a mere X: only the number in the status line counts.
    const ResponseHead head = headOf("HTTP/1.1 " + std::to_string(c.status) + " X", c.lines);
    EXPECT_EQ(resume.judge(c.status, head, c.from), c.use) << c.name;
  }
}

TEST(RangeAnswer, FirstAnswerDecidesWhetherAndHowTheRestIsAskedFor) {
  // Continuing needs two things from the first answer: byte ranges offered and a validator fit for
  // If-Range. A strong tag wins over a date, and a weak tag rules out the date beside it. The unit
  // is compared as a whole list item without regard to case, so "none, Bytes" offers ranges and
  // "bytesx" does not.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    const char* ifRange;  // null: no continuation
  } cases[] = {
      {"strong tag and ranges", kFirst, "If-Range: \"v1\""},
      {"a tag over a date", {"Accept-Ranges: bytes", "ETag: \"v1\"", "Last-Modified: Tue, 22 Dec 2026"},
       "If-Range: \"v1\""},
      {"a date alone", {"Accept-Ranges: bytes", "Last-Modified: Tue, 22 Dec 2026"}, "If-Range: Tue, 22 Dec 2026"},
      // Neither a weak tag nor, beside it, the date guards a range.
      {"weak tag and a date", {"Accept-Ranges: bytes", "ETag: W/\"v1\"", "Last-Modified: Tue, 22 Dec 2026"},
       nullptr},
      {"ranges in a list", {"Accept-Ranges: none, Bytes", "ETag: \"v1\""}, "If-Range: \"v1\""},
      {"weak tag alone", {"Accept-Ranges: bytes", "ETag: W/\"v1\""}, nullptr},
      {"no validator", {"Accept-Ranges: bytes"}, nullptr},
      {"no ranges", {"ETag: \"v1\""}, nullptr},
      {"ranges refused", {"Accept-Ranges: none", "ETag: \"v1\""}, nullptr},
      {"a word that only starts with bytes", {"Accept-Ranges: bytesx", "ETag: \"v1\""}, nullptr},
  };
  for (const auto& c : cases) {
    const DownloadResume resume = begunWith(c.lines);
    EXPECT_EQ(resume.mayContinue(), c.ifRange != nullptr) << c.name;
    // The If-Range line is read only where continuing is allowed; the other cases have no
    // validator or no ranges to build a request on.
    if (c.ifRange != nullptr) {
      EXPECT_EQ(resume.ifRangeLine(), c.ifRange) << c.name;
    }
  }
}

// Once the first answer named a validator, every validator a 206 names
// must be the first answer's own.
TEST(RangeAnswer, ContinuesOnlyUnderTheFirstAnswersValidators) {
  // The range is the right one for offset 400 in each case, so the validators alone decide the
  // result.
  const std::string range = "Content-Range: bytes 400-999/1000";
  // A strong tag from the first answer must be repeated, while a date may be left out but must
  // match if it is named. When the first answer had only a date, a 206 with neither validator
  // still continues, yet one that brings a new tag does not. A weak tag fails even when both
  // validators are repeated exactly.
  const struct {
    const char* name;
    std::vector<std::string> first;
    std::vector<std::string> rest;
    BodyUse use;
  } cases[] = {
      {"tag and date, both repeated",
       {"Accept-Ranges: bytes", "ETag: \"v1\"", "Last-Modified: Tue, 22 Dec 2026"},
       {range, "ETag: \"v1\"", "Last-Modified: Tue, 22 Dec 2026"},
       BodyUse::Continues},
      {"tag and date, the tag alone repeated",
       {"Accept-Ranges: bytes", "ETag: \"v1\"", "Last-Modified: Tue, 22 Dec 2026"},
       {range, "ETag: \"v1\""},
       BodyUse::Continues},
      {"tag and date, another date",
       {"Accept-Ranges: bytes", "ETag: \"v1\"", "Last-Modified: Tue, 22 Dec 2026"},
       {range, "ETag: \"v1\"", "Last-Modified: Wed, 23 Dec 2026"},
       BodyUse::Mismatched},
      {"tag and date, the date alone repeated",
       {"Accept-Ranges: bytes", "ETag: \"v1\"", "Last-Modified: Tue, 22 Dec 2026"},
       {range, "Last-Modified: Tue, 22 Dec 2026"},
       BodyUse::Mismatched},
      {"a date, repeated", {"Accept-Ranges: bytes", "Last-Modified: Tue, 22 Dec 2026"},
       {range, "Last-Modified: Tue, 22 Dec 2026"}, BodyUse::Continues},
      {"a date, not repeated", {"Accept-Ranges: bytes", "Last-Modified: Tue, 22 Dec 2026"}, {range},
       BodyUse::Continues},
      {"a date, then a tag", {"Accept-Ranges: bytes", "Last-Modified: Tue, 22 Dec 2026"},
       {range, "ETag: \"v1\"", "Last-Modified: Tue, 22 Dec 2026"}, BodyUse::Mismatched},
      {"a date, then another", {"Accept-Ranges: bytes", "Last-Modified: Tue, 22 Dec 2026"},
       {range, "Last-Modified: Wed, 23 Dec 2026"}, BodyUse::Mismatched},
      {"a weak tag and a date, then the same", {"Accept-Ranges: bytes", "ETag: W/\"v1\"", "Last-Modified: Tue, 22 Dec 2026"},
       {range, "ETag: W/\"v1\"", "Last-Modified: Tue, 22 Dec 2026"}, BodyUse::Mismatched},
  };
  for (const auto& c : cases) {
    DownloadResume resume = begunWith(c.first);
    const ResponseHead head = headOf("HTTP/1.1 206 Partial Content", c.rest);
    EXPECT_EQ(resume.judge(206, head, 400), c.use) << c.name;
  }
}

TEST(RangeAnswer, ARedirectsHeadIsForgottenWithItsStatusLine) {
  // libcurl passes the header lines of every answer in a redirect chain to the same callback, so
  // one ResponseHead sees them all in turn.
  ResponseHead head = headOf("HTTP/1.1 302 Found", {"ETag: \"redirect\"", "Accept-Ranges: bytes"});
  EXPECT_TRUE(head.complete);
  EXPECT_EQ(head.status, 302);
  // A status line without a reason phrase, as libcurl writes it for HTTP/2, must still give its
  // number. It must also clear the fields of the answer before it, or the redirect's tag would be
  // taken for the file's.
  std::string status = "HTTP/2 200\r\n";
  ResponseHead::onHeaderLine(status.data(), 1, status.size(), &head);
  EXPECT_FALSE(head.complete) << "a new answer has begun";
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.entityTag, "");
  EXPECT_FALSE(head.acceptsByteRanges);
  // The head now holds a status and nothing else, so the body is accepted as the whole file but
  // nothing is left to continue it with.
  DownloadResume resume;
  EXPECT_EQ(resume.judge(200, head, 0), BodyUse::Whole);
  EXPECT_FALSE(resume.mayContinue()) << "the redirect's validator does not guard the file";
}

TEST(RangeAnswer, ThreeFurtherRequestsAtMost) {
  DownloadResume resume = begunWith(kFirst);
  // mayContinue is asked before each request is counted: it holds with 0 up to kMaxFurtherRequests
  // - 1 requests counted, and fails once the maximum is reached.
  for (int i = 0; i < DownloadResume::kMaxFurtherRequests; ++i) {
    EXPECT_TRUE(resume.mayContinue()) << "request " << i;
    resume.countRequest();
  }
  EXPECT_FALSE(resume.mayContinue());
  // This shows that the count ended the continuing; the validator from kFirst is still there.
  EXPECT_FALSE(resume.requestLeft());
}

TEST(RangeAnswer, ForgottenValidatorEndsContinuing) {
  DownloadResume resume = begunWith(kFirst);
  // Forgetting drops the validator but not the count of requests. The two are separate conditions:
  // mayContinue needs both, requestLeft only the count.
  resume.forget();
  EXPECT_FALSE(resume.mayContinue());
  EXPECT_TRUE(resume.requestLeft()) << "the file may still start over";
}

}  // namespace

namespace {

// The first answer of a download that asked for the last 100 bytes first.
TEST(RangeAnswer, TheEndAskedForFirstIsTheEndOrTheWholeFile) {
  // For the last 100 bytes, a fitting range ends at length - 1 and starts at length - 100, or at 0
  // for a shorter file. With 1000 bytes that is 900-999, a Tail whose beginning is still to be
  // fetched. With 100 bytes it is 0-99 and with 60 bytes 0-59; both already cover the file and are
  // Whole. A server that ignores the range and answers 200 also gives Whole, so callers have to
  // expect either use.
  const struct {
    const char* name;
    int status;
    std::vector<std::string> lines;
    BodyUse use;
  } cases[] = {
      {"the last 100 bytes", 206, {"Content-Range: bytes 900-999/1000", "ETag: \"v1\""}, BodyUse::Tail},
      {"a file of 100 bytes: whole", 206, {"Content-Range: bytes 0-99/100", "ETag: \"v1\""}, BodyUse::Whole},
      {"a file of 60 bytes: whole", 206, {"Content-Range: bytes 0-59/60", "ETag: \"v1\""}, BodyUse::Whole},
      {"ranges ignored: the whole file", 200, {"Content-Length: 1000", "ETag: \"v1\""}, BodyUse::Whole},
      {"the first 100 bytes", 206, {"Content-Range: bytes 0-99/1000"}, BodyUse::Mismatched},
      {"more than asked", 206, {"Content-Range: bytes 800-999/1000"}, BodyUse::Mismatched},
      {"not to the end", 206, {"Content-Range: bytes 900-998/1000"}, BodyUse::Mismatched},
      {"length unknown", 206, {"Content-Range: bytes 900-999/*"}, BodyUse::Mismatched},
      {"no range named", 206, {}, BodyUse::Mismatched},
      {"refused", 416, {"Content-Range: bytes */0"}, BodyUse::NotTheFile},
      {"an error page", 404, {"Content-Length: 20"}, BodyUse::NotTheFile},
  };
  for (const auto& c : cases) {
    // headOf has expectations of its own, and the trace puts the case's name on their failures
    // too.
    SCOPED_TRACE(c.name);
    DownloadResume resume;
    const ResponseHead head = headOf("HTTP/1.1 " + std::to_string(c.status) + " X", c.lines);
    // The 100 is the number of bytes asked for from the end, not an offset as in judge.
    EXPECT_EQ(resume.judgeTail(c.status, head, 100), c.use);
  }
}

// After the end (900-999 of 1000, ETag "v1"), the rest from the start up to
// it continues only as that range of the same version.
TEST(RangeAnswer, TheRestUpToTheEndContinuesOnlyAsAsked) {
  // With 900-999 in hand, the piece still wanted ends at 899, so from offset 0 only 0-899/1000
  // fits, and after a drop at 300 only 300-899/1000. A range running on to 999 is refused although
  // it contains the wanted bytes, because it is not the range asked for.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    long long from;
    BodyUse use;
  } cases[] = {
      {"the rest", {"Content-Range: bytes 0-899/1000", "ETag: \"v1\""}, 0, BodyUse::Continues},
      {"the rest after a drop", {"Content-Range: bytes 300-899/1000", "ETag: \"v1\""}, 300, BodyUse::Continues},
      {"on to the end of the file", {"Content-Range: bytes 0-999/1000", "ETag: \"v1\""}, 0, BodyUse::Mismatched},
      {"short of the end's start", {"Content-Range: bytes 0-799/1000", "ETag: \"v1\""}, 0, BodyUse::Mismatched},
      {"another version", {"Content-Range: bytes 0-899/1000", "ETag: \"v2\""}, 0, BodyUse::Mismatched},
      {"another length", {"Content-Range: bytes 0-899/1200", "ETag: \"v1\""}, 0, BodyUse::Mismatched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadResume resume;
    // Sets up the state that judge is tested against, and asserts it, because without an accepted
    // tail the checks below would mean nothing.
    ASSERT_EQ(resume.judgeTail(206, headOf("HTTP/1.1 206 Partial Content",
                                           {"Content-Range: bytes 900-999/1000", "ETag: \"v1\""}),
                               100),
              BodyUse::Tail);
    // The tail's head carries no Accept-Ranges line, unlike a first answer of 200, which has to
    // offer ranges before continuing is allowed.
    EXPECT_TRUE(resume.mayContinue()) << "a 206 says byte ranges by itself";
    EXPECT_EQ(resume.ifRangeLine(), "If-Range: \"v1\"");
    // The last argument is the final byte wanted, 900 - 1. The calls without it, in the tests
    // above, expect the range to run to the end of the file.
    EXPECT_EQ(resume.judge(206, headOf("HTTP/1.1 206 Partial Content", c.lines), c.from, 899), c.use);
  }
}

}  // namespace
