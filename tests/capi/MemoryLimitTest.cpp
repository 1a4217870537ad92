// A search whose answer cannot be read into its models in the memory the
// process may use: its callable is called once, with the code for memory
// that ran out (kOutOfMemory; VELVO_OUT_OF_RESOURCES at the C interface),
// and the process lives on: with memory to spare the next search answers
// as usual. The limit is this program's own (HeapCap.h), a limit on the
// C++ heap that holds under the sanitizers too.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/velvomusic.h>

#include "HeapCap.h"
#include "support/Environment.h"
#include "support/GatewayTestSettings.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/Waiter.h"

namespace {

using namespace std::chrono_literals;

// The smallest tracks, as many as fit in `bytes`: the answer whose models
// take the most memory for its size.
std::string amplifyingAnswer(std::size_t bytes) {
  std::string body = R"({"code":200,"data":{"total":1,"musics":[{"id":1})";
  body.reserve(bytes + 16);
  while (body.size() + 12 < bytes) body += R"(,{"id":1})";
  body += "]}}";
  return body;
}

const char kSmallAnswer[] = R"({"code":200,"data":{"total":1,"musics":[{"id":7}]}})";

// The search endpoint, answering what the test set last. Its threads are
// exempt from the limit: the limit is the library's to meet.
class SearchGateway {
 public:
  SearchGateway() {
    http.server().Post("/music/api/resMusic/searchMusic",
                       [this](const httplib::Request&, httplib::Response& response) {
                         velvo_test::heap::exemptThisThread();
                         response.set_content(*answer(), "application/json");
                       });
    http.start();
  }
  void answerWith(std::string body) {
    auto shared = std::make_shared<const std::string>(std::move(body));
    std::lock_guard<std::mutex> lock(guard);
    current = std::move(shared);
  }
  std::string baseUrl() const { return http.url(""); }

 private:
  std::shared_ptr<const std::string> answer() {
    std::lock_guard<std::mutex> lock(guard);
    return current;
  }
  std::mutex guard;  // guards current; the server's threads and the test
  std::shared_ptr<const std::string> current = std::make_shared<const std::string>(kSmallAnswer);
  velvo_test::LocalHttpServer http;
};

// One search's answers, as the host saw them.
struct Answers {
  std::mutex guard;  // guards everything below; the library's threads and the test
  std::vector<std::string> seen;  // "success code count", then "release" at the C edge
  velvo_test::Waiter done;

  void add(const std::string& what) {
    {
      std::lock_guard<std::mutex> lock(guard);
      seen.push_back(what);
    }
    done.arrive();
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> lock(guard);
    return seen;
  }
};

std::string outcome(bool success, int code, std::size_t count) {
  return std::to_string(success ? 1 : 0) + " " + std::to_string(code) + " " + std::to_string(count);
}

void VELVO_CALL onList(void* user, int32_t success, int32_t code, int32_t,
                       const velvo_music_item* const*, size_t count) {
  static_cast<Answers*>(user)->add(outcome(success != 0, code, count));
}
void VELVO_CALL onRelease(void* user) { static_cast<Answers*>(user)->add("release"); }

// A search through the class or the C interface, its answers recorded in
// `answers` (the C interface's release among them); false when refused.
struct Edge {
  const char* name;
  int outOfMemory;  // the code memory that ran out is reported with
  bool (*search)(VelvoMusicWrapper* wrapper, velvo_music* handle, Answers& answers);
  std::vector<std::string> (*after)(const std::string& answer);  // every call, in order
};

const Edge kEdges[] = {
    {"class", velvomusic::codes::kOutOfMemory,
     [](VelvoMusicWrapper* wrapper, velvo_music*, Answers& answers) {
       MusicSearchParams params;
       params.phrase = "rain";
       wrapper->searchMusic(params, [&answers](bool success, int code, int,
                                               const std::vector<MusicItem>& musics) {
         answers.add(outcome(success, code, musics.size()));
       });
       return true;
     },
     [](const std::string& answer) { return std::vector<std::string>{answer}; }},
    {"C interface", VELVO_OUT_OF_RESOURCES,
     [](VelvoMusicWrapper*, velvo_music* handle, Answers& answers) {
       velvo_search_params params = VELVO_SEARCH_PARAMS_INIT;
       params.phrase = "rain";
       return velvo_search_music(handle, &params, onList, &answers, onRelease) == VELVO_ACCEPTED;
     },
     [](const std::string& answer) { return std::vector<std::string>{answer, "release"}; }},
};

TEST(MemoryLimit, ASearchWhoseModelsDoNotFitAnswersOnceWithTheCodeForIt) {
  SearchGateway gateway;
  velvo_test::TempDir work;
  velvo_test::setEnvironment("VELVO_GATEWAY_URL", gateway.baseUrl());
  velvo_test::setEnvironment("VELVO_GATEWAY_CONFIG", (work.path() / "no-such-file.json").string());
  velvo_test::setEnvironment("VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName);
  velvo_test::setEnvironment("VELVO_GATEWAY_REGION", velvo_test::kTestRegion);
  velvo_test::setEnvironment("VELVO_ACCESS_KEY_ID", velvo_test::kTestAccessKeyId);
  velvo_test::setEnvironment("VELVO_SECRET_ACCESS_KEY", velvo_test::kTestSecretAccessKey);
  VelvoMusicWrapper::setWorkDirectory(work.slashed());

  // Reading a body of B bytes into a growing buffer holds at most 3 B at
  // once; its models, were they built, about 5 B more than the body. The
  // limit lies between: room for the body, none for its models.
  const std::size_t bytes = 4u * 1000u * 1000u;
  const std::string big = amplifyingAnswer(bytes);
  const std::int64_t room = static_cast<std::int64_t>(bytes) * 7 / 2;

  for (const Edge& edge : kEdges) {
    SCOPED_TRACE(edge.name);
    VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();
    velvo_music* handle = velvo_music_create();
    ASSERT_NE(handle, nullptr);
    const auto searchFor = [&](const std::string& body) {
      gateway.answerWith(body);
      auto answers = std::make_unique<Answers>();
      EXPECT_TRUE(edge.search(wrapper, handle, *answers));
      return answers;
    };
    // With memory to spare first: the library's first call sets up what
    // every later one uses.
    auto warm = searchFor(kSmallAnswer);
    ASSERT_TRUE(warm->done.waitFor(static_cast<int>(edge.after("").size()), 60s));
    EXPECT_EQ(warm->all(), edge.after("1 200 1"));

    const int refusedBefore = velvo_test::heap::refusals();
    gateway.answerWith(big);
    velvo_test::heap::limitTo(velvo_test::heap::inUse() + room);
    auto starved = std::make_unique<Answers>();
    const bool accepted = edge.search(wrapper, handle, *starved);
    const bool answered = starved->done.waitFor(static_cast<int>(edge.after("").size()), 60s);
    velvo_test::heap::lift();
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(answered) << "the search never answered";
    EXPECT_GT(velvo_test::heap::refusals(), refusedBefore) << "memory never ran out";
    EXPECT_EQ(starved->all(), edge.after(outcome(false, edge.outOfMemory, 0)));
    // Nothing more comes: once answered, a call is over.
    EXPECT_FALSE(starved->done.waitFor(static_cast<int>(edge.after("").size()) + 1, 100ms));

    auto after = searchFor(kSmallAnswer);
    ASSERT_TRUE(after->done.waitFor(static_cast<int>(edge.after("").size()), 60s));
    EXPECT_EQ(after->all(), edge.after("1 200 1")) << "the process answers as before";

    velvo_music_destroy(handle);
    VelvoMusicWrapper::Destroy(wrapper);
    EXPECT_TRUE(VelvoMusicWrapper::waitUntilIdle(60000));
  }
}

}  // namespace
