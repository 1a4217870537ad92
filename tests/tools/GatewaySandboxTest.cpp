/*
 * Checks the sandbox gateway over real HTTP, from its signature check to searches, collections and
 * downloads, and then the demo catalogue and the nonce memory without a server. A test that goes
 * over the wire starts its own sandbox, signs a call with that sandbox's settings, sends it and
 * compares the status and JSON of the answer. Signing has to follow the start, because the base
 * URL holds a port chosen at run time. The expected ids, totals and orders mirror the demo
 * catalogue, so a change to its tracks or collections must be matched here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SandboxFixture.h"
#include "http/HttpRequest.h"
#include "gateway/ApplyGatewaySignature.h"

namespace {

using velvo_test::RunningSandbox;
using velvo_test::send;
using velvo_test::signedCall;
using velvo_test::WireAnswer;
using velvo_test::WireCall;

const char kSearch[] = "/music/api/resMusic/searchMusic";
const char kInspire[] = "/music/api/resMusic/searchInspire";
// Ends in a slash because a collection id is appended, as in viewInspire/102.
const char kView[] = "/music/api/resMusic/viewInspire/";
const char kDownload[] = "/music/api/resMusic/download";

// Each call is signed anew with its own nonce, so the same body can be sent repeatedly without
// counting as a replay.
WireAnswer call(RunningSandbox& sandbox, const std::string& path, const std::string& body) {
  return send(sandbox.baseUrl(), signedCall(sandbox.settings(), path, body));
}

// Keeps the order of the list, so comparing the result checks sorting as well as membership. An
// empty or null list gives an empty vector.
std::vector<long long> ids(const Json::Value& list) {
  std::vector<long long> result;
  for (const Json::Value& entry : list) result.push_back(entry["id"].asInt64());
  return result;
}

// The whole road of a library call: HttpRequest, signGatewayRequest,
// applyGatewaySignature and perform, as the service client sends it.
TEST(GatewaySandbox, AcceptsACallSignedByTheLibrary) {
  RunningSandbox sandbox;
  const nimbo_signer::GatewaySettings settings = sandbox.settings();
  auto request = std::make_shared<HttpUtils::HttpRequest>(settings.baseUrl + kSearch,
                                                          HttpUtils::Post);
  // Numbers and flags travel as text; the gateway answers 400 to a bare JSON number, as a case
  // further down shows.
  request->params["page"] = "1";
  request->params["perpage"] = "20";
  request->params["desc"] = "false";
  request->params["phrase"] = "\xE6\x99\xA8\xE9\x9B\xA8";  // the Chinese title of track 1001
  bool signedOk = false;
  // The signature covers the body, so all parameters must be set before buildBody is called here;
  // a later change would make the signature fail.
  const auto signature =
      nimbo_signer::signGatewayRequest(settings, request->url, request->buildBody(), signedOk);
  ASSERT_TRUE(signedOk);
  ASSERT_TRUE(nimbo_signer::applyGatewaySignature(request, signature));
  bool success = false;
  std::string body;
  // The captured locals are read as soon as perform returns, so the callback must have run by
  // then.
  request->perform([&](bool ok, int, const std::string& answer) {
    success = ok;
    body = answer;
  });
  ASSERT_TRUE(success) << body;
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(body, root));
  EXPECT_EQ(root["code"].asInt(), 200);
  EXPECT_EQ(root["data"]["total"].asInt(), 1);
  EXPECT_EQ(root["data"]["musics"][0]["id"].asInt64(), 1001);
}

// Every way a call can fail the gateway's check gets the 401 envelope.
TEST(GatewaySandbox, RefusesCallsWhoseSignatureDoesNotHold) {
  RunningSandbox sandbox;
  const std::string body = "{\"page\":\"1\",\"perpage\":\"20\"}\n";
  nimbo_signer::GatewaySettings wrongSecret = sandbox.settings();
  // The key id stays a known one, so the refusal has to come from comparing signatures.
  wrongSecret.secretAccessKey = "00000000000000000000000000000000";
  nimbo_signer::GatewaySettings otherKey = sandbox.settings();
  otherKey.accessKeyId = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  nimbo_signer::GatewaySettings otherService = sandbox.settings();
  otherService.serviceName = "othermusic02";
  // An hour is 3600 s, well outside the 900 s of skew the fixture allows on either side.
  const auto anHourAgo = std::chrono::system_clock::now() - std::chrono::hours(1);
  const auto inAnHour = std::chrono::system_clock::now() + std::chrono::hours(1);

  struct Case {
    const char* name;
    WireCall call;
    const char* message;  // a part of the expected message
  } cases[] = {
      {"no authorization", signedCall(sandbox.settings(), kSearch, body), "\"authorization\""},
      {"no date", signedCall(sandbox.settings(), kSearch, body), "\"x-nimbo-date\""},
      {"no nonce", signedCall(sandbox.settings(), kSearch, body), "\"x-nimbo-nonce\""},
      {"wrong secret", signedCall(wrongSecret, kSearch, body), "signature does not match"},
      {"unknown key", signedCall(otherKey, kSearch, body), "unknown access key id"},
      {"other service", signedCall(otherService, kSearch, body), "another region or service"},
      {"date too old", signedCall(sandbox.settings(), kSearch, body, anHourAgo), "900 s away"},
      {"date ahead", signedCall(sandbox.settings(), kSearch, body, inAnHour), "900 s away"},
      {"malformed date", signedCall(sandbox.settings(), kSearch, body), "not a date"},
      {"scope date", signedCall(sandbox.settings(), kSearch, body), "scope date"},
      {"body changed", signedCall(sandbox.settings(), kSearch, body), "signature does not match"},
      {"path changed", signedCall(sandbox.settings(), kSearch, body), "signature does not match"},
      {"content type changed", signedCall(sandbox.settings(), kSearch, body),
       "signature does not match"},
      {"other scheme", signedCall(sandbox.settings(), kSearch, body), "not a NIMBO2-HMAC-SHA256"},
      {"unsigned content type", signedCall(sandbox.settings(), kSearch, body),
       "leave out \"content-type\""},
  };
  // These edits go by position in the table, so inserting or moving a case means renumbering them.
  // Cases 3 to 7 need no edit, as their settings or their time are already wrong when they are
  // signed.
  cases[0].call.headers.erase("authorization");
  cases[1].call.headers.erase("x-nimbo-date");
  cases[2].call.headers.erase("x-nimbo-nonce");
  // This day is long past, yet the expected message is about the form of the date, so the form
  // must be checked before the age.
  cases[8].call.headers["x-nimbo-date"] = "2024-01-02 03:04:05";
  {
    // A scope dated a day before the date header.
    std::string& authorization = cases[9].call.headers["authorization"];
    // The date header starts with the day as eight digits, and the scope repeats it. The
    // replacement is equally long, so the rest of the authorization stays as signed.
    const std::string date = cases[9].call.headers["x-nimbo-date"].substr(0, 8);
    authorization.replace(authorization.find(date), 8, "19991231");
  }
  // Still valid JSON of the same length, so only the signature can reveal the change.
  cases[10].call.body = "{\"page\":\"2\",\"perpage\":\"20\"}\n";
  // This endpoint exists and takes the same body, so the refusal cannot come from routing or field
  // checks.
  cases[11].call.path = kInspire;
  cases[12].call.headers["content-type"] = "application/json";
  // Six characters replace the six of NIMBO2, leaving the rest of the scheme name in place.
  cases[13].call.headers["authorization"].replace(0, 6, "OTHER2");
  {
    std::string& authorization = cases[14].call.headers["authorization"];
    // Removes the 13 characters of the name and its semicolon from the list of signed headers,
    // while the header itself is still sent. The answer must name the uncovered header instead of
    // reporting a mismatch.
    authorization.replace(authorization.find("content-type;"), 13, "");
  }

  for (const Case& c : cases) {
    const WireAnswer answer = send(sandbox.baseUrl(), c.call);
    EXPECT_EQ(answer.status, 401) << c.name << ": " << answer.body;
    EXPECT_EQ(answer.json["error"]["code"].asInt(), 401) << c.name;
    EXPECT_EQ(answer.json["error"]["status"].asString(), "UNAUTHENTICATED") << c.name;
    // The status is 401 in every case, so the message is what shows that the intended check
    // refused the call.
    EXPECT_NE(answer.json["error"]["message"].asString().find(c.message), std::string::npos)
        << c.name << ": " << answer.body;
    EXPECT_FALSE(answer.json["requestId"].asString().empty()) << c.name;
    EXPECT_FALSE(answer.json.isMember("data")) << c.name;
  }
}

TEST(GatewaySandbox, AcceptsADateWithinTheClockSkewAndEachNonceOnce) {
  RunningSandbox sandbox;
  // Signed once and sent twice, so both requests carry the same nonce, date and signature. Five
  // minutes is 300 s, within the 900 s allowed.
  const WireCall call =
      signedCall(sandbox.settings(), kInspire, "{\"page\":\"1\",\"perpage\":\"20\"}\n",
                 std::chrono::system_clock::now() - std::chrono::minutes(5));
  EXPECT_EQ(send(sandbox.baseUrl(), call).status, 200);
  const WireAnswer replayed = send(sandbox.baseUrl(), call);
  EXPECT_EQ(replayed.status, 401);
  EXPECT_EQ(replayed.json["error"]["message"].asString(), "x-nimbo-nonce was used before");
}

TEST(GatewaySandbox, SearchPagesFiltersAndOrdersTheCatalogue) {
  RunningSandbox sandbox;
  struct Case {
    // Without a sort field the order is by id, and desc reverses it. The words of a phrase must
    // all match, whatever their case: "rain" finds three tracks, "RAIN night" only one of them. A
    // range such as "4-" has no upper end.
    const char* body;
    // Counts all matches, not just those on the page: with 12 tracks at 5 a page, page 3 holds the
    // last two, and page 4 is empty but still reports 12.
    int total;
    std::vector<long long> ids;
  } cases[] = {
      {"{\"page\":\"1\",\"perpage\":\"5\"}", 12, {1001, 1002, 1003, 1004, 1005}},
      {"{\"page\":\"3\",\"perpage\":\"5\"}", 12, {1011, 1012}},
      {"{\"page\":\"4\",\"perpage\":\"5\"}", 12, {}},
      {"{\"desc\":\"true\",\"page\":\"1\",\"perpage\":\"3\"}", 12, {1012, 1011, 1010}},
      {"{\"page\":\"1\",\"perpage\":\"20\",\"phrase\":\"rain\"}", 3, {1001, 1007, 1011}},
      {"{\"page\":\"1\",\"perpage\":\"20\",\"phrase\":\"RAIN night\"}", 1, {1011}},
      {"{\"mood\":\"tense\",\"page\":\"1\",\"perpage\":\"20\"}", 2, {1005, 1012}},
      {"{\"hasVocal\":\"true\",\"page\":\"1\",\"perpage\":\"20\"}", 3, {1003, 1006, 1010}},
      {"{\"bpm\":\"120-140\",\"page\":\"1\",\"perpage\":\"20\"}", 3, {1002, 1010, 1012}},
      {"{\"aggregation_type\":\"orchestral\",\"page\":\"1\",\"perpage\":\"20\"}", 2,
       {1008, 1012}},
      {"{\"duration\":\"4-\",\"page\":\"1\",\"perpage\":\"20\"}", 2, {1008, 1009}},
      {"{\"page\":\"1\",\"perpage\":\"3\",\"sortfield\":\"bpm\"}", 12, {1004, 1009, 1001}},
      {"{\"page\":\"1\",\"perpage\":\"2\",\"sort\":\"desc\",\"sortfield\":\"title\"}", 12,
       {1004, 1008}},  // Tide Pool, Summit
      {"{\"page\":\"1\",\"perpage\":\"20\",\"phrase\":\"no such words\"}", 0, {}},
  };
  for (const Case& c : cases) {
    const WireAnswer answer = call(sandbox, kSearch, c.body);
    ASSERT_EQ(answer.status, 200) << c.body << ": " << answer.body;
    EXPECT_EQ(answer.json["code"].asInt(), 200) << c.body;
    EXPECT_EQ(answer.json["data"]["total"].asInt(), c.total) << c.body;
    EXPECT_EQ(ids(answer.json["data"]["musics"]), c.ids) << c.body;
  }
}

TEST(GatewaySandbox, TrackEntriesCarryWhatTheClientReads) {
  RunningSandbox sandbox;
  const WireAnswer answer =
      call(sandbox, kSearch, "{\"page\":\"1\",\"perpage\":\"20\",\"phrase\":\"Confetti\"}");
  // The phrase must single out one track, because the checks below read entry 0.
  ASSERT_EQ(answer.json["data"]["musics"].size(), 1u);
  const Json::Value& track = answer.json["data"]["musics"][0];
  for (const char* text : {"resId", "displayTitle", "displayTitleCn", "assetFormat",
                           "displayArtistFullname", "originalResourceReleaseDate", "ossPreview"}) {
    // The type is tested first because asString would turn a number into text and throws on an
    // array or object.
    EXPECT_TRUE(track[text].isString() && !track[text].asString().empty()) << text;
  }
  for (const char* number : {"duration", "bpm", "size", "hz", "musicType"}) {
    // Unlike request fields, these must be real JSON numbers, and a zero left as a default fails
    // too.
    EXPECT_TRUE(track[number].isInt() && track[number].asInt() > 0) << number;
  }
  EXPECT_EQ(track["assetFormat"].asString(), "wav");
  EXPECT_EQ(track["displayTitle"].asString(), "Confetti");
  for (const char* list : {"genres", "keywords", "moods"}) {
    // Asserted rather than expected, since indexing a JSON object by number throws.
    ASSERT_TRUE(track[list].isArray() && !track[list].empty()) << list;
    EXPECT_TRUE(track[list][0]["code"].isString()) << list;
    EXPECT_GE(track[list][0]["count"].asInt64(), 1) << list;
    EXPECT_TRUE(track[list][0]["name"].isString()) << list;
  }
}

TEST(GatewaySandbox, RefusesMalformedFieldsWithAnErrorEnvelope) {
  RunningSandbox sandbox;
  // The calls are signed correctly, so each refusal concerns the request itself. A field that
  // cannot be read gives 400, while a well-formed id or path that leads nowhere gives 404:
  // resourceId "abc" is the former, "4242" the latter.
  struct Case {
    const char* path;
    const char* body;
    int status;
    const char* message;
  } cases[] = {
      {kSearch, "{\"page\":\"0\",\"perpage\":\"20\"}", 400, "page must be at least 1"},
      {kSearch, "{\"page\":\"1\",\"perpage\":\"500\"}", 400, "perpage must be between"},
      {kSearch, "{\"page\":\"x\"}", 400, "page must be a decimal"},
      {kSearch, "{\"page\":1}", 400, "is not text"},
      {kSearch, "not json", 400, "not JSON"},
      {kSearch, "{\"bpm\":\"fast\"}", 400, "bpm must be"},
      {kSearch, "{\"sortfield\":\"colour\"}", 400, "sortfield must be"},
      {kDownload, "{\"resourceId\":\"abc\"}", 400, "resourceId must be"},
      {kDownload, "{\"pinType\":\"1\",\"resourceId\":\"4242\"}", 404, "no track 4242"},
      {"/music/api/resMusic/viewInspire/999", "{}", 404, "no inspiration collection 999"},
      {"/music/api/resMusic/unknown", "{}", 404, "no endpoint"},
  };
  for (const Case& c : cases) {
    const WireAnswer answer = call(sandbox, c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body << ": " << answer.body;
    EXPECT_EQ(answer.json["error"]["code"].asInt(), c.status) << c.body;
    EXPECT_NE(answer.json["error"]["message"].asString().find(c.message), std::string::npos)
        << c.body << ": " << answer.body;
    EXPECT_FALSE(answer.json["requestId"].asString().empty()) << c.body;
  }
}

TEST(GatewaySandbox, InspirationCollectionsAndTheirTracks) {
  RunningSandbox sandbox;
  const WireAnswer all = call(sandbox, kInspire, "{\"page\":\"1\",\"perpage\":\"20\"}");
  EXPECT_EQ(all.json["data"]["total"].asInt(), 3);
  // The extra parentheses are needed because the preprocessor would split the macro's arguments at
  // the commas inside the braces.
  EXPECT_EQ(ids(all.json["data"]["inspires"]), (std::vector<long long>{101, 102, 103}));
  const Json::Value& first = all.json["data"]["inspires"][0];
  EXPECT_FALSE(first["title"].asString().empty());
  EXPECT_FALSE(first["caption"].asString().empty());
  EXPECT_FALSE(first["createdTime"].asString().empty());
  EXPECT_FALSE(first["tags"].empty());

  const WireAnswer game =
      call(sandbox, kInspire, "{\"page\":\"1\",\"perpage\":\"20\",\"phrase\":\"game\"}");
  EXPECT_EQ(ids(game.json["data"]["inspires"]), (std::vector<long long>{102}));

  const WireAnswer view = call(sandbox, std::string(kView) + "102", "{\"page\":\"1\",\"perpage\":\"20\"}");
  EXPECT_EQ(view.json["data"]["total"].asInt(), 4);
  // Tracks come in the collection's own order, not by id.
  EXPECT_EQ(ids(view.json["data"]["musics"]), (std::vector<long long>{1005, 1002, 1012, 1010}));
  // Page 2 at four a page skips the first four of six tracks and returns the last two.
  const WireAnswer second = call(sandbox, std::string(kView) + "103", "{\"page\":\"2\",\"perpage\":\"4\"}");
  EXPECT_EQ(second.json["data"]["total"].asInt(), 6);
  EXPECT_EQ(ids(second.json["data"]["musics"]), (std::vector<long long>{1009, 1008}));
}

TEST(GatewaySandbox, DownloadAnswerNamesItsOwnFileRoute) {
  // The rate becomes the sandbox's mediaKibPerSecond. With 0, the fixture's default, and with 1024
  // the same bytes must arrive.
  for (int rate : {0, 1024}) {
    RunningSandbox sandbox(rate);
    const WireAnswer answer = call(
        sandbox, kDownload, "{\"ip\":\"127.0.0.1\",\"pinType\":\"1\",\"resourceId\":\"1004\",\"userPin\":\"u1\"}");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_GE(answer.json["data"]["downloadId"].asInt64(), 1);
    const std::string url = answer.json["data"]["downloadUrl"].asString();
    // A reverse search starting at position 0 can match only there, which makes this a prefix
    // test. The slash keeps a longer port number from passing as this one.
    ASSERT_EQ(url.rfind(sandbox.baseUrl() + "/", 0), 0u) << url;

    httplib::Client client(sandbox.baseUrl());
    velvo_test::timeLikeALoadedMachine(client);
    // The client already holds the base URL, so only the path is passed. The file is fetched
    // without any signature headers.
    const auto file = client.Get(url.substr(sandbox.baseUrl().size()).c_str());
    ASSERT_TRUE(file) << rate;
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->get_header_value("Content-Length"), std::to_string(file->body.size()));
    EXPECT_EQ(file->body, sandbox.sandbox().catalogue().track(1004)->wav) << rate;
    EXPECT_EQ(file->body.compare(0, 4, "RIFF"), 0);
  }
}

TEST(GatewaySandbox, EveryTrackHasAFewSecondsOfItsOwnAudio) {
  const velvo_gateway::DemoCatalogue catalogue = velvo_gateway::makeDemoCatalogue();
  ASSERT_EQ(catalogue.tracks.size(), 12u);
  ASSERT_EQ(catalogue.collections.size(), 3u);
  std::set<std::string> files;
  for (const auto& track : catalogue.tracks) {
    EXPECT_GE(track.seconds, 2) << track.id;
    EXPECT_LE(track.seconds, 8) << track.id;
    // A 44-byte header whose data chunk size counts every byte after it.
    ASSERT_GT(track.wav.size(), 44u) << track.id;
    EXPECT_EQ(track.wav.compare(0, 4, "RIFF"), 0) << track.id;
    std::uint32_t dataBytes = 0;
    // Reads bytes 43 down to 40, as the size is stored lowest byte first: 44 AC 00 00 in hex gives
    // 44100. The cast keeps bytes from 0x80 up from being sign-extended.
    for (int i = 3; i >= 0; --i) dataBytes = (dataBytes << 8) | static_cast<unsigned char>(track.wav[40 + i]);
    EXPECT_EQ(dataBytes, track.wav.size() - 44) << track.id;
    // Assumes one channel of two-byte samples: 64000 bytes at 8000 Hz would be 4 seconds.
    EXPECT_NEAR(static_cast<double>(track.wav.size() - 44) / (2.0 * track.sampleRate),
                track.seconds, 0.5)
        << track.id;
    // The set holds whole files, so two tracks with identical audio would collapse into one entry
    // and fail the size check below.
    files.insert(track.wav);
  }
  EXPECT_EQ(files.size(), catalogue.tracks.size());
  for (const auto& collection : catalogue.collections) {
    // Collections refer to tracks by id alone, so an id missing from the catalogue would show up
    // here as null.
    for (auto id : collection.trackIds) EXPECT_NE(catalogue.track(id), nullptr) << id;
  }
}

}  // namespace

namespace {

TEST(NonceMemory, AcceptsEachNonceOnceUntilItsDateCanNoLongerPass) {
  using std::chrono::seconds;
  velvo_gateway::NonceMemory nonces(seconds(900));
  // A fixed date, with the current time passed in as the last argument, keeps the test independent
  // of the clock.
  const auto date = std::chrono::system_clock::time_point() + std::chrono::hours(1000);
  EXPECT_TRUE(nonces.remember("a", date, date));
  EXPECT_TRUE(nonces.remember("b", date, date));
  // Being refused at 899 s must not prolong the nonce's life, since the same nonce is accepted
  // again at 901 s.
  EXPECT_FALSE(nonces.remember("a", date, date + seconds(899)));
  // The limit is inclusive: at exactly 900 s the nonce is still remembered.
  EXPECT_FALSE(nonces.remember("b", date, date + seconds(900)));
  // Past the skew the request's date is refused anyway, so the nonce goes.
  EXPECT_TRUE(nonces.remember("a", date, date + seconds(901)));
}

}  // namespace
