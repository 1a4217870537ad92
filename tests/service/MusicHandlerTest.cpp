/*
 * Drives MusicHandler against a local gateway fixture and checks both directions: the path, JSON
 * body and signed headers the gateway receives, and the models the callbacks get back. A typical
 * test scripts the gateway's answer for a path, calls the handler with a callback from Models,
 * waits for the expected number of arrivals and then reads the recorded requests or models. The
 * wait has to come before the reading, because the searches and downloads may answer from worker
 * threads. viewInspire is the exception: it delivers on the calling thread before it returns. The
 * later tests cover failures, missing keys, throwing callbacks and requests that overlap or
 * outlast their handler.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <stdexcept>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <velvomusic/api/ResultCodes.h>

#include "service/ModelKind.h"
#include "service/MusicDownloadModel.h"
#include "service/MusicHandler.h"
#include "service/MusicInspireModel.h"
#include "service/MusicSearchModel.h"
#include "support/Eventually.h"
#include "support/GatewayReplay.h"
#include "support/GatewayTestSettings.h"
#include "support/MusicGatewayFixture.h"
#include "support/Waiter.h"

namespace {

using velvo_test::MusicGatewayFixture;
using velvo_test::ReceivedRequest;

const char kSearchPath[] = "/music/api/resMusic/searchMusic";
const char kInspirePath[] = "/music/api/resMusic/searchInspire";
const char kViewPath[] = "/music/api/resMusic/viewInspire";
const char kDownloadPath[] = "/music/api/resMusic/download";

// Collects the models a handler delivers, from whichever thread.
class Models {
 public:
  // The returned function holds a bare pointer to this object, so the Models must stay alive until
  // every request given the callback has answered.
  ModelCallback callback() {
    return [this](const std::shared_ptr<MusicModel>& model) {
      {
        // The model is stored before the arrival is counted, so a test woken by waitFor finds it
        // in the list. The inner block ends the lock first, so the woken thread does not run into
        // a mutex that is still held.
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(model);
      }
      waiter.arrive();
    };
  }
  // The count is the total since this object was made, not since the last wait. A test that makes
  // several calls therefore waits for 1, then 2, and so on.
  bool waitFor(int count) { return waiter.waitFor(count); }
  // Returns a copy taken under the lock, so a caller can loop over it while further callbacks are
  // still adding models.
  std::vector<std::shared_ptr<MusicModel>> all() {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
  // Gives nullptr for no model and also for two or more, so a callback that ran twice shows up
  // just as one that never ran.
  std::shared_ptr<MusicModel> only() {
    const auto models = all();
    return models.size() == 1 ? models[0] : nullptr;
  }

 private:
  std::mutex mutex;  // guards received; worker threads and the test
  std::vector<std::shared_ptr<MusicModel>> received;
  velvo_test::Waiter waiter;
};

class MusicHandlerTest : public ::testing::Test {
 protected:
  MusicHandlerTest()
      : settings(velvo_test::gatewaySettings(gateway.baseUrl())), handler(settings) {}

  // The single request the gateway received, or an empty one.
  ReceivedRequest onlyRequest() {
    const auto requests = gateway.serviceRequests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? ReceivedRequest{} : requests[0];
  }

  // The order of these members matters. The constructor reads the gateway's base URL into settings
  // and then builds handler from settings, so each must be declared after the one it uses. models
  // is declared last and destroyed first, which is why a test waits for its callbacks before it
  // ends.
  MusicGatewayFixture gateway;
  nimbo_signer::GatewaySettings settings;
  MusicHandler handler;
  Models models;
};

// Each endpoint's path, exact body bytes and signed headers, as the
// gateway receives them. The bodies were written out by hand from the
// members in ascending byte order.
TEST_F(MusicHandlerTest, EachEndpointSendsItsPathBodyAndSignedHeaders) {
  // Only some of the text fields are set. The expected body shows that the others leave no key
  // behind, while desc and the two numbers appear as quoted strings.
  MusicSearchParams params;
  params.perpage = 20;
  params.page = 1;
  params.phrase = "rain \"storm\"";
  params.mood = "calm";
  params.desc = true;

  struct Case {
    const char* name;
    // Taking the handler and callback as the only arguments lets one loop drive four methods with
    // different signatures; each lambda binds the endpoint's own parameters.
    std::function<void(MusicHandler&, ModelCallback)> call;
    // Doubles as the key for the scripted answer and the path expected on arrival. For the view
    // case it includes the id, as in viewInspire/12.
    std::string path;
    std::string body;
  } cases[] = {
      {"search", [&](MusicHandler& h, ModelCallback c) { h.searchMusic(params, std::move(c)); },
       kSearchPath,
       "{\"desc\":\"true\",\"mood\":\"calm\",\"page\":\"1\",\"perpage\":\"20\","
       "\"phrase\":\"rain \\\"storm\\\"\"}\n"},
      {"inspire",
       [](MusicHandler& h, ModelCallback c) { h.searchInspire(2, 10, "morning", "10.0.0.1", std::move(c)); },
       kInspirePath, "{\"ip\":\"10.0.0.1\",\"page\":\"2\",\"perpage\":\"10\",\"phrase\":\"morning\"}\n"},
      {"view", [](MusicHandler& h, ModelCallback c) { h.viewInspire(12, 1, 20, std::move(c)); },
       std::string(kViewPath) + "/12", "{\"page\":\"1\",\"perpage\":\"20\"}\n"},
      {"download",
       [](MusicHandler& h, ModelCallback c) { h.downloadMusic("pin-7", 1024, 3, "", std::move(c)); },
       kDownloadPath, "{\"pinType\":\"3\",\"resourceId\":\"1024\",\"userPin\":\"pin-7\"}\n"},
  };
  int expected = 0;
  for (auto& c : cases) {
    // A null data member still counts as an answer: the callback must arrive for it.
    gateway.setAnswer(c.path, 200, R"({"code":200,"data":null})");
    c.call(handler, models.callback());
    ASSERT_TRUE(models.waitFor(++expected)) << c.name;
    const auto requests = gateway.serviceRequests();
    // One request per call so far, so no call was sent twice and the last entry belongs to this
    // case.
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(expected));
    const ReceivedRequest& arrived = requests.back();
    EXPECT_EQ(arrived.method, "POST") << c.name;
    EXPECT_EQ(arrived.path, c.path) << c.name;
    EXPECT_EQ(arrived.body, c.body) << c.name;
    EXPECT_EQ(arrived.header("Content-Type"), "application/json;charset=utf-8") << c.name;
    // Sixteen characters is the length of a stamp such as 20240102T030405Z.
    EXPECT_EQ(arrived.header("x-nimbo-date").size(), 16u) << c.name;
    // Thirty-four characters fits 32 hex digits inside a pair of braces.
    EXPECT_EQ(arrived.header("x-nimbo-nonce").size(), 34u) << c.name;
    // The names are in ascending order, and authorization is not among them, since a signature
    // cannot cover the header that carries it.
    EXPECT_NE(arrived.header("authorization").find("SignedHeaders=content-type;host;x-nimbo-date;x-nimbo-nonce"),
              std::string::npos)
        << c.name;
    // The expected value is worked out from the request as it arrived, so a signed part that
    // changed between signing and sending would make the two differ.
    EXPECT_EQ(velvo_test::expectedAuthorization(arrived, settings), arrived.header("authorization"))
        << c.name;
  }
}

struct SearchBodyCase {
  const char* name;
  MusicSearchParams params;
  const char* body;
};

// Starts from a default record and lets fill change it, so a case lists only the fields it is
// about and the defaults, page 1 and perpage 20, show through in the rest.
MusicSearchParams withFields(std::function<void(MusicSearchParams&)> fill) {
  MusicSearchParams params;
  fill(params);
  return params;
}

TEST_F(MusicHandlerTest, SearchParametersFollowTheirRules) {
  // An empty text is dropped but a number is sent whatever its value, even 0 or below. The
  // smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an int before the
  // minus sign is applied. In the last case the bytes above 0x7F and the slash pass through as
  // they are, and only the tab is escaped.
  const SearchBodyCase cases[] = {
      {"every text empty", withFields([](MusicSearchParams& p) { p.perpage = 20; p.page = 1; }),
       "{\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"20\"}\n"},
      {"record left alone: the first page of 20", withFields([](MusicSearchParams&) {}),
       "{\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"20\"}\n"},
      {"zeros sent as given", withFields([](MusicSearchParams& p) { p.perpage = 0; p.page = 0; }),
       "{\"desc\":\"false\",\"page\":\"0\",\"perpage\":\"0\"}\n"},
      {"negative numbers", withFields([](MusicSearchParams& p) { p.perpage = -1; p.page = -2147483647 - 1; }),
       "{\"desc\":\"false\",\"page\":\"-2147483648\",\"perpage\":\"-1\"}\n"},
      {"every field",
       withFields([](MusicSearchParams& p) {
         // Twelve fields give twelve keys. durationFilter is left out here because it would take
         // over the duration key, as the next case shows.
         p.aggregation_type = "a"; p.perpage = 5; p.page = 2; p.phrase = "p"; p.hasVocal = "1";
         p.bpm = "90-120"; p.duration = "60"; p.mood = "m"; p.sort = "s"; p.sortfield = "f";
         p.user_id = "u"; p.desc = true;
       }),
       "{\"aggregation_type\":\"a\",\"bpm\":\"90-120\",\"desc\":\"true\",\"duration\":\"60\","
       "\"hasVocal\":\"1\",\"mood\":\"m\",\"page\":\"2\",\"perpage\":\"5\",\"phrase\":\"p\","
       "\"sort\":\"s\",\"sortfield\":\"f\",\"user_id\":\"u\"}\n"},
      {"duration filter replaces duration",
       withFields([](MusicSearchParams& p) { p.duration = "60"; p.durationFilter = "30-90"; }),
       "{\"desc\":\"false\",\"duration\":\"30-90\",\"page\":\"1\",\"perpage\":\"20\"}\n"},
      {"duration filter alone",
       withFields([](MusicSearchParams& p) { p.durationFilter = "30-90"; }),
       "{\"desc\":\"false\",\"duration\":\"30-90\",\"page\":\"1\",\"perpage\":\"20\"}\n"},
      {"text sent unchanged",
       withFields([](MusicSearchParams& p) { p.phrase = " \xE9\x9B\xA8\t/"; }),
       "{\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"20\",\"phrase\":\" \xE9\x9B\xA8\\t/\"}\n"},
  };
  // A scripted answer is not used up by a request: this one serves all the cases below.
  gateway.setAnswer(kSearchPath, 200, "{}");
  int expected = 0;
  for (const SearchBodyCase& c : cases) {
    handler.searchMusic(c.params, models.callback());
    ASSERT_TRUE(models.waitFor(++expected)) << c.name;
    EXPECT_EQ(gateway.serviceRequests().back().body, c.body) << c.name;
  }
}

TEST_F(MusicHandlerTest, OptionalParametersOfTheOtherEndpoints) {
  gateway.setAnswer(kInspirePath, 200, "{}");
  gateway.setAnswer(kDownloadPath, 200, "{}");
  // An empty phrase and an empty ip are left out of the body instead of being sent as empty
  // strings.
  handler.searchInspire(1, 20, "", "", models.callback());
  ASSERT_TRUE(models.waitFor(1));
  EXPECT_EQ(gateway.serviceRequests().back().body, "{\"page\":\"1\",\"perpage\":\"20\"}\n");
  // The empty pin is dropped, yet pinType 0 and the negative id are sent: only text is optional,
  // and zero is a real value for a number.
  handler.downloadMusic("", -5, 0, "", models.callback());
  ASSERT_TRUE(models.waitFor(2));
  EXPECT_EQ(gateway.serviceRequests().back().body, "{\"pinType\":\"0\",\"resourceId\":\"-5\"}\n");
}

TEST_F(MusicHandlerTest, ViewPathCarriesTheDecimalId) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. If the id passed through one on its
  // way into the path, it would come out ending in 992.
  for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-5}, std::int64_t{9007199254740993}}) {
    const std::string path = std::string(kViewPath) + "/" + std::to_string(id);
    gateway.setAnswer(path, 200, R"({"code":200,"data":{"total":1,"musics":[{"id":3}]}})");
    // A fresh collector for each id, so that only() sees just this call's model.
    Models view;
    handler.viewInspire(id, 1, 20, view.callback());
    // viewInspire answers before it returns, on the calling thread.
    const auto model = view.only();
    ASSERT_NE(model, nullptr) << id;
    EXPECT_EQ(model->kind, ModelKind::ViewInspire);
    // The cast to a reference throws std::bad_cast if the model is of another type, so this line
    // checks the type as well as the list.
    EXPECT_EQ(dynamic_cast<MusicViewInspireModel&>(*model).musics.size(), 1u);
    EXPECT_EQ(gateway.serviceRequests().back().path, path);
  }
}

TEST_F(MusicHandlerTest, AnswersBecomeModelsOfTheirKind) {
  gateway.setAnswer(kSearchPath, 200,
                    R"({"code":200,"message":"ok","data":{"total":2,"musics":[{"id":1},{"id":2}]}})");
  gateway.setAnswer(kInspirePath, 200, R"({"code":200,"data":{"total":1,"inspires":[{"id":9}]}})");
  gateway.setAnswer(kDownloadPath, 200, R"({"code":200,"data":{"downloadUrl":"http://x/1.mp3"}})");
  // One collector per endpoint, because the three requests may finish in any order and a shared
  // list would not tell which model came from which call.
  Models search, inspire, download;
  handler.searchMusic(MusicSearchParams(), search.callback());
  handler.searchInspire(1, 1, "", "", inspire.callback());
  handler.downloadMusic("", 1, 0, "", download.callback());
  ASSERT_TRUE(search.waitFor(1));
  ASSERT_TRUE(inspire.waitFor(1));
  ASSERT_TRUE(download.waitFor(1));

  // The cast gives null both when no model came and when it has another type. The assertion after
  // it stops the test before the pointer is used.
  const auto searchModel = std::dynamic_pointer_cast<MusicSearchModel>(search.only());
  ASSERT_NE(searchModel, nullptr);
  EXPECT_TRUE(searchModel->success);
  EXPECT_EQ(searchModel->code, 200);
  EXPECT_EQ(searchModel->total, 2);
  EXPECT_EQ(searchModel->musics.size(), 2u);
  const auto inspireModel = std::dynamic_pointer_cast<MusicInspireModel>(inspire.only());
  ASSERT_NE(inspireModel, nullptr);
  EXPECT_EQ(inspireModel->inspires.size(), 1u);
  const auto downloadModel = std::dynamic_pointer_cast<MusicDownloadModel>(download.only());
  ASSERT_NE(downloadModel, nullptr);
  EXPECT_EQ(downloadModel->downloadUrl, "http://x/1.mp3");
}

TEST_F(MusicHandlerTest, ServerErrorGivesTheErrorsCode) {
  // The HTTP status and the error's own code differ on purpose of the check: a model with code 500
  // would have taken the status instead of the body's 503.
  gateway.setAnswer(kSearchPath, 500,
                    R"({"error":{"code":503,"message":"busy","status":"Unavailable"},"requestId":"r1"})");
  handler.searchMusic(MusicSearchParams(), models.callback());
  ASSERT_TRUE(models.waitFor(1));
  const auto model = models.only();
  EXPECT_FALSE(model->success);
  EXPECT_EQ(model->code, 503);
  EXPECT_EQ(model->message, "busy");
  EXPECT_EQ(model->requestId, "r1");
}

TEST_F(MusicHandlerTest, RefusedConnectionGivesAnUnreadableFailure) {
  nimbo_signer::GatewaySettings refused = settings;
  {
    MusicGatewayFixture closed;  // a port that was just free and is closed again
    refused.baseUrl = closed.baseUrl();
  }
  // These settings keep the key pair, so the request can be signed and fails at the connection,
  // not earlier.
  MusicHandler offline(refused);
  offline.searchMusic(MusicSearchParams(), models.callback());
  ASSERT_TRUE(models.waitFor(1));
  const auto model = models.only();
  EXPECT_FALSE(model->success);
  EXPECT_EQ(model->code, velvomusic::codes::kUnreadableAnswer);
  // No byte of an answer came back, so there is no text to keep.
  EXPECT_TRUE(model->response.empty());
}

// Without a key pair nothing can be signed: every endpoint answers with the
// placeholder of its kind and the gateway hears nothing.
TEST_F(MusicHandlerTest, UnsignedRequestsAreNeverSent) {
  // Each round clears one half of the key pair and keeps the other, since either half missing must
  // be enough to stop the request.
  for (const bool emptyId : {true, false}) {
    nimbo_signer::GatewaySettings unsigned_ = settings;
    if (emptyId) {
      unsigned_.accessKeyId.clear();
    } else {
      unsigned_.secretAccessKey.clear();
    }
    MusicHandler keyless(unsigned_);
    Models all;
    keyless.searchMusic(MusicSearchParams(), all.callback());
    keyless.searchInspire(1, 1, "", "", all.callback());
    keyless.viewInspire(1, 1, 1, all.callback());
    keyless.downloadMusic("", 1, 0, "", all.callback());
    ASSERT_TRUE(all.waitFor(4));
    std::vector<int> kinds;
    for (const auto& model : all.all()) {
      EXPECT_EQ(model->code, velvomusic::codes::kNotSent);
      EXPECT_FALSE(model->success);
      // typeid compares the exact dynamic type. A dynamic_cast to MusicModel would also accept the
      // derived models and so could not show that this is the plain placeholder.
      EXPECT_EQ(typeid(*model), typeid(MusicModel));
      kinds.push_back(model->kind);
    }
    // The callbacks may arrive in any order, so the kinds are sorted before they are compared.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 4}));
  }
  EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(MusicHandlerTest, EmptyCallbackStillSends) {
  gateway.setAnswer(kSearchPath, 200, "{}");
  gateway.setAnswer(kViewPath + std::string("/1"), 200, "{}");
  handler.searchMusic(MusicSearchParams(), ModelCallback());
  handler.viewInspire(1, 1, 1, ModelCallback());
  // With no callback there is nothing to wait on, so the gateway's own record is polled instead.
  // The exact count afterwards would show a request sent once too often.
  EXPECT_TRUE(velvo_test::eventually([&] { return gateway.serviceRequests().size() >= 2; }));
  EXPECT_EQ(gateway.serviceRequests().size(), 2u);
}

// A callback that throws must not take the host down: the exception ends in
// the request, and the callback is not called a second time.
TEST_F(MusicHandlerTest, ThrowingCallbackIsCalledOnceAndGoesNoFurther) {
  gateway.setAnswer(kSearchPath, 200, R"({"code":200})");
  gateway.setAnswer(kViewPath + std::string("/4"), 200, R"({"code":200})");
  // Atomic because the callback raises it both on the test's thread, through viewInspire, and
  // possibly on worker threads, through searchMusic.
  std::atomic<int> calls{0};
  const ModelCallback throwing = [&calls](const std::shared_ptr<MusicModel>&) {
    ++calls;
    throw std::runtime_error("host failure");
  };
  // The callback runs inside this call, so an exception that got through would surface here, and
  // the count is already 1 on return.
  EXPECT_NO_THROW(handler.viewInspire(4, 1, 1, throwing));
  EXPECT_EQ(calls.load(), 1);
  handler.searchMusic(MusicSearchParams(), throwing);
  // The placeholder of an unsigned request goes the same way.
  nimbo_signer::GatewaySettings keyless = settings;
  keyless.secretAccessKey.clear();
  MusicHandler unsignedHandler(keyless);
  EXPECT_NO_THROW(unsignedHandler.viewInspire(4, 1, 1, throwing));
  unsignedHandler.searchMusic(MusicSearchParams(), throwing);
  // Two sent requests and two unsigned ones make four calls.
  ASSERT_TRUE(velvo_test::eventually([&] { return calls.load() >= 4; }));
  // The poll stops as soon as it sees four. The pause gives a wrongly repeated callback time to
  // raise the count to five before the last check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls.load(), 4);
}

// Both searches are in flight at once: the gateway holds the first answer
// until the second request has arrived.
TEST_F(MusicHandlerTest, ConcurrentSearchesBothAnswer) {
  // The overlap rests on this fixed hold of 300 ms: the second search has to go out within it.
  gateway.setAnswer(kSearchPath, MusicGatewayFixture::Answer{
                                     200, R"({"code":200,"data":{"total":1}})",
                                     std::chrono::milliseconds(300)});
  MusicSearchParams first, second;
  first.phrase = "one";
  second.phrase = "two";
  handler.searchMusic(first, models.callback());
  handler.searchMusic(second, models.callback());
  ASSERT_TRUE(models.waitFor(2));
  for (const auto& model : models.all()) EXPECT_EQ(model->total, 1);
  EXPECT_EQ(gateway.serviceRequests().size(), 2u);
}

// The handler goes before its requests answer; they still answer.
TEST_F(MusicHandlerTest, RequestsOutliveTheirHandler) {
  // The 200 ms hold outlasts the inner block, so the handler is destroyed while its request is
  // still waiting. The callback writes to the fixture's models, which live on.
  gateway.setAnswer(kSearchPath, MusicGatewayFixture::Answer{200, R"({"code":200})",
                                                             std::chrono::milliseconds(200)});
  {
    MusicHandler shortLived(settings);
    shortLived.searchMusic(MusicSearchParams(), models.callback());
  }
  ASSERT_TRUE(models.waitFor(1));
  EXPECT_EQ(models.only()->code, 200);
}

}  // namespace
