/*
 * Checks how the model factory reads the envelope around an answer: its code, message, status and
 * request id, and whether "data" is read at all. Tables pair a body with the values expected from
 * it, and the tests run each row through createModel. A body that cannot be parsed must give a
 * model with the unreadable code, never an exception. Further tests cover which type each kind
 * yields, what an unknown kind gives and the placeholder built for a failed request.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <velvomusic/api/ResultCodes.h>

#include "service/ModelFactory.h"
#include "service/ModelKind.h"
#include "service/MusicDownloadModel.h"
#include "service/MusicInspireModel.h"
#include "service/MusicSearchModel.h"

namespace {

using velvomusic::codes::kUnreadableAnswer;

struct EnvelopeCase {
  const char* name;
  std::string body;
  int code;
  const char* message;
  const char* status;
  const char* requestId;
  int total;  // of a search model: shows whether "data" was read
};

// An error that holds something wins over the rest: its code and message replace the outer ones
// and "data" is left unread, hence total 0 where the body says 9. An empty {} or [] counts as no
// error. With a text error the details come from the outer members, but the outer code 7 is not
// taken; with true or a number nothing further is read. Status and request id are filled only
// beside an error, so the success row leaves both empty.
const EnvelopeCase kEnvelopeCases[] = {
    {"empty body", "", kUnreadableAnswer, "", "", "", 0},
    {"not JSON", "<html>502 Bad Gateway</html>", kUnreadableAnswer, "", "", "", 0},
    {"success envelope",
     R"({"code":200,"message":"ok","data":{"total":3,"musics":[]},"status":"x","requestId":"r"})",
     200, "ok", "", "", 3},
    {"success without code", R"({"message":"ok","data":{"total":4}})", kUnreadableAnswer, "ok", "", "", 4},
    {"error object",
     R"({"error":{"code":401,"message":"bad signature","status":"Unauthorized"},"requestId":"req-1",)"
     R"("code":200,"data":{"total":9}})",
     401, "bad signature", "Unauthorized", "req-1", 0},
    {"error text with numeric status",
     R"({"error":"Not Found","status":404,"message":"no route","code":7})", kUnreadableAnswer, "no route", "404",
     "", 0},
    {"error text without details", R"({"error":"boom"})", kUnreadableAnswer, "", "", "", 0},
    {"empty error object", R"({"error":{},"code":0,"data":null})", 0, "", "", "", 0},
    {"empty error list", R"({"error":[],"code":3,"data":{"total":2}})", 3, "", "", "", 2},
    {"error true", R"({"error":true,"code":5,"message":"m"})", kUnreadableAnswer, "", "", "", 0},
    {"error number", R"({"error":12,"code":5})", kUnreadableAnswer, "", "", "", 0},
    {"comments allowed", "/* gateway */ {\"code\":200, // fine\n \"data\":{\"total\":1}}", 200, "", "",
     "", 1},
    {"real code truncated", R"({"code":200.9})", 200, "", "", "", 0},
    {"boolean code", R"({"code":true})", 1, "", "", "", 0},
    {"numeric message as text", R"({"code":1,"message":42})", 1, "42", "", "", 0},
    // -10 is the library's "never sent": an answer that names it would pass
    // for a call that was never made.
    {"the library's never-sent code", R"({"code":-10,"message":"m","data":{"total":2}})", kUnreadableAnswer,
     "m", "", "", 2},
    {"the library's never-sent code in an error",
     R"({"error":{"code":-10,"message":"e","status":"S"},"requestId":"r"})", kUnreadableAnswer, "e", "S", "r",
     0},
};

TEST(ModelEnvelope, ReadsEachKindOfEnvelope) {
  for (const EnvelopeCase& c : kEnvelopeCases) {
    const auto model = createModel(ModelKind::Search, true, c.body);
    // The reference form throws if the factory returns another type, so a wrong model fails the
    // test instead of being read through a null pointer.
    const auto& search = dynamic_cast<const MusicSearchModel&>(*model);
    EXPECT_EQ(model->code, c.code) << c.name;
    EXPECT_EQ(model->message, c.message) << c.name;
    EXPECT_EQ(model->status, c.status) << c.name;
    EXPECT_EQ(model->requestId, c.requestId) << c.name;
    EXPECT_EQ(model->total, c.total) << c.name;
    // The model keeps the body exactly as it came, including text that is not JSON.
    EXPECT_EQ(model->response, c.body) << c.name;
    // `success` repeats the flag given to createModel and says nothing about the answer: it is
    // true even for the 401 row and the empty body.
    EXPECT_TRUE(model->success) << c.name;
    EXPECT_TRUE(search.musics.empty()) << c.name;
  }
}

// The kinds are written as bare numbers here, so a change to the values behind the names would
// fail this test. The loop shows that a false transport flag does not keep the body from being
// read.
TEST(ModelEnvelope, FactoryPicksTheModelOfEachKind) {
  const std::string body = R"({"code":200,"data":{"total":1}})";
  EXPECT_NE(dynamic_cast<MusicSearchModel*>(createModel(1, true, body).get()), nullptr);
  EXPECT_NE(dynamic_cast<MusicDownloadModel*>(createModel(2, true, body).get()), nullptr);
  EXPECT_NE(dynamic_cast<MusicInspireModel*>(createModel(3, true, body).get()), nullptr);
  EXPECT_NE(dynamic_cast<MusicViewInspireModel*>(createModel(4, true, body).get()), nullptr);
  for (int kind = 1; kind <= 4; ++kind) {
    const auto model = createModel(kind, false, body);
    EXPECT_EQ(model->kind, kind);
    EXPECT_EQ(model->code, 200) << kind;
    EXPECT_FALSE(model->success) << kind;
  }
}

// A kind outside 1 to 4 loses its number and becomes Plain, and the body is neither parsed nor
// kept, although this one is valid. The flag is still passed on.
TEST(ModelEnvelope, UnknownKindGivesAnUnparsedPlainModel) {
  for (int kind : {0, 5, 7, -1}) {
    const auto model = createModel(kind, true, R"({"code":200,"message":"ok"})");
    // Compared by typeid because a dynamic_cast to the base would also accept the derived models.
    EXPECT_EQ(typeid(*model), typeid(MusicModel)) << kind;
    EXPECT_EQ(model->kind, ModelKind::Plain) << kind;
    EXPECT_EQ(model->code, kUnreadableAnswer) << kind;
    EXPECT_TRUE(model->message.empty()) << kind;
    EXPECT_TRUE(model->response.empty()) << kind;
    EXPECT_TRUE(model->success) << kind;
  }
}

// The placeholder keeps the number of the request's kind but is a plain MusicModel, so a caller
// must not pick a cast by `kind` alone.
TEST(ModelEnvelope, FailureModelIsThePlaceholderOfTheRequestKind) {
  for (int kind = 1; kind <= 4; ++kind) {
    const auto model = failureModel(kind);
    EXPECT_EQ(typeid(*model), typeid(MusicModel)) << kind;
    EXPECT_EQ(model->kind, kind);
    EXPECT_EQ(model->code, velvomusic::codes::kNotSent);
    EXPECT_FALSE(model->success);
    EXPECT_TRUE(model->message.empty());
    EXPECT_TRUE(model->response.empty());
    EXPECT_EQ(model->total, 0);
  }
}

TEST(ModelEnvelope, FailedTransportStillReadsTheBody) {
  // With the transport flag false the gateway's error details still reach the caller, so a failed
  // call can be explained by its own answer.
  const auto model = createModel(
      ModelKind::Download, false,
      R"({"error":{"code":500,"message":"internal","status":"Error"},"requestId":"r9"})");
  EXPECT_FALSE(model->success);
  EXPECT_EQ(model->code, 500);
  EXPECT_EQ(model->requestId, "r9");
  EXPECT_TRUE(dynamic_cast<const MusicDownloadModel&>(*model).downloadUrl.empty());
}

// Answers a broken or hostile gateway could send. None may throw; values
// that cannot be converted read as absent, and an answer that cannot be
// parsed at all is unreadable (code -1).
struct HostileCase {
  const char* name;
  std::string body;
  int code;
  const char* message;
  int total;
  std::size_t tracks;
};

// A depth of 2 gives "[[]]": the brackets balance, so it is only the depth that makes the reader
// refuse the text.
std::string deeplyNested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A body that fails to parse yields nothing, not even what came before the fault: the truncated
// row has a total of 3 in its text and still reads 0. A bad value in a sound body costs only
// itself, so a text code gives the unreadable code while the message is kept. 4294967296 is 2^32
// and would turn into code 0 if cut to 32 bits.
const HostileCase kHostileCases[] = {
    {"nesting beyond the reader's limit", deeplyNested(5000), kUnreadableAnswer, "", 0, 0},
    {"nesting inside data", R"({"code":200,"data":)" + deeplyNested(3000) + "}", kUnreadableAnswer, "", 0, 0},
    {"array root", R"([{"code":200}])", kUnreadableAnswer, "", 0, 0},
    {"text root", R"("code")", kUnreadableAnswer, "", 0, 0},
    {"number root", "200", kUnreadableAnswer, "", 0, 0},
    {"boolean root", "true", kUnreadableAnswer, "", 0, 0},
    {"text code", R"({"code":"200","message":"ok"})", kUnreadableAnswer, "ok", 0, 0},
    {"code beyond int range", R"({"code":4294967296,"message":"ok"})", kUnreadableAnswer, "ok", 0, 0},
    {"real code beyond int range", R"({"code":1e300})", kUnreadableAnswer, "", 0, 0},
    {"object message", R"({"code":1,"message":{"text":"x"}})", 1, "", 0, 0},
    {"array error message", R"({"error":{"code":2,"message":["x"]}})", 2, "", 0, 0},
    {"object error code", R"({"error":{"code":{"n":1},"message":"m"}})", kUnreadableAnswer, "m", 0, 0},
    {"data is text", R"({"code":1,"data":"musics"})", 1, "", 0, 0},
    {"data is a list", R"({"code":1,"data":[{"total":5}]})", 1, "", 0, 0},
    {"musics is an object", R"({"code":1,"data":{"total":2,"musics":{"a":{"id":1}}}})", 1, "", 2,
     0},
    {"total is text", R"({"code":1,"data":{"total":"2","musics":[{"id":1}]}})", 1, "", 0, 1},
    // Each invalid byte becomes U+FFFD: hosts are promised UTF-8.
    {"invalid UTF-8 in text", "{\"code\":1,\"message\":\"\xff\xfe\x80\"}", 1,
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 0, 0},
    {"broken unicode escape", R"({"code":1,"message":"\uD800"})", kUnreadableAnswer, "", 0, 0},
    {"truncated", R"({"code":200,"data":{"total":3,"musics":[{"id":1},)", kUnreadableAnswer, "", 0, 0},
};

TEST(ModelEnvelope, HostileAnswersNeverThrow) {
  for (const HostileCase& c : kHostileCases) {
    // Kind 0 is included although it is not parsed, so the factory's fallback is held to the same
    // promise.
    for (int kind = 0; kind <= 4; ++kind) {
      std::shared_ptr<MusicModel> model;
      EXPECT_NO_THROW(model = createModel(kind, true, c.body)) << c.name << " kind " << kind;
    }
    // The values are compared on a search model, because it exposes both the total and the tracks
    // that the rows describe.
    const auto model = createModel(ModelKind::Search, true, c.body);
    EXPECT_EQ(model->code, c.code) << c.name;
    EXPECT_EQ(model->message, c.message) << c.name;
    EXPECT_EQ(model->total, c.total) << c.name;
    EXPECT_EQ(dynamic_cast<const MusicSearchModel&>(*model).musics.size(), c.tracks) << c.name;
    EXPECT_EQ(model->response, c.body) << c.name;
  }
}

}  // namespace
