// velvo-music against a velvo-gateway process on loopback, both run as a
// user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <iterator>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <velvomusic/api/ResultCodes.h>

#include "CommandLineFixture.h"
#include "support/CertificatePem.h"
#include "support/SelfSignedCertificate.h"
#include "support/LocalHttpServer.h"
#include "support/LoopbackSocket.h"

namespace {

using velvo_test::ChildProcess;
using velvo_test::CliRun;
using velvo_test::GatewayProcess;
using velvo_test::TempDir;

namespace fs = std::filesystem;

using velvo_test::readFile;

// Looks at one level only, and a subfolder's name would count as well. The directory must exist,
// because directory_iterator throws filesystem_error otherwise; a test that expects an empty music
// folder therefore also needs the command to have created it. Returning a set lets callers compare
// whole folders without minding the order in which the system lists them.
std::set<std::string> filesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Fixture for the client tests. GoogleTest builds a new object for each test, so each one has its
// own gateway process, port and working folder, and a track cached in one test is not seen by the
// next. Tests that need a differently set up gateway start a second one and pass its environment
// to runWith.
class CommandLine : public ::testing::Test {
 protected:
  // Runs against the fixture's own gateway with an unchanged test environment; a test that alters
  // a variable goes through runWith.
  CliRun run(std::vector<std::string> arguments) {
    return runWith(std::move(arguments), velvo_test::clientEnvironment(gateway));
  }
  // Puts --work-dir in front of whatever the test gives, so a test's list may itself start with
  // options that precede the command: {"--json", "search"} becomes --work-dir <folder> --json
  // search. Without it a run would use the user's own cache folder and the checks on music() would
  // look in the wrong place.
  CliRun runWith(std::vector<std::string> arguments, std::map<std::string, std::string> env) {
    arguments.insert(arguments.begin(), {"--work-dir", work.path().string()});
    return velvo_test::runCli(arguments, env);
  }
  // The cache folder inside the working folder, where a track is kept as <id>.<format>, such as
  // 1007.wav. This only builds the path; the folder exists once a command or a test has made it.
  fs::path music() const { return work.path() / "music"; }

  // Started before the test body runs; its constructor waits for the first line of output to learn
  // the port, so baseUrl() can be used at once.
  GatewayProcess gateway;
  TempDir work;
};

// The port is read from the first line of output and stays 0 if no line comes within 60 s, which
// is what the first check catches. fetch gives an empty string for anything but a 200, so a
// non-empty result shows that the file route answers.
TEST_F(CommandLine, GatewayPrintsItsPortFirstAndStopsCleanly) {
  ASSERT_GT(gateway.portNumber(), 0);
  EXPECT_FALSE(gateway.fetch("/media/1001.wav").empty());
  // stop() drops the process and keeps its exit code, so the second call made by the destructor
  // sends no signal and just returns the stored value.
  EXPECT_EQ(gateway.stop(), 0);
}

// Blanks one of the three required variables at a time. An empty value has to count as not given,
// and the gateway must end with the usage code 2 before it prints a port.
TEST(GatewayCommand, RefusesToStartWithoutAKeyPair) {
  for (const char* missing : {"VELVO_ACCESS_KEY_ID", "VELVO_SECRET_ACCESS_KEY", "VELVO_GATEWAY_SERVICE"}) {
    // Built anew on each pass, so exactly one variable is blank; with a shared map the blanks
    // would add up and the later passes would no longer test a single missing value.
    std::map<std::string, std::string> env = {
        {"VELVO_ACCESS_KEY_ID", velvo_test::kTestAccessKeyId},
        {"VELVO_SECRET_ACCESS_KEY", velvo_test::kTestSecretAccessKey},
        {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
        {"VELVO_GATEWAY_CONFIG", ""}};
    env[missing] = "";
    ChildProcess gateway(VELVO_GATEWAY_BIN, {"--port", "0"}, env);
    EXPECT_EQ(gateway.finish(std::chrono::seconds(60)), 2) << missing;
    // Standard output is where callers read the port, so a gateway that did not start must leave
    // it empty and give its reason on standard error.
    EXPECT_TRUE(gateway.output().empty()) << missing << ": " << gateway.output();
    EXPECT_NE(gateway.errors().find("a key pair and a service name are needed"), std::string::npos)
        << missing << ": " << gateway.errors();
  }
}

// The variables hold a complete key pair here, so the refusal shows that a settings file which
// cannot be used stops the gateway instead of being passed over in favour of the environment.
TEST(GatewayCommand, RefusesASettingsFileItCannotUse) {
  TempDir folder;
  const fs::path file = folder.path() / "keys.json";
  // Well-formed JSON with a number where text is required, so the failure has to come from the
  // check on the member's type and not from the parser.
  velvo_test::writeFile(file, "{\"accessKeyId\":\"K\",\"secretAccessKey\":7}");
  ChildProcess gateway(VELVO_GATEWAY_BIN, {"--port", "0"},
                       {{"VELVO_ACCESS_KEY_ID", velvo_test::kTestAccessKeyId},
                        {"VELVO_SECRET_ACCESS_KEY", velvo_test::kTestSecretAccessKey},
                        {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
                        {"VELVO_GATEWAY_CONFIG", file.string()}});
  EXPECT_EQ(gateway.finish(std::chrono::seconds(60)), 2);
  EXPECT_TRUE(gateway.output().empty()) << gateway.output();
  // Compares all of standard error: one line with the file, the member and the reason, but not the
  // value the member held.
  EXPECT_EQ(gateway.errors(), "velvo-gateway: the settings file " + file.string() +
                                  " cannot be used: member \"secretAccessKey\" is not text\n");
}

TEST_F(CommandLine, SearchListsTracksAsATable) {
  const CliRun result = run({"search", "rain", "--perpage", "2"});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  const auto lines = velvo_test::linesOf(result.out);
  // One header line, two rows because of --perpage 2, and the summary line make 4. The ASSERT also
  // guards the fixed indexes used below.
  ASSERT_EQ(lines.size(), 4u) << result.out;
  for (const char* column : {"ID", "TITLE", "ARTIST", "DURATION", "FORMAT", "CACHED"}) {
    EXPECT_NE(lines[0].find(column), std::string::npos) << column;
  }
  // rfind(text, 0) can match only at position 0, so comparing its result with 0 is a "starts with"
  // test. The same idiom is used throughout these tests.
  EXPECT_EQ(lines[1].rfind("1001  Morning Drizzle", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("0:03"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("1007", 0), 0u) << lines[2];
  // The second number counts all matches and the first only those on this page: three tracks match
  // "rain" and --perpage 2 shows two of them.
  EXPECT_EQ(lines[3], "2 of 3 tracks (page 1, 2 per page)");
  EXPECT_TRUE(result.err.empty()) << result.err;
}

// Every field of the search record reaches the service: each option alone
// narrows the demo catalogue to the tracks the gateway's filters pick.
TEST_F(CommandLine, SearchOptionsReachTheService) {
  // Each row is one search and the ids it must give. Paging can be traced by hand: the ids run
  // from 1001 to 1012, so with 5 a page the pages hold 1001 to 1005, 1006 to 1010 and, as page 3,
  // just 1011 and 1012. An open range such as "4-" has a lower bound only.
  struct Case {
    std::vector<std::string> options;
    // In the order the service returned them, which is what the sorting rows depend on: --desc
    // with two a page must give 1012 before 1011.
    std::vector<long long> ids;
  } cases[] = {
      {{"--phrase", "night rain"}, {1011}},
      {{"--mood", "tense"}, {1005, 1012}},
      {{"--has-vocal", "true"}, {1003, 1006, 1010}},
      {{"--bpm", "120-140"}, {1002, 1010, 1012}},
      {{"--aggregation-type", "orchestral"}, {1008, 1012}},
      {{"--duration", "4-"}, {1008, 1009}},
      // The duration filter replaces --duration in the request.
      {{"--duration", "0-1", "--duration-filter", "4-"}, {1008, 1009}},
      {{"--sortfield", "bpm", "--perpage", "3"}, {1004, 1009, 1001}},
      {{"--sort", "desc", "--sortfield", "title", "--perpage", "2"}, {1004, 1008}},
      {{"--desc", "--perpage", "2"}, {1012, 1011}},
      {{"--page", "3", "--perpage", "5"}, {1011, 1012}},
      {{"--user-id", "u-77", "--perpage", "1"}, {1001}},
  };
  for (const Case& c : cases) {
    // --json applies to the whole program and goes before the command, while the row's options
    // belong to search and have to follow it.
    std::vector<std::string> arguments{"--json", "search"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CliRun result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << c.options[0] << "\n" << describe(result);
    const Json::Value document = result.json();
    // Collecting the ids into a vector checks their number, values and order in one comparison. A
    // document without "musics" gives an empty list and so fails against each row.
    std::vector<long long> ids;
    for (const Json::Value& track : document["musics"]) ids.push_back(track["id"].asInt64());
    EXPECT_EQ(ids, c.ids) << c.options[0];
  }
}

TEST_F(CommandLine, ViewListsTheTracksOfACollection) {
  const CliRun result = run({"view", "102"});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  const auto lines = velvo_test::linesOf(result.out);
  // The collection's title, the column header, four track rows and the summary: rows start at
  // index 2 and the summary is at index 6.
  ASSERT_EQ(lines.size(), 7u) << result.out;
  EXPECT_EQ(lines[0], "collection 102");
  EXPECT_EQ(lines[2].rfind("1005  Boss Stage", 0), 0u) << lines[2];
  EXPECT_EQ(lines[6], "4 of 4 tracks (page 1, 20 per page)");
}

// The keyword has to narrow the list, so a collection that matches and one that does not are both
// looked for; the first check alone would pass if the word were ignored.
TEST_F(CommandLine, InspireListsTheCollections) {
  const CliRun result = run({"inspire", "game"});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  EXPECT_NE(result.out.find("102  Game Night"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Rainy Day"), std::string::npos) << result.out;
}

TEST_F(CommandLine, DownloadStoresTheServedFileByteForByte) {
  const CliRun result = run({"download", "1007", "--format", "wav"});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  // The cache names a file by the track's id and the format asked for, and the checks on path and
  // on the download's last line rely on the same name.
  const fs::path cached = music() / "1007.wav";
  const std::string served = gateway.fetch("/media/1007.wav");
  // fetch returns an empty string on failure, so this stops the test before the cached file is
  // compared with nothing.
  ASSERT_FALSE(served.empty());
  EXPECT_EQ(readFile(cached), served);
  // Not a terminal: plain percentage lines, the last one 100, then the file.
  const auto lines = velvo_test::linesOf(result.out);
  // The two checks that follow count back from the end, because the number of progress lines
  // depends on how fast the transfer went.
  ASSERT_GE(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[lines.size() - 2], "downloading 1007: 100%");
  EXPECT_EQ(lines.back(), "downloaded 1007 to " + cached.string() + " (" +
                              std::to_string(served.size()) + " bytes)");

  // The search now says it is cached, and path names it.
  const CliRun search = run({"--json", "search", "--phrase", "Study Loop"});
  // The phrase is this track's title, so the first hit is 1007; its "cached" flag comes from the
  // local folder and not from the gateway's answer.
  const Json::Value document = search.json();
  EXPECT_TRUE(document["musics"][0]["cached"].asBool()) << search.out;
  const CliRun path = run({"path", "1007", "--format", "wav"});
  EXPECT_EQ(path.exitCode, 0);
  // The path and a line end, with nothing around them, so that a script can use the output
  // directly.
  EXPECT_EQ(path.out, cached.string() + "\n");
}

TEST_F(CommandLine, PacedDownloadReportsProgressBeforeTheEnd) {
  // A second gateway beside the fixture's, whose media rate is limited in KiB per second; the
  // fixture's has no such limit and could deliver the track before any progress in between is
  // printed.
  GatewayProcess paced({"--media-rate", "256"});
  auto env = velvo_test::clientEnvironment(paced);
  const CliRun result = runWith({"download", "1008", "--format", "wav"}, env);
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  // The last two lines are the 100% and the "downloaded" line, so asking for at least 4 means two
  // or more reports before the end. At the given size and rate the transfer takes about 0.6 s.
  const auto lines = velvo_test::linesOf(result.out);
  // About 155 KiB at 256 KiB/s: several tenths are reported on the way.
  EXPECT_GE(lines.size(), 4u) << result.out;
  EXPECT_EQ(readFile(music() / "1008.wav"), paced.fetch("/media/1008.wav"));
}

// A track already in the cache is kept as it is, and said to be, unless
// --force fetches it again.
TEST_F(CommandLine, DownloadKeepsACachedTrackUnlessForced) {
  ASSERT_EQ(run({"download", "1004", "--format", "wav"}).exitCode, 0);
  const fs::path cached = music() / "1004.wav";
  // Replaces the track's content with 4 bytes the gateway does not serve. Any download would
  // overwrite them, so finding "kept" afterwards shows that nothing was fetched, and it shows too
  // that the file's content plays no part in counting it as cached.
  velvo_test::writeFile(cached, "kept");
  const CliRun kept = run({"download", "1004", "--format", "wav"});
  ASSERT_EQ(kept.exitCode, 0) << describe(kept);
  EXPECT_EQ(kept.out, "1004 is already cached at " + cached.string() +
                          " (4 bytes); --force downloads it again\n");
  EXPECT_EQ(readFile(cached), "kept");
  // The JSON form must report the same decision through alreadyCached and the size on disk, again
  // without touching the file.
  const Json::Value document = run({"--json", "download", "1004", "--format", "wav"}).json();
  EXPECT_TRUE(document["alreadyCached"].asBool()) << document;
  EXPECT_EQ(document["size"].asInt(), 4);
  EXPECT_EQ(readFile(cached), "kept");

  const CliRun forced = run({"download", "1004", "--format", "wav", "--force"});
  ASSERT_EQ(forced.exitCode, 0) << describe(forced);
  EXPECT_EQ(velvo_test::linesOf(forced.out).back().rfind("downloaded 1004 to ", 0), 0u) << forced.out;
  // Compared with the gateway's bytes, because the 4-byte placeholder has to be replaced
  // completely.
  EXPECT_EQ(readFile(cached), gateway.fetch("/media/1004.wav"));
}

// "Already cached" is the library's view: a link (or a folder) at the cache
// path is no cached track, so the download runs, and replaces the link
// without touching what it pointed to.
TEST_F(CommandLine, ALinkAtTheCachePathIsNoCachedTrack) {
  // A separate folder, so the link's target lies outside the working folder and a write through
  // the link would show up there.
  TempDir elsewhere;
  const fs::path outside = elsewhere.path() / "outside.wav";
  velvo_test::writeFile(outside, "not a track");
  // No command has run yet, so the cache folder has to be made here before a link can be put into
  // it.
  fs::create_directories(music());
  std::error_code linked;
  // The overload with an error_code does not throw, so a system that refuses symbolic links leads
  // to a skipped test and not to a failed one.
  fs::create_symlink(outside, music() / "1004.wav", linked);
  if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
  const CliRun result = run({"download", "1004", "--format", "wav"});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  EXPECT_EQ(velvo_test::linesOf(result.out).back().rfind("downloaded 1004 to ", 0), 0u) << result.out;
  // is_symlink looks at the entry itself and does not follow it, so this tells a regular file from
  // a link that happens to lead to the right content.
  EXPECT_FALSE(fs::is_symlink(music() / "1004.wav"));
  EXPECT_EQ(readFile(music() / "1004.wav"), gateway.fetch("/media/1004.wav"));
  // Had the download opened the path and written through the link, this file would now hold the
  // track.
  EXPECT_EQ(readFile(outside), "not a track");
}

// The command's own --timeout cancels the download it gives up on, so the
// transfer stops and leaves no temporary file behind the ended process.
TEST_F(CommandLine, TimeoutCancelsTheDownload) {
  GatewayProcess paced({"--media-rate", "1"});  // 1 KiB/s: each percent takes over a second
  // At this rate the track of about 155 KiB would need over two minutes, so the 1 s limit is
  // certain to be reached in the middle of the transfer.
  const CliRun result = runWith({"--timeout", "1", "download", "1008", "--format", "wav"},
                                velvo_test::clientEnvironment(paced));
  // Giving up on a call is an ordinary failure with code 1; 2 is kept for bad usage and 130 for an
  // interrupted download.
  EXPECT_EQ(result.exitCode, 1) << describe(result);
  EXPECT_EQ(result.err, "velvo-music: download failed: no answer within 1 s (--timeout)\n")
      << describe(result);
  // A transfer left running would still be writing 1008.wav.tempfile now.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Looking at the folder as a whole catches a finished file as well as a temporary one.
  EXPECT_TRUE(filesIn(music()).empty()) << describe(result);
}

// Ctrl-C during a download cancels it: the command says so, exits 130 and
// leaves nothing in the cache, no temporary file either.
TEST_F(CommandLine, InterruptCancelsADownload) {
  GatewayProcess paced({"--media-rate", "16"});  // about 10 s for the track
  // Started directly because run() waits for the process to end, and the signal has to be sent
  // while it is still running. The --work-dir that runWith would add is therefore given by hand.
  ChildProcess download(VELVO_MUSIC_BIN,
                        {"--work-dir", work.path().string(), "download", "1008", "--format", "wav"},
                        velvo_test::clientEnvironment(paced));
  // The first progress line shows that the transfer has begun. A signal sent earlier could reach
  // the process before it is ready to handle one, and the test would then check something else.
  ASSERT_TRUE(download.waitForOutput("downloading 1008: ", std::chrono::seconds(60)))
      << download.output() << download.errors();
  download.signal(SIGINT);
  // 130 is the shell convention for a process ended by SIGINT: 128 plus the signal number 2.
  EXPECT_EQ(download.finish(std::chrono::seconds(60)), 130) << download.output() << download.errors();
  EXPECT_EQ(download.errors(), "velvo-music: download of 1008 cancelled\n");
  EXPECT_TRUE(filesIn(music()).empty());
}

// A wrong secret, an unknown key or another service: the gateway answers
// 401 and every service command fails with its code.
TEST_F(CommandLine, RefusedSignatureFailsWithTheGatewaysCode) {
  // One wrong value per row, tried with each of the four commands that call the service, so this
  // makes 12 runs.
  struct Case {
    const char* variable;
    const char* value;
  } keys[] = {
      {"VELVO_SECRET_ACCESS_KEY", "00000000000000000000000000000000"},
      {"VELVO_ACCESS_KEY_ID", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
      {"VELVO_GATEWAY_SERVICE", "othermusic02"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"search"}, {"inspire"}, {"view", "101"}, {"download", "1001", "--format", "wav"}};
  for (const Case& key : keys) {
    // Taken fresh for each row so that only one of the three values is wrong; otherwise a later
    // row would also fail because of an earlier one.
    auto env = velvo_test::clientEnvironment(gateway);
    env[key.variable] = key.value;
    for (const auto& command : commands) {
      const CliRun result = runWith(command, env);
      EXPECT_EQ(result.exitCode, 1) << key.variable << " " << command[0] << "\n"
                                    << describe(result);
      const auto lines = velvo_test::linesOf(result.err);
      // Guards lines[0] and requires the whole failure to fit on one line of standard error.
      ASSERT_EQ(lines.size(), 1u) << describe(result);
      // The command's own name is part of the message, so the expected start is built from the
      // first word of the command.
      EXPECT_EQ(lines[0].rfind("velvo-music: " + command[0] + " failed: code 401: unauthorized", 0),
                0u)
          << lines[0];
      EXPECT_TRUE(result.out.empty()) << result.out;
    }
  }
  // fs::exists simply gives false when the folder is missing too, so this holds whether or not the
  // refused download created the cache folder.
  EXPECT_FALSE(fs::exists(music() / "1001.wav"));
}

// Both kinds of code appear here: 404 is the gateway's answer, while the negative ones come from
// the library itself: -11 for a refused format, -10 for a request that was not sent and -1 when no
// readable answer came. A format ends up in the cached file's name, so one such as "../x" has to
// be refused as it could lead out of the cache folder.
TEST_F(CommandLine, ServiceErrorsAndMissingKeysFailWithTheirCodes) {
  struct Case {
    std::vector<std::string> command;
    // Laid over the normal client environment, so a row lists just the variables it changes.
    std::map<std::string, std::string> env;
    // The start of the line on standard error; rows may leave the rest open, as the second one
    // does after its code.
    const char* line;
  } cases[] = {
      {{"view", "999"}, {}, "velvo-music: view failed: code 404: not found"},
      {{"download", "4242", "--format", "wav"}, {}, "velvo-music: download failed: code 404: "},
      {{"download", "1001", "--format", "../x"}, {},
       "velvo-music: download failed: code -11: the format may not name a file"},
      {{"search"}, {{"VELVO_SECRET_ACCESS_KEY", ""}},
       "velvo-music: search failed: code -10: the request was not sent"},
      {{"search"}, {{"VELVO_GATEWAY_URL", "http://127.0.0.1:1"}},
       "velvo-music: search failed: code -1: no readable answer from the gateway at "
       "'http://127.0.0.1:1'"},
  };
  for (const Case& c : cases) {
    auto env = velvo_test::clientEnvironment(gateway);
    for (const auto& [name, value] : c.env) env[name] = value;
    const CliRun result = runWith(c.command, env);
    EXPECT_EQ(result.exitCode, 1) << c.line << "\n" << describe(result);
    EXPECT_EQ(result.err.rfind(c.line, 0), 0u) << describe(result);
    // However long the reason is, a failure stays on a single line.
    EXPECT_EQ(velvo_test::linesOf(result.err).size(), 1u) << describe(result);
  }
}

TEST_F(CommandLine, JsonOutputIsOneDocument) {
  // Cached beforehand because the path and play rows need a stored 1003, and so does the check
  // further down that the search marks this track as cached.
  ASSERT_EQ(run({"download", "1003", "--format", "wav"}).exitCode, 0);
  struct Case {
    std::vector<std::string> command;
    const char* member;  // one member the document must have
  } cases[] = {
      {{"search", "coffee"}, "musics"},
      {{"inspire"}, "inspires"},
      {{"view", "103"}, "musics"},
      {{"download", "1006", "--format", "wav"}, "path"},
      {{"path", "1003", "--format", "wav"}, "path"},
      {{"config"}, "gateway"},
      {{"cache", "list"}, "tracks"},
      {{"play", "1003", "--format", "wav", "--seconds", "1"}, "outcome"},
      {{"view", "999"}, "error"},
      {{"path", "55", "--format", "wav"}, "error"},
  };
  // Commands that fail are among the rows on purpose of coverage: they too must print a document,
  // with "error" as its member.
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--json"};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    const CliRun result = run(arguments);
    const Json::Value document = result.json();
    // json() parses with failIfExtra and gives null when anything follows the document, so a stray
    // progress or status line on standard output fails here.
    ASSERT_TRUE(document.isObject()) << c.command[0] << "\n" << describe(result);
    EXPECT_TRUE(document.isMember(c.member)) << c.command[0] << "\n" << result.out;
  }
  const Json::Value search = run({"--json", "search", "coffee"}).json();
  EXPECT_EQ(search["total"].asInt(), 2);
  const Json::Value& track = search["musics"][0];
  EXPECT_EQ(track["id"].asInt64(), 1003);
  EXPECT_EQ(track["displayTitle"].asString(), "Coffee at Nine");
  // True because of the download at the start of this test; the search reads the state of the same
  // working folder.
  EXPECT_TRUE(track["cached"].asBool());
  EXPECT_EQ(track["genres"][0]["code"].asString(), "jazz");
  const Json::Value failure = run({"--json", "view", "999"}).json();
  // The code is a number of its own inside "error", so a script does not have to take it out of
  // the message text.
  EXPECT_EQ(failure["error"]["code"].asInt(), 404);
}

// Every failure prints its JSON document with the exit code and, in a
// field of its own, the library's result code when the failure has one:
// a script tells a service's 2 from bad usage.
TEST_F(CommandLine, JsonFailuresCarryTheExitCodeAndTheLibrarysCode) {
  constexpr int kNone = 12345;  // the failure has no code of the library
  struct Case {
    std::vector<std::string> command;
    // What the process returns; the document must repeat the same number in error.exitCode.
    int exitCode;
    // The library's result code, or kNone when the document must have no "code" member at all.
    int code;
    const char* result;  // the PlayResult named, for play
  } cases[] = {
      {{"view", "999"}, 1, 404, nullptr},
      {{"path", "55", "--format", "wav"}, 1, kNone, nullptr},
      {{"play", "55", "--format", "wav"}, 1, kNone, "NotCached"},
      {{"download", "1001", "--format", "w.v"}, 1, velvomusic::codes::kUnsafeFormat, nullptr},
      {{"frobnicate"}, 2, kNone, nullptr},
      {{"search", "--page", "abc"}, 2, kNone, nullptr},
      {{}, 2, kNone, nullptr},
  };
  // Covers failures from different places: the service (view 999), the local cache (path and play
  // 55), the library's check of the format, and the parsing of the command line, which exits with
  // 2.
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--json"};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    const std::string name = c.command.empty() ? "(none)" : c.command[0];
    const CliRun result = run(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << name << "\n" << describe(result);
    const Json::Value document = result.json();
    // operator[] on a const Json::Value gives a null value for a missing member and adds nothing,
    // so a document without "error" is caught by the isObject check below. The reference points
    // into document, which therefore has to be a named variable that lives as long.
    const Json::Value& error = document["error"];
    ASSERT_TRUE(error.isObject()) << name << "\n" << describe(result);
    EXPECT_TRUE(error["exitCode"].isInt()) << name << "\n" << result.out;
    EXPECT_EQ(error["exitCode"].asInt(), c.exitCode) << name;
    if (c.code == kNone) {
      // Absence is required, not a zero: a reader could not tell a default value from a real
      // result code.
      EXPECT_FALSE(error.isMember("code")) << name << "\n" << result.out;
    } else {
      EXPECT_TRUE(error["code"].isInt()) << name << "\n" << result.out;
      EXPECT_EQ(error["code"].asInt(), c.code) << name;
    }
    EXPECT_TRUE(error["message"].isString()) << name;
    if (c.result != nullptr) {
      EXPECT_EQ(error["result"].asString(), c.result);
    }
  }
}

TEST_F(CommandLine, ConfigShowsTheSettingsButNeverTheSecret) {
  TempDir folder;
  // Differs from the secret in the environment, so a leak from either source can be recognised in
  // the output.
  const std::string fileSecret = "0AABAD0EA6FE83A1A5827EDAC7E109E5";
  const fs::path file = folder.path() / "settings.json";
  // The base URL ends with a slash here while the rows below expect it without one: the setting is
  // shown with the trailing slash removed.
  velvo_test::writeFile(file, "{\"baseUrl\":\"http://127.0.0.1:7/\",\"serviceName\":\"filemusic01\","
                              "\"accessKeyId\":\"FILEKEYFILEKEYFILEKEYFILEKEY0001\","
                              "\"secretAccessKey\":\"" + fileSecret + "\"}");
  auto environmentOnly = velvo_test::clientEnvironment(gateway);
  // Here the file is the only source of the URL, the service and the key pair.
  // VELVO_GATEWAY_REGION keeps its value, and the region must still be reported as "default"
  // below: with --config the variables do not fill in what the file leaves out.
  auto fileOnly = environmentOnly;
  for (const char* name : {"VELVO_GATEWAY_URL", "VELVO_GATEWAY_SERVICE", "VELVO_ACCESS_KEY_ID",
                           "VELVO_SECRET_ACCESS_KEY"}) {
    fileOnly[name] = "";
  }
  auto noSecret = environmentOnly;
  noSecret["VELVO_SECRET_ACCESS_KEY"] = "";

  // Each row is one combination of sources with the values config must then show. The rows with
  // --config expect the file's values even where the environment also gives them.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> env;
    // Left empty where the fixture's gateway is meant, since its port is not known until the
    // process has started.
    const char* baseUrl;
    const char* service;
    // The word shown in place of the secret: "set" or "unset".
    const char* secret;
  } cases[] = {
      {"environment", {"config"}, environmentOnly, "", velvo_test::kTestServiceName, "set"},
      {"file", {"--config", file.string(), "config"}, fileOnly, "http://127.0.0.1:7",
       "filemusic01", "set"},
      {"file over environment", {"--config", file.string(), "config"}, environmentOnly,
       "http://127.0.0.1:7", "filemusic01", "set"},
      {"no secret", {"config"}, noSecret, "", velvo_test::kTestServiceName, "unset"},
  };
  for (const Case& c : cases) {
    // The table and the JSON document are produced for each row, so the secrets are searched for
    // in eight outputs.
    for (bool json : {false, true}) {
      std::vector<std::string> arguments = c.arguments;
      if (json) arguments.insert(arguments.begin(), "--json");
      const CliRun result = runWith(arguments, c.env);
      ASSERT_EQ(result.exitCode, 0) << c.name << "\n" << describe(result);
      // Both secrets are looked for in every run, on standard output and on standard error,
      // including runs where one of them should not have been read at all.
      for (const std::string& secret : {std::string(velvo_test::kTestSecretAccessKey), fileSecret}) {
        EXPECT_EQ(result.out.find(secret), std::string::npos) << c.name << "\n" << result.out;
        EXPECT_EQ(result.err.find(secret), std::string::npos) << c.name << "\n" << result.err;
      }
      const std::string baseUrl = *c.baseUrl ? c.baseUrl : gateway.baseUrl();
      if (json) {
        const Json::Value document = result.json();
        const Json::Value& gatewaySettings = document["gateway"];
        EXPECT_EQ(gatewaySettings["baseUrl"].asString(), baseUrl) << c.name;
        EXPECT_EQ(gatewaySettings["serviceName"].asString(), c.service) << c.name;
        EXPECT_EQ(gatewaySettings["secretAccessKey"].asString(), c.secret) << c.name;
        // The directory is reported with a closing slash, which music() does not have.
        EXPECT_EQ(document["musicDirectory"].asString(), music().string() + "/") << c.name;
        // A row that uses --config has three arguments and the others have just "config", so the
        // count tells them apart.
        const bool fromFile = c.arguments.size() > 1;
        // Values from a --config file are reported as "host", because the program hands them to
        // the library itself; "file" is used for a file named by VELVO_GATEWAY_CONFIG.
        EXPECT_EQ(document["sources"]["baseUrl"].asString(), fromFile ? "host" : "environment")
            << c.name;
        EXPECT_EQ(document["sources"]["region"].asString(), fromFile ? "default" : "environment")
            << c.name;
        EXPECT_EQ(document["settingsFileError"].asString(), "") << c.name;
      } else {
        EXPECT_NE(result.out.find(baseUrl), std::string::npos) << c.name << "\n" << result.out;
        // The space after the word keeps a longer word from matching, and the two spaces before it
        // keep "unset" from passing for "set".
        EXPECT_NE(result.out.find(std::string("secret access key  ") + c.secret + " "),
                  std::string::npos)
            << c.name << "\n" << result.out;
      }
    }
  }
}

// Where each value came from, in the table's last column.
TEST_F(CommandLine, ConfigSaysWhereEachValueCameFrom) {
  TempDir folder;
  const fs::path file = folder.path() / "settings.json";
  // Gives just the service and the region, the two values blanked in the environment below. The
  // URL and the key pair still come from variables, so one table mixes both sources; a file named
  // by VELVO_GATEWAY_CONFIG works together with the variables, unlike one given with --config.
  velvo_test::writeFile(file, "{\"serviceName\":\"filemusic01\",\"region\":\"file-region\"}");
  auto env = velvo_test::clientEnvironment(gateway);
  env["VELVO_GATEWAY_SERVICE"] = "";
  env["VELVO_GATEWAY_REGION"] = "";
  env["VELVO_GATEWAY_CONFIG"] = file.string();
  const CliRun fromBoth = runWith({"config"}, env);
  ASSERT_EQ(fromBoth.exitCode, 0) << describe(fromBoth);
  // Row labels with their trailing space, matched at the start of a row, so that a label does not
  // match a longer word.
  for (const char* line : {"gateway URL ", "service ", "region ", "secret access key "}) {
    // Without this flag a label that is missing from the table would pass unnoticed, since the
    // inner loop would have nothing to check.
    bool found = false;
    for (const std::string& row : velvo_test::linesOf(fromBoth.out)) {
      if (row.rfind(line, 0) != 0) continue;
      found = true;
      // The row's value tells which source to expect: both texts exist only in the file. Other
      // rows must name a VELVO_ variable.
      const bool fromFile = row.find("filemusic01") != std::string::npos ||
                            row.find("file-region") != std::string::npos;
      EXPECT_NE(row.find(fromFile ? "VELVO_GATEWAY_CONFIG file" : "VELVO_"), std::string::npos)
          << row;
    }
    EXPECT_TRUE(found) << line << "\n" << fromBoth.out;
  }
  // The JSON document uses one short word per source where the table writes out the variable or
  // the file.
  const Json::Value sources = runWith({"--json", "config"}, env).json()["sources"];
  EXPECT_EQ(sources["baseUrl"].asString(), "environment");
  EXPECT_EQ(sources["serviceName"].asString(), "file");
  EXPECT_EQ(sources["region"].asString(), "file");
  EXPECT_EQ(sources["secretAccessKey"].asString(), "environment");
}

// A settings file named by VELVO_GATEWAY_CONFIG that the library cannot
// use: config names it with the reason and fails; the other values still show.
TEST_F(CommandLine, ConfigReportsASettingsFileThatCannotBeUsed) {
  TempDir folder;
  const fs::path file = folder.path() / "settings.json";
  // The second member's name lacks a letter, so it is unknown. A file with an unknown member is
  // refused as a whole and not read in part, which the check for the gateway's URL below depends
  // on.
  velvo_test::writeFile(file, "{\"baseUrl\":\"http://127.0.0.1:7\",\"acessKeyId\":\"K\"}");
  auto env = velvo_test::clientEnvironment(gateway);
  env["VELVO_GATEWAY_CONFIG"] = file.string();
  const std::string line = "velvo-music: the settings file " + file.string() +
                           " cannot be used: unknown member \"acessKeyId\"\n";
  const CliRun table = runWith({"config"}, env);
  // Exit code 1, since the file was named by a variable; the same kind of fault in a --config file
  // counts as bad usage and gives 2.
  EXPECT_EQ(table.exitCode, 1) << describe(table);
  EXPECT_EQ(table.err, line);
  EXPECT_NE(table.out.find("unknown member \"acessKeyId\""), std::string::npos) << table.out;
  EXPECT_NE(table.out.find(gateway.baseUrl()), std::string::npos) << table.out;

  const CliRun json = runWith({"--json", "config"}, env);
  EXPECT_EQ(json.exitCode, 1) << describe(json);
  // The line on standard error is the same with --json, and standard output still holds a single
  // document.
  EXPECT_EQ(json.err, line);
  EXPECT_EQ(json.json()["settingsFile"].asString(), file.string());
  EXPECT_EQ(json.json()["settingsFileError"].asString(), "unknown member \"acessKeyId\"");
}

// A variable or settings file the library refuses: config names it with
// its reason (never the value) and fails, and the calls are not sent.
TEST_F(CommandLine, ConfigReportsARefusedVariableOrFile) {
  TempDir folder;
  const fs::path crlf = folder.path() / "crlf.json";
  // The doubled backslashes put JSON escapes into the file, so it parses correctly and the CR and
  // LF appear only once the text is decoded. The check therefore has to look at the decoded value.
  velvo_test::writeFile(crlf, "{\"region\":\"cn-north-1\\r\\nX-Injected: 1\"}");
  // The first row breaks a variable and the other two a settings file, and the field tells which
  // of the two error members must carry the reason. Reading /dev/zero gives bytes without end, so
  // that row needs the file's type to be checked before its content is read.
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    // All of standard error, so anything printed beyond this line fails the row.
    std::string err;
    const char* field;  // of the JSON document
    const char* reason;
  } cases[] = {
      {"CR/LF in VELVO_ACCESS_KEY_ID", {{"VELVO_ACCESS_KEY_ID", "KEY\r\nX-Injected: 1"}},
       "velvo-music: the VELVO_* variables cannot be used: VELVO_ACCESS_KEY_ID: holds a control character\n",
       "environmentError", "VELVO_ACCESS_KEY_ID: holds a control character"},
      {"CR/LF in the file's region", {{"VELVO_GATEWAY_CONFIG", crlf.string()}, {"VELVO_GATEWAY_REGION", ""}},
       "velvo-music: the settings file " + crlf.string() +
           " cannot be used: member \"region\": holds a control character\n",
       "settingsFileError", "member \"region\": holds a control character"},
      {"/dev/zero as the settings file", {{"VELVO_GATEWAY_CONFIG", "/dev/zero"}},
       "velvo-music: the settings file /dev/zero cannot be used: not a regular file\n",
       "settingsFileError", "not a regular file"},
  };
  for (const auto& c : cases) {
    auto env = velvo_test::clientEnvironment(gateway);
    for (const auto& [name, value] : c.env) env[name] = value;
    const CliRun table = runWith({"config"}, env);
    EXPECT_EQ(table.exitCode, 1) << c.name << "\n" << describe(table);
    EXPECT_EQ(table.err, c.err) << c.name;
    EXPECT_NE(table.out.find(c.reason), std::string::npos) << c.name << "\n" << table.out;
    // "Injected" is part of the refused values, so finding it would mean that a value had been
    // echoed. Standard error needs no such check because it is compared in full.
    EXPECT_EQ(table.out.find("Injected"), std::string::npos) << c.name;
    const CliRun json = runWith({"--json", "config"}, env);
    EXPECT_EQ(json.exitCode, 1) << c.name;
    EXPECT_EQ(json.json()[c.field].asString(), c.reason) << c.name;
  }
  // The same bad variable with a command that calls the service: it fails with -10, the code for a
  // request that was not sent, so the control characters do not reach a request header.
  auto refused = velvo_test::clientEnvironment(gateway);
  refused["VELVO_ACCESS_KEY_ID"] = "KEY\r\nX-Injected: 1";
  const CliRun search = runWith({"search", "rain"}, refused);
  EXPECT_EQ(search.exitCode, 1) << describe(search);
  EXPECT_EQ(search.err.rfind("velvo-music: search failed: code -10", 0), 0u) << describe(search);
}

// --ca-file names the CA file for the library as VELVO_CA_FILE does; with
// --config the file's own "caFile" is the place for it.
TEST_F(CommandLine, CaFileOptionReachesTheLibrary) {
  TempDir folder;
  const fs::path ca = folder.path() / "ca.pem";
  // A freshly made self-signed certificate in PEM form; config accepts it, so the option is tested
  // with a real certificate file.
  velvo_test::writeFile(ca, velvo_test::pemOf(velvo_test::SelfSignedCertificate().certificate()));
  const Json::Value shown = run({"--ca-file", ca.string(), "--json", "config"}).json();
  EXPECT_EQ(shown["gateway"]["caFile"].asString(), ca.string()) << shown;
  // Reported as "environment" because the option is passed on the way the variable is. For the
  // same reason the error for a missing file, checked below, names VELVO_CA_FILE and not
  // --ca-file.
  EXPECT_EQ(shown["sources"]["caFile"].asString(), "environment") << shown;
  const CliRun table = run({"--ca-file", ca.string(), "config"});
  EXPECT_EQ(table.exitCode, 0) << describe(table);
  EXPECT_NE(table.out.find(ca.string()), std::string::npos) << table.out;

  const CliRun empty = run({"--ca-file", (folder.path() / "absent.pem").string(), "config"});
  EXPECT_EQ(empty.exitCode, 1) << describe(empty);
  EXPECT_NE(empty.err.find("VELVO_CA_FILE: no such file"), std::string::npos) << describe(empty);

  // The PEM file is no settings file either, so the expected message shows that the pair of
  // options is refused before the file's content matters.
  const CliRun both = run({"--ca-file", ca.string(), "--config", ca.string(), "config"});
  EXPECT_EQ(both.exitCode, 2) << describe(both);
  EXPECT_NE(both.err.find("--ca-file and --config do not go together"), std::string::npos)
      << describe(both);
}

// The --config file alone, with no VELVO_* variable: handed to the library,
// it serves every call.
TEST_F(CommandLine, ConfigFileAloneIsEnough) {
  TempDir folder;
  const fs::path file = folder.path() / "settings.json";
  // Uses the running gateway's address and the test key pair and leaves out the region, which then
  // has to come from the default.
  velvo_test::writeFile(file, "{\"baseUrl\":\"" + gateway.baseUrl() + "\",\"serviceName\":\"" +
                                  velvo_test::kTestServiceName + "\",\"accessKeyId\":\"" +
                                  velvo_test::kTestAccessKeyId + "\",\"secretAccessKey\":\"" +
                                  velvo_test::kTestSecretAccessKey + "\"}");
  auto env = velvo_test::clientEnvironment(gateway);
  // Everything clientEnvironment sets for the connection is blanked, so a call can succeed only
  // with the values from the file.
  for (const char* name : {"VELVO_GATEWAY_URL", "VELVO_GATEWAY_SERVICE", "VELVO_GATEWAY_REGION",
                           "VELVO_ACCESS_KEY_ID", "VELVO_SECRET_ACCESS_KEY"}) {
    env[name] = "";
  }
  env["VELVO_GATEWAY_CONFIG"] = "/nonexistent/not-used.json";  // the --config file wins
  const CliRun search = runWith({"--config", file.string(), "search", "rain"}, env);
  EXPECT_EQ(search.exitCode, 0) << describe(search);
  const CliRun download = runWith({"--config", file.string(), "download", "1002", "--format", "wav"}, env);
  EXPECT_EQ(download.exitCode, 0) << describe(download);
  // The download covers more than the search before it: the file's settings have to serve the
  // media transfer as well.
  EXPECT_EQ(readFile(music() / "1002.wav"), gateway.fetch("/media/1002.wav"));
}

// A --config file the library cannot take is bad usage, named with its reason.
TEST_F(CommandLine, ConfigFileThatCannotBeUsedIsBadUsage) {
  // Present in nearly every row's text, so that the message for a broken file can be checked for
  // leaking it.
  const std::string secret = "0AABAD0EA6FE83A1A5827EDAC7E109E5";
  // Members without the surrounding braces, to be joined into each row's object. The first row
  // leaves out the closing brace and so is not JSON.
  const std::string keys = "\"accessKeyId\":\"K\",\"secretAccessKey\":\"" + secret + "\"";
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"{\"baseUrl\":\"http://127.0.0.1:7\"," + keys, "not JSON (line 1, column"},
      {"{\"baseUrl\":\"http://127.0.0.1:7\",\"region\":1," + keys + "}",
       "member \"region\" is not text"},
      {"{\"baseUrl\":\"http://127.0.0.1:7\",\"extra\":\"x\"," + keys + "}",
       "unknown member \"extra\""},
      {"{\"\\u001b[2J\":\"x\"," + keys + "}", "unknown member of 4 characters"},
      {"{\"baseUrl\":\"http://127.0.0.1:7\",\"accessKeyId\":\"K\"}", "it gives no secretAccessKey"},
      {"{\"baseUrl\":\"http://127.0.0.1:7/music\"," + keys + "}",
       "member \"baseUrl\": is not \"http://\" or \"https://\" and a host (and port) alone"},
      {"{\"baseUrl\":\"http://127.0.0.1:7\",\"region\":\"cn\\r\\nX: 1\"," + keys + "}",
       "member \"region\": holds a control character"},
      {"", "empty"},
  };
  TempDir folder;
  const fs::path file = folder.path() / "settings.json";
  for (const auto& c : cases) {
    // The same path is rewritten for each row, so the expected start of the message stays the same
    // apart from the reason.
    velvo_test::writeFile(file, c.text);
    const CliRun result = run({"--config", file.string(), "search"});
    EXPECT_EQ(result.exitCode, 2) << c.text << "\n" << describe(result);
    const std::string start = "velvo-music: the settings file " + file.string() + " cannot be used: ";
    EXPECT_EQ(result.err.rfind(start + c.reason, 0), 0u) << describe(result);
    EXPECT_EQ(result.err.find(secret), std::string::npos) << describe(result);
    EXPECT_TRUE(result.out.empty()) << describe(result);
  }
}

// A transfer slower than --download-time-limit allows fails with the
// transfer's time-out code and leaves no file.
TEST_F(CommandLine, DownloadTimeLimitEndsASlowTransfer) {
  GatewayProcess paced({"--media-rate", "8"});  // about 20 s for a track
  // Unlike --timeout, which ends the command's wait with "no answer", this limit applies to the
  // transfer itself and the failure carries the transfer's code.
  const CliRun result = runWith({"--download-time-limit", "1", "download", "1008", "--format", "wav"},
                                velvo_test::clientEnvironment(paced));
  EXPECT_EQ(result.exitCode, 1) << describe(result);
  // 28 is libcurl's number for an operation that timed out.
  EXPECT_NE(result.err.find("code 28: the transfer timed out"), std::string::npos) << describe(result);
  EXPECT_FALSE(fs::exists(music() / "1008.wav"));
  // A download is written under the final name with ".tempfile" added, so both names have to be
  // gone.
  EXPECT_FALSE(fs::exists(music() / "1008.wav.tempfile"));
}

TEST_F(CommandLine, CacheRemoveAndClearLeaveTheRightFiles) {
  for (const char* id : {"1001", "1002"}) {
    ASSERT_EQ(run({"download", id, "--format", "wav"}).exitCode, 0);
  }
  // A second format of the same track is a separate file with its own entry, which lets the
  // removal below show that only the named format goes.
  ASSERT_EQ(run({"download", "1002", "--format", "audio"}).exitCode, 0);
  // Most recently used first: 1002.wav, then 1002.audio, then 1001.wav.
  const struct {
    const char* name;
    int hoursAgo;
  } uses[] = {{"1001.wav", 3}, {"1002.audio", 2}, {"1002.wav", 1}};
  // The modification time serves as the time of last use. It is set by hand because downloads made
  // one right after the other could end up too close together to be ordered reliably.
  for (const auto& use : uses) {
    fs::last_write_time(music() / use.name, fs::file_time_type::clock::now() - std::chrono::hours(use.hoursAgo));
  }
  // Files that are not tracks of the cache, and an interrupted download.
  velvo_test::writeFile(music() / "notes.txt", "mine");
  velvo_test::writeFile(music() / "007.wav", "not the cache rule's name");
  velvo_test::writeFile(music() / "1003.wav.tempfile", "partial");

  const CliRun list = run({"cache", "list"});
  ASSERT_EQ(list.exitCode, 0) << describe(list);
  const auto lines = velvo_test::linesOf(list.out);
  // The header, three tracks and the summary. The text file, 007.wav and the unfinished download
  // add no row; 007.wav does not count because an id is written without leading zeros.
  ASSERT_EQ(lines.size(), 5u) << list.out;
  EXPECT_NE(lines[0].find("LAST USED"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("1002  wav", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("1002  audio", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("1001  wav", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find(std::to_string(fs::file_size(music() / "1001.wav"))), std::string::npos);
  // Only the three tracks are added up, so counting one of the other files would make the total
  // too large.
  const auto total = fs::file_size(music() / "1001.wav") + fs::file_size(music() / "1002.wav") +
                     fs::file_size(music() / "1002.audio");
  EXPECT_EQ(lines[4], "3 tracks, " + std::to_string(total) + " bytes, in " + music().string() + "/");
  const Json::Value listed = run({"--json", "cache", "list"}).json();
  EXPECT_EQ(listed["totalSize"].asUInt64(), total) << listed;
  EXPECT_EQ(listed["tracks"][0]["id"].asInt64(), 1002) << listed;
  // Entry 0 was used an hour ago and entry 2 three hours ago, so the newer one must have the
  // larger time stamp.
  EXPECT_GT(listed["tracks"][0]["lastUsed"].asInt64(), listed["tracks"][2]["lastUsed"].asInt64()) << listed;

  const CliRun removed = run({"cache", "remove", "1002", "--format", "wav"});
  EXPECT_EQ(removed.exitCode, 0) << describe(removed);
  // Removing one format leaves 1002.audio, and the files that are not tracks are not touched
  // either.
  EXPECT_EQ(filesIn(music()), (std::set<std::string>{"1001.wav", "1002.audio", "notes.txt",
                                                     "007.wav", "1003.wav.tempfile"}));
  const CliRun again = run({"cache", "remove", "1002", "--format", "wav"});
  EXPECT_EQ(again.exitCode, 1) << describe(again);
  // A second removal is an error and not a silent success, so a script notices that nothing was
  // there.
  EXPECT_EQ(again.err, "velvo-music: cache remove failed: track 1002 is not cached as wav\n");

  const CliRun cleared = run({"cache", "clear"});
  EXPECT_EQ(cleared.exitCode, 0) << describe(cleared);
  // The three are 1001.wav, 1002.audio and the unfinished 1003.wav.tempfile: clear also takes
  // temporary files, although list does not show them.
  EXPECT_EQ(cleared.out, "removed 3 files from " + music().string() + "/\n");
  EXPECT_EQ(filesIn(music()), (std::set<std::string>{"notes.txt", "007.wav"}));
  // With no track left the header and the summary remain.
  EXPECT_EQ(velvo_test::linesOf(run({"cache", "list"}).out).size(), 2u);
}

// play, path and cache remove take the format from the cache when the track
// is cached in exactly one, and say so when it is cached in none or several.
TEST_F(CommandLine, FormatComesFromTheCacheWhenOnlyOneIsCached) {
  // Sets up the three situations the rows use: 1001 in one format, 1002 in two, and 1009, which is
  // not cached at all.
  ASSERT_EQ(run({"download", "1001", "--format", "wav"}).exitCode, 0);
  ASSERT_EQ(run({"download", "1002", "--format", "wav"}).exitCode, 0);
  ASSERT_EQ(run({"download", "1002", "--format", "audio"}).exitCode, 0);
  const std::string none = "track 1009 is not cached in any format\n";
  const std::string several = "track 1002 is cached in 2 formats (";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    // An empty text makes the prefix check pass for any output, so the play and failure rows leave
    // standard output unchecked.
    std::string out;  // the start of standard output
    std::string err;  // the part of standard error after "velvo-music: <command> failed: "
  } const cases[] = {
      {{"path", "1001"}, 0, (music() / "1001.wav").string() + "\n", ""},
      {{"play", "1001", "--seconds", "1"}, 0, "", ""},
      {{"path", "1009"}, 1, "", none},
      {{"play", "1009"}, 1, "", none},
      {{"cache", "remove", "1009"}, 1, "", none},
      {{"path", "1002"}, 1, "", several},
      {{"play", "1002"}, 1, "", several},
      {{"cache", "remove", "1002"}, 1, "", several},
      {{"cache", "remove", "1001"}, 0, "removed " + (music() / "1001.wav").string() + "\n", ""},
  };
  // The rows run in order against one cache. The removal of 1001 has to stay last, because earlier
  // rows look the track up and play it.
  for (const Case& c : cases) {
    const CliRun result = run(c.arguments);
    const std::string name = c.arguments[0] + " " + c.arguments[1];
    EXPECT_EQ(result.exitCode, c.exitCode) << name << "\n" << describe(result);
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << name << "\n" << describe(result);
    if (!c.err.empty()) {
      EXPECT_NE(result.err.find(" failed: " + c.err), std::string::npos) << name << "\n" << result.err;
      // The hint to add --format must appear exactly when several formats are cached; with none
      // cached a format would not help.
      EXPECT_EQ(result.err.find("give one with --format") != std::string::npos, c.err == several) << name;
    }
  }
  // The ambiguous removal of 1002 must not have deleted either file, and 1001.wav is gone through
  // the last row.
  EXPECT_EQ(filesIn(music()), (std::set<std::string>{"1002.wav", "1002.audio"}));
}

// With --cache-limit a download makes room by removing the least recently
// used tracks, never the one it fetched.
TEST_F(CommandLine, CacheLimitEvictsTheLeastRecentlyUsed) {
  for (const char* id : {"1001", "1002", "1003"}) {
    ASSERT_EQ(run({"download", id, "--format", "wav"}).exitCode, 0);
  }
  // Makes 1001 two hours old and 1002 three, while 1003 keeps the time of its download. The oldest
  // is therefore 1002, which is neither the lowest nor the highest id, so removing by id would
  // give a different result.
  fs::last_write_time(music() / "1001.wav", fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::last_write_time(music() / "1002.wav", fs::file_time_type::clock::now() - std::chrono::hours(3));
  const auto newest = gateway.fetch("/media/1004.wav").size();
  ASSERT_GT(newest, 0u);
  // Exactly the size of 1001, 1003 and the new 1004 together. Removing 1002 is just enough, and a
  // cache that stopped one file later or counted one byte too many would remove another track.
  const auto limit = fs::file_size(music() / "1003.wav") + fs::file_size(music() / "1001.wav") + newest;
  // Taken now because the run below deletes the file, and its size is part of the expected
  // message.
  const auto size1002 = fs::file_size(music() / "1002.wav");
  const CliRun result = run({"--cache-limit", std::to_string(limit), "download", "1004", "--format", "wav"});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  EXPECT_EQ(filesIn(music()), (std::set<std::string>{"1001.wav", "1003.wav", "1004.wav"}));
  // The download names the tracks it made room by removing.
  const auto lines = velvo_test::linesOf(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out;
  // The notes about removed tracks come after the "downloaded" line, so with one track removed
  // that line is the last but one.
  EXPECT_EQ(lines[lines.size() - 2].rfind("downloaded 1004 to ", 0), 0u) << result.out;
  EXPECT_EQ(lines.back(), "removed 1002.wav (" + std::to_string(size1002) +
                              " bytes) to keep the cache within --cache-limit");
  // A limit this small leaves no room for the other tracks. The new track is kept even so: the
  // limit is applied to the rest of the cache, not to the file just fetched.
  const CliRun tight =
      run({"--json", "--cache-limit", "1K", "download", "1005", "--format", "wav"});
  ASSERT_EQ(tight.exitCode, 0) << describe(tight);
  EXPECT_EQ(filesIn(music()), (std::set<std::string>{"1005.wav"}));
  // A set, because this part checks which tracks are named and not the order of their removal.
  std::set<std::string> evicted;
  // Kept in a variable because the loop below walks a part of it; a temporary document would be
  // gone before the first pass.
  const Json::Value document = tight.json();
  for (const Json::Value& track : document["evicted"]) {
    evicted.insert(std::to_string(track["id"].asInt64()) + "." + track["format"].asString());
  }
  EXPECT_EQ(evicted, (std::set<std::string>{"1001.wav", "1003.wav", "1004.wav"})) << tight.out;
  // Nothing to make room for: none named.
  const CliRun roomy = run({"download", "1006", "--format", "wav"});
  ASSERT_EQ(roomy.exitCode, 0) << describe(roomy);
  // Without --cache-limit nothing is removed, so the "downloaded" line stays the last one.
  EXPECT_EQ(velvo_test::linesOf(roomy.out).back().rfind("downloaded 1006 to ", 0), 0u) << roomy.out;
}

TEST_F(CommandLine, PlayShowsPositionEachSecondAndStopsAtTheLimit) {
  ASSERT_EQ(run({"download", "1008", "--format", "wav"}).exitCode, 0);
  // The limit of 2 s lies below the track's 3.6 s, so the run has to end with "stopped" and not
  // with "played to the end".
  const CliRun result = run({"play", "1008", "--format", "wav", "--seconds", "2"});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  const auto lines = velvo_test::linesOf(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[0].rfind("playing 1008: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" of 3.6 s"), std::string::npos) << lines[0];
  EXPECT_EQ(lines.back().rfind("stopped 1008 at ", 0), 0u) << lines.back();

  const CliRun notCached = run({"play", "1009", "--format", "wav"});
  EXPECT_EQ(notCached.exitCode, 1);
  // The message names the play result as well as the track; the JSON form has the same word in
  // error.result.
  EXPECT_EQ(notCached.err.rfind("velvo-music: play failed: NotCached: track 1009 is not cached", 0),
            0u)
      << notCached.err;
}

// What a mixer would get: the PCM pulled 10 ms at a time, as a WAV file of
// the whole track, whether the track also sounds here or not.
TEST_F(CommandLine, PlayWritesThePulledPcmAsAWavFile) {
  ASSERT_EQ(run({"download", "1004", "--format", "wav"}).exitCode, 0);
  // "publish" hands the PCM out without sounding it and "both" does the two at once; the file must
  // be complete either way.
  for (const char* output : {"publish", "both"}) {
    SCOPED_TRACE(output);
    const fs::path pcm = work.path() / (std::string(output) + ".wav");
    const CliRun result = run({"--json", "play", "1004", "--format", "wav", "--output", output, "--pcm-file",
                               pcm.string()});
    // There is no --seconds here, so the command plays the whole track, which the comparison with
    // lengthMs below needs.
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const Json::Value document = result.json();
    EXPECT_EQ(document["outcome"].asString(), "played to the end");
    const std::string bytes = readFile(pcm);
    // The header of a plain PCM file takes 44 bytes: 12 for the RIFF part, 24 for the format chunk
    // and 8 for the start of the data chunk. The fixed offsets below are valid only from this size
    // on.
    ASSERT_GE(bytes.size(), 44u);
    // Puts four little-endian bytes together: 80 BB 00 00 gives 0xBB80, which is 48000. The step
    // through unsigned char is needed where char is signed, since 0x80 would otherwise widen to
    // 0xFFFFFF80 and spoil the upper bytes.
    auto le32 = [&bytes](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
             static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // Offset 24 holds the sample rate, offset 22 the number of channels and offset 40 the size of
    // the data in bytes.
    EXPECT_EQ(le32(24), 48000u);
    EXPECT_EQ(bytes[22], 2) << "stereo";
    // A frame is two channels of 2 bytes each, so the data size divided by 4 gives frames.
    const std::uint32_t frames = le32(40) / 4;
    EXPECT_EQ(bytes.size(), 44u + le32(40)) << "the header counts every sample written";
    EXPECT_EQ(frames, document["pcmFrames"].asUInt());
    // 48000 frames a second are 48 for each millisecond. The tolerance of 480 frames is 10 ms, the
    // length of one pull.
    EXPECT_NEAR(double(frames), document["lengthMs"].asDouble() * 48, 480) << "the whole track";
  }
  const CliRun local = run({"play", "1004", "--format", "wav", "--pcm-file", (work.path() / "x.wav").string()});
  EXPECT_NE(local.exitCode, 0) << "a local track gives no PCM";
}

// Keys read from standard input while the track plays, each a table row:
// what was typed and what the last status line and the end line show.
TEST_F(CommandLine, PlayTakesItsOptionsAndKeys) {
  ASSERT_EQ(run({"download", "1008", "--format", "wav"}).exitCode, 0);
  struct Case {
    // Names the row in the trace that is printed with a failure.
    const char* name;
    std::vector<std::string> options;
    // The bytes typed, given to the player as a file on standard input. ESC [ D is what a terminal
    // sends for the left arrow, and each space switches between paused and playing.
    const char* keys;
    const char* status;  // in the last status line
    const char* end;     // the last line starts so
  };
  // In the first row a volume of 20 falls to 0 after two minus keys and stays there for the third,
  // the run of plus keys takes it to 100 where it is held, and one minus gives 90. Without the
  // stops at both ends the result would differ. In the third row the two spaces cancel out, so the
  // status must not say "paused".
  const Case kCases[] = {
      {"volume keys stop at 0 and 100", {"--volume", "20"}, "--- ++++++++++++ - q", "volume 90%",
       "stopped 1008 at "},
      {"left arrow from the start goes back to 0", {"--from", "1"}, "\x1b[D q", "volume 100%",
       "stopped 1008 at 0."},
      {"space twice pauses and resumes", {"--loop"}, "  q", "volume 100%, looping", "stopped 1008 at "},
      {"space pauses", {}, " q", "volume 100%, paused", "stopped 1008 at "},
      {"q alone stops at the place given", {"--from", "2.5"}, "q", "volume 100%", "stopped 1008 at 2."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input = (work.path() / "keys").string();
    {
      // The inner block closes the stream before the player starts; otherwise the keys could still
      // be in the buffer and the player would find an empty file.
      std::ofstream keys(input, std::ios::binary | std::ios::trunc);
      keys << c.keys;
    }
    // Calls runCli directly because run() has no parameter for standard input, so --work-dir is
    // added here. --seconds 5 bounds the run if q is not acted on, which matters most with --loop.
    std::vector<std::string> arguments = {"--work-dir", work.path().string(), "play", "1008",
                                          "--format", "wav", "--seconds", "5"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CliRun result = velvo_test::runCli(arguments, velvo_test::clientEnvironment(gateway), input);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const auto lines = velvo_test::linesOf(result.out);
    ASSERT_GE(lines.size(), 2u) << result.out;
    // The end line is last, so the status the keys led to is on the line before it.
    EXPECT_NE(lines[lines.size() - 2].find(c.status), std::string::npos) << result.out;
    EXPECT_EQ(lines.back().rfind(c.end, 0), 0u) << result.out;
  }
  const CliRun loud = run({"play", "1008", "--format", "wav", "--volume", "101"});
  EXPECT_NE(loud.exitCode, 0) << "a volume past 100 is refused";
}

TEST_F(CommandLine, PlayStopsCleanlyOnInterrupt) {
  ASSERT_EQ(run({"download", "1001", "--format", "wav"}).exitCode, 0);
  auto env = velvo_test::clientEnvironment(gateway);
  // As with the interrupted download, the process is started directly so that a signal can be sent
  // while it runs.
  ChildProcess player(VELVO_MUSIC_BIN,
                      {"--work-dir", work.path().string(), "play", "1001", "--format", "wav"}, env);
  ASSERT_TRUE(player.waitForOutput("playing 1001: ", std::chrono::seconds(60))) << player.output();
  player.signal(SIGINT);
  // Interrupting playback is a normal way to end it and gives 0, in contrast to the 130 of a
  // download that was cut off.
  EXPECT_EQ(player.finish(), 0) << player.output() << player.errors();
  EXPECT_NE(player.output().find("interrupted 1001 at "), std::string::npos) << player.output();
}

TEST_F(CommandLine, PlayRunsToTheEndOfTheTrack) {
  ASSERT_EQ(run({"download", "1010", "--format", "wav"}).exitCode, 0);
  // No --seconds and no keys, since standard input is /dev/null: the command has to notice the end
  // of the track by itself, and an empty input must not count as a request to stop.
  const CliRun result = run({"play", "1010", "--format", "wav"});
  ASSERT_EQ(result.exitCode, 0) << describe(result);
  EXPECT_NE(result.out.find("played to the end 1010 at 2.4 s of 2.4 s"), std::string::npos)
      << result.out;
}

TEST_F(CommandLine, BadUsageExitsWithTwo) {
  // run() adds --work-dir to each row, so the empty one is a call with an option but no command.
  // "download 1001" is refused for want of a format: a download has no cached file to take it
  // from, unlike play and path.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"unknown"},
      {"search", "--no-such-option"},
      {"download", "1001"},
      {"download", "--format", "wav"},
      {"view", "abc"},
      {"play", "1001", "--format", "wav", "--seconds", "-1"},
      {"--timeout", "0", "search"},
      {"--cache-limit", "-1", "search"},
      {"--cache-limit", "lots", "search"},
      {"--config", "/nonexistent/settings.json", "config"},
      {"--config", "/nonexistent/settings.json", "search"},
      {"--download-time-limit", "-1", "search"},
      {"--download-time-limit", "soon", "search"},
      {"cache"},
  };
  for (const auto& arguments : cases) {
    const CliRun result = run(arguments);
    EXPECT_EQ(result.exitCode, 2) << (arguments.empty() ? "(none)" : arguments[0]) << "\n"
                                  << describe(result);
    // Exit code 2 has to come with a reason, also in the rows where only a value was wrong.
    EXPECT_FALSE(result.err.empty());
  }
  // Asking for help is not an error, so it must not share the code of a refused call.
  EXPECT_EQ(run({"--help"}).exitCode, 0);
}

// The help names this system's default cache folder (Windows' is checked
// by scripts/windows-hosts.sh, on velvo-music.exe).
TEST_F(CommandLine, HelpGivesThisSystemsCacheDefault) {
  const CliRun help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("(default: $XDG_CACHE_HOME/velvo-music or ~/.cache/velvo-music)"), std::string::npos)
      << help.out;
  // The Windows folder variable must not show up in this build's help.
  EXPECT_EQ(help.out.find("LOCALAPPDATA"), std::string::npos) << help.out;
}

// Refusals say what is accepted, in words, and name what was not known.
TEST_F(CommandLine, BadUsageSaysWhatIsAccepted) {
  // In the row with "frobnicate search" the first word after the options is taken as the command,
  // so a valid name later on does not rescue the call.
  struct Case {
    std::vector<std::string> arguments;
    const char* message;  // the first line of standard error
  } cases[] = {
      {{"search", "--page", "abc"},
       "velvo-music: --page: 'abc' is not a whole number from 1 to 999999999"},
      {{"search", "--page", "0"},
       "velvo-music: --page: '0' is not a whole number from 1 to 999999999"},
      {{"view", "101", "--perpage", "many"},
       "velvo-music: --perpage: 'many' is not a whole number from 1 to 999999999"},
      {{"inspire", "--page", "1.5"},
       "velvo-music: --page: '1.5' is not a whole number from 1 to 999999999"},
      {{"--timeout", "abc", "search"},
       "velvo-music: --timeout: 'abc' is not a number above 0 (seconds, such as 30 or 2.5)"},
      {{"--timeout", "-2", "search"},
       "velvo-music: --timeout: '-2' is not a number above 0 (seconds, such as 30 or 2.5)"},
      {{"play", "1001", "--format", "wav", "--seconds", "-1"},
       "velvo-music: --seconds: '-1' is not a whole number from 0 to 999999999"},
      {{"--download-time-limit", "-1", "search"},
       "velvo-music: --download-time-limit: '-1' is not a whole number from 0 to 999999999"},
      {{"--cache-limit", "-1", "search"},
       "velvo-music: --cache-limit: '-1' is not a size from 0 (bytes, or with a unit such as 500M "
       "or 2G)"},
      {{"frobnicate"},
       "velvo-music: unknown command 'frobnicate'; the commands are: search, inspire, view, "
       "download, play, path, config, cache"},
      {{"--timeout", "5", "frobnicate", "search"},
       "velvo-music: unknown command 'frobnicate'; the commands are: search, inspire, view, "
       "download, play, path, config, cache"},
      {{"cache", "purge"},
       "velvo-music: unknown command 'cache purge'; the commands are: list, remove, clear"},
  };
  for (const Case& c : cases) {
    const CliRun result = run(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << describe(result);
    // Takes the text up to the first line end. If there is none, find gives npos and substr
    // returns the whole text, so a one-line message works as well.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message) << describe(result);
    // Keeps the refusal short: printing the full help along with it would pass this size.
    EXPECT_LT(result.err.size(), 300u) << result.err;
  }
  // Where a command must follow and none is given, the commands there are
  // listed, one a line with what it does.
  const struct {
    std::vector<std::string> arguments;
    const char* first;
    // In the order in which they must be listed, since the loop below compares line by line.
    std::vector<std::string> commands;
  } missing[] = {
      {{}, "velvo-music: a command is needed; the commands are:",
       {"search", "inspire", "view", "download", "play", "path", "config", "cache"}},
      {{"--timeout", "5"}, "velvo-music: a command is needed; the commands are:",
       {"search", "inspire", "view", "download", "play", "path", "config", "cache"}},
      {{"cache"}, "velvo-music: 'cache' needs a command; they are:", {"list", "remove", "clear"}},
  };
  for (const auto& m : missing) {
    const CliRun result = run(m.arguments);
    EXPECT_EQ(result.exitCode, 2) << describe(result);
    const auto lines = velvo_test::linesOf(result.err);
    // One line for each command, plus the opening line and the closing pointer to --help.
    ASSERT_EQ(lines.size(), m.commands.size() + 2) << describe(result);
    EXPECT_EQ(lines[0], m.first);
    for (std::size_t i = 0; i < m.commands.size(); ++i) {
      // The two leading spaces and the one after the name pin the whole word, so a longer name
      // with the same beginning does not pass.
      EXPECT_EQ(lines[i + 1].rfind("  " + m.commands[i] + " ", 0), 0u) << lines[i + 1];
      // A line made of the indent, the name and a little padding is not enough: for "search", 6
      // letters, it must be longer than 12 characters, which leaves room for a description.
      EXPECT_GT(lines[i + 1].size(), m.commands[i].size() + 6) << "no description: " << lines[i + 1];
    }
    EXPECT_EQ(lines.back(), "Run with --help for more information.");
  }
  const CliRun version = run({"--version"});
  EXPECT_EQ(version.exitCode, 0) << describe(version);
  EXPECT_EQ(version.out.rfind("velvo-music ", 0), 0u) << version.out;
}

// The environment of a velvo-gateway started by a test: the test key pair,
// the default region, no settings file.
std::map<std::string, std::string> gatewayEnvironment() {
  return {{"VELVO_ACCESS_KEY_ID", velvo_test::kTestAccessKeyId},
          {"VELVO_SECRET_ACCESS_KEY", velvo_test::kTestSecretAccessKey},
          {"VELVO_GATEWAY_SERVICE", velvo_test::kTestServiceName},
          {"VELVO_GATEWAY_REGION", ""},
          {"VELVO_GATEWAY_CONFIG", ""}};
}

// The gateway's bad usage exits 2, like velvo-music's; a port it cannot
// take says why.
TEST(GatewayCommand, BadPortIsUsageAndABusyPortSaysWhy) {
  const std::map<std::string, std::string> env = gatewayEnvironment();
  // Above the highest port 65535, below zero, and not a number: all of them are refused while the
  // arguments are read.
  for (const char* port : {"70000", "-3", "abc"}) {
    ChildProcess refused(VELVO_GATEWAY_BIN, {"--port", port}, env);
    EXPECT_EQ(refused.finish(std::chrono::seconds(60)), 2) << port << "\n" << refused.errors();
  }
  int taken = 0;
  // Binds a loopback port, stores its number in taken and keeps it occupied until the close at the
  // end of the test. Closing it earlier would free the port and let the second gateway start.
  const velvo_test::SocketHandle holder = velvo_test::bindLoopback(1, taken);
  ChildProcess second(VELVO_GATEWAY_BIN, {"--port", std::to_string(taken)}, env);
  // The port number itself is valid, so this is a failure at run time with code 1 and not bad
  // usage.
  EXPECT_EQ(second.finish(std::chrono::seconds(60)), 1);
  EXPECT_NE(second.errors().find("cannot listen on 127.0.0.1:" + std::to_string(taken) +
                                 ": Address already in use"),
            std::string::npos)
      << second.errors();
  ::close(holder);
}

// --port-file: a script waits for the file instead of reading the output.
// It holds the port of the first output line once the port is bound, and
// the gateway removes it when it stops; one it cannot write stops it.
TEST(GatewayCommand, WritesItsPortToAFileAndRemovesItWhenStopped) {
  const std::map<std::string, std::string> env = gatewayEnvironment();
  TempDir folder;
  const fs::path portFile = folder.path() / "gateway.port";
  // Left over from an earlier run, so to speak: the gateway must replace the content and not
  // append to it or refuse to start.
  velvo_test::writeFile(portFile, "stale");
  ChildProcess gateway(VELVO_GATEWAY_BIN, {"--port", "0", "--port-file", portFile.string()}, env);
  ASSERT_TRUE(gateway.waitForOutput("\n", std::chrono::seconds(60))) << gateway.errors();
  const std::string port = gateway.output().substr(0, gateway.output().find('\n'));
  // Read as soon as the first output line has arrived, so the file has to be complete by the time
  // the port is printed.
  EXPECT_EQ(readFile(portFile), port + "\n");
  // No helper file may stay beside the port file once it has been written.
  EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"gateway.port"});
  // A real request on the port that was read shows that the number belongs to the gateway's
  // listening socket.
  httplib::Client client("http://127.0.0.1:" + port);
  velvo_test::timeLikeALoadedMachine(client);
  const auto served = client.Get("/media/1001.wav");
  EXPECT_TRUE(served && served->status == 200);
  gateway.signal(SIGTERM);
  EXPECT_EQ(gateway.finish(std::chrono::seconds(60)), 0) << gateway.errors();
  EXPECT_TRUE(filesIn(folder.path()).empty());

  // The parent folder does not exist, so the file cannot be created, and the gateway must not
  // create the folder either.
  const fs::path nowhere = folder.path() / "missing" / "gateway.port";
  ChildProcess refused(VELVO_GATEWAY_BIN, {"--port", "0", "--port-file", nowhere.string()}, env);
  EXPECT_EQ(refused.finish(std::chrono::seconds(60)), 1);
  // No port is printed in this case: a caller reading the output must not take the gateway for
  // started.
  EXPECT_TRUE(refused.output().empty()) << refused.output();
  EXPECT_EQ(refused.errors().rfind("velvo-gateway: cannot write the port to " + nowhere.string() +
                                       ": No such file or directory",
                                   0),
            0u)
      << refused.errors();

  ChildProcess version(VELVO_GATEWAY_BIN, {"--version"}, env);
  EXPECT_EQ(version.finish(std::chrono::seconds(60)), 0);
  EXPECT_EQ(version.output().rfind("velvo-gateway ", 0), 0u) << version.output();
}

// Over HTTPS with a pair it makes: it names the CA file, which a client
// trusts to fetch a track; its key is its owner's alone. A certificate
// without its key, a key without its certificate, or both with a made pair
// are usage errors.
TEST(GatewayCommand, ServesHttpsWithAPairItMakesAndNamesItsCaFile) {
  const std::map<std::string, std::string> env = gatewayEnvironment();
  velvo_test::TempDir dir;
  // Not created here: the gateway has to make the folder along with the files in it.
  const std::string folder = velvo_test::utf8(dir.path() / "tls");
  {
    ChildProcess gateway(VELVO_GATEWAY_BIN, {"--port", "0", "--tls-self-signed", folder}, env);
    // Waiting for the second text as well makes sure that the whole line has arrived, since output
    // can come in pieces and the path is compared in full below.
    ASSERT_TRUE(gateway.waitForOutput("CA file", std::chrono::seconds(60))) << gateway.errors();
    ASSERT_TRUE(gateway.waitForOutput(".pem\n", std::chrono::seconds(60))) << gateway.output();
    const std::string out = gateway.output();
    const int port = std::stoi(out.substr(0, out.find('\n')));
    EXPECT_NE(out.find("at https://127.0.0.1:" + std::to_string(port)), std::string::npos) << out;
    const std::string caFile = folder + "/ca.pem";
    EXPECT_NE(out.find("velvo-gateway: CA file " + caFile + "\n"), std::string::npos) << out;
    // Masking with perms::all drops bits such as set-user-id, and what remains must be exactly
    // 0600. An extra group or world bit would let others read the key.
    EXPECT_EQ(std::filesystem::status(folder + "/server.key").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    httplib::SSLClient trusting("127.0.0.1", port);
    velvo_test::timeLikeALoadedMachine(trusting);
    // Without the gateway's CA file the check switched on in the next line would reject the
    // certificate, as the second client shows.
    trusting.set_ca_cert_path(caFile.c_str());
    trusting.enable_server_certificate_verification(true);
    const auto track = trusting.Get("/media/1001.wav");
    ASSERT_TRUE(track) << httplib::to_string(track.error());
    EXPECT_EQ(track->status, 200);
    // The first four bytes of a WAV file, so the body is the track and not an error page.
    EXPECT_EQ(track->body.compare(0, 4, "RIFF"), 0);

    // The counterpart: it differs only in not being given the CA file, so its failure shows that
    // the first client's success came from that file and not from a check that accepts everything.
    httplib::SSLClient untrusting("127.0.0.1", port);
    velvo_test::timeLikeALoadedMachine(untrusting);
    untrusting.enable_server_certificate_verification(true);  // the system's roots
    EXPECT_FALSE(untrusting.Get("/media/1001.wav"));
    gateway.signal(SIGTERM);
    EXPECT_EQ(gateway.finish(std::chrono::seconds(60)), 0);
  }
  // Paths in the folder the gateway filled above; that process has ended, but its folder stays
  // until dir is destroyed.
  const std::string certificate = folder + "/server.pem";
  const std::string key = folder + "/server.key";
  const std::vector<std::vector<std::string>> refused = {
      {"--tls-cert", certificate},
      {"--tls-key", key},
      {"--tls-cert", certificate, "--tls-key", key, "--tls-self-signed", folder}};
  // Each combination has to be refused as usage with code 2, before a gateway starts to serve.
  for (const auto& arguments : refused) {
    std::vector<std::string> all = {"--port", "0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ChildProcess gateway(VELVO_GATEWAY_BIN, all, env);
    EXPECT_EQ(gateway.finish(std::chrono::seconds(60)), 2) << arguments.front() << "\n" << gateway.errors();
  }
}

// A gateway that accepts the call and never answers: the command ends after
// its own timeout, well before the transport's limit of 10 s would give the
// code of a failed transfer.
TEST_F(CommandLine, ACallThatNeverAnswersEndsAfterTheTimeout) {
  velvo_test::LocalHttpServer silent;
  // The pattern matches any path, so the call is caught whatever route the command posts to. The
  // pause is far longer than both the command's 1 s and the transport's 10 s, so the answer cannot
  // arrive in time.
  silent.server().Post(".*", [&silent](const httplib::Request&, httplib::Response& response) {
    silent.pause(std::chrono::seconds(60));
    response.set_content("{}", "application/json");
  });
  silent.start();
  auto env = velvo_test::clientEnvironment(gateway);
  env["VELVO_GATEWAY_URL"] = silent.url("");
  // The first two words are the --timeout option and its value, which is why the command's name is
  // at index 2 in the expected message.
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"--timeout", "1", "search"}, {"--timeout", "1", "download", "1001", "--format", "wav"}}) {
    const CliRun result = runWith(command, env);
    EXPECT_EQ(result.exitCode, 1) << describe(result);
    // The exact text tells the command's own limit from a transport failure, which would show a
    // code instead.
    EXPECT_EQ(result.err, "velvo-music: " + command[2] +
                              " failed: no answer within 1 s (--timeout)\n")
        << describe(result);
  }
}

}  // namespace

namespace {

// --verbose prints each call's report on standard error; a failure's line
// names the gateway's request id, with or without it.
TEST_F(CommandLine, VerboseShowsEachReportAndAFailureNamesItsRequestId) {
  // A verbose download prints two reports, first the transfer of the file and then the library
  // call around it. Without --verbose a failing call prints only its failure line, still with the
  // request id.
  struct Case {
    std::vector<std::string> command;
    int exitCode;
    std::vector<std::string> lineStarts;  // each begins one line of standard error, in order
    bool requestId;                       // the last line names the request id
  } cases[] = {
      {{"--verbose", "search", "coffee"}, 0, {"velvo-music: call searchMusic: code 200, http 200, curl 0"}, false},
      {{"--verbose", "view", "999"},
       1,
       {"velvo-music: call viewInspire: code 404, http 404, curl 0, request id ",
        "velvo-music: view failed: code 404: not found"},
       true},
      {{"view", "999"}, 1, {"velvo-music: view failed: code 404: not found"}, true},
      {{"--verbose", "download", "1001", "--format", "wav"},
       0,
       {"velvo-music: call download: code 0, http 200, curl 0", "velvo-music: call downloadMusic: code 200"},
       false},
  };
  for (const Case& c : cases) {
    const CliRun result = run(c.command);
    EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
    std::vector<std::string> lines;
    // Keeps just the program's own lines, so other text that a library writes to standard error
    // does not upset the count.
    for (const std::string& line : velvo_test::linesOf(result.err)) {
      if (line.rfind("velvo-music: ", 0) == 0) lines.push_back(line);
    }
    // An exact count, so a report printed without --verbose or printed twice fails, and the
    // indexes below stay in range.
    ASSERT_EQ(lines.size(), c.lineStarts.size()) << describe(result);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(c.lineStarts[i], 0), 0u) << lines[i];
    }
    // The opening bracket matters: a failure line writes "(request id " while a report has ",
    // request id ", so only the former satisfies this check.
    EXPECT_EQ(lines.back().find("(request id ") != std::string::npos, c.requestId) << lines.back();
    // In the verbose rows the first line is a report and must also give the number of attempts and
    // the total time; the time itself varies and is not compared.
    if (c.command.front() == "--verbose") {
      EXPECT_NE(lines.front().find(", attempts 1"), std::string::npos) << lines.front();
      EXPECT_NE(lines.front().find(", total "), std::string::npos) << lines.front();
    }
  }
}

}  // namespace
