// velvo-music: a command-line host of the music service library. It uses
// only what a host has: the exported VelvoMusicWrapper, its public headers
// and the host utility library.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "ExitCode.h"
#include "HostEnvironment.h"
#include "NumberChecks.h"
#include "Session.h"
#include "UsageErrors.h"

namespace {

using namespace velvo_cli;

const char kDescription[] =
    "velvo-music: search the music catalogue, download tracks into the local cache\n"
    "and play them, through the music service library.\n"
    "Gateway settings come from the JSON settings file given with --config; without it\n"
    "from VELVO_GATEWAY_URL, VELVO_GATEWAY_REGION, VELVO_GATEWAY_SERVICE,\n"
    "VELVO_ACCESS_KEY_ID, VELVO_SECRET_ACCESS_KEY and VELVO_CA_FILE, over the JSON\n"
    "settings file named by VELVO_GATEWAY_CONFIG. `config` shows them, where each came\n"
    "from, and why a variable or file is refused.\n"
    "Exit codes: 0 done, 1 a call failed or did not answer in time, 2 bad usage,\n"
    "130 a download cancelled with Ctrl-C.";

// Binds both options to the caller's variables by reference: parsing writes into them, so they
// must outlive app.parse. capture_default_str copies their values into the help at this moment, so
// they need their defaults before the call, as inspirePage = 1 and inspirePerpage = 20 have.
void addPaging(CLI::App* command, int& page, int& perpage) {
  command->add_option("--page", page, "Page to show, from 1")
      ->check(wholeNumberFromOne())
      ->capture_default_str();
  command->add_option("--perpage", perpage, "Entries per page, from 1")
      ->check(wholeNumberFromOne())
      ->capture_default_str();
}

// The track of a command on the cache: its id and, when it is cached in
// more than one, its format.
void addCachedTrack(CLI::App* command, std::int64_t& id, std::string& format) {
  command->add_option("id", id, "Track id")->required();
  command->add_option("--format", format, "File format (default: the one it is cached in)");
}

}  // namespace

int main(int argc, char** argv) {
  // Every text velvo-music handles is UTF-8, its arguments included.
  std::vector<std::string> arguments = commandLineArguments(argc, argv);
  // CLI11 and the usage checks want a C-style argv, so one is built over the UTF-8 copies. The
  // pointers lead into the strings of arguments, which therefore must not change, grow or go away
  // while argv is in use.
  std::vector<char*> argumentPointers;
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  argumentPointers.push_back(nullptr);
  // Counted from arguments, not from argumentPointers, which is one longer for the closing null:
  // three arguments give argc 3 and four pointers.
  argc = static_cast<int>(arguments.size());
  argv = argumentPointers.data();
  printInUtf8();

  CLI::App app{kDescription, "velvo-music"};
  app.require_subcommand(1);
  // Lets a command hand options it does not know to the app, so "search jazz --json" works like
  // "--json search jazz". A subcommand copies this setting when it is created, so the call has to
  // stay ahead of every add_subcommand.
  app.fallthrough();
  // VELVO_VERSION must be a string literal: the compiler joins it to the text before it.
  app.set_version_flag("--version", "velvo-music " VELVO_VERSION);

  GlobalOptions global;
  // Set before parsing, so that --work-dir simply overwrites it. An empty default is refused only
  // after parsing, which lets --help and --version work where no cache folder can be found.
  global.workDirectory = defaultWorkDirectory();
  app.add_option("--work-dir", global.workDirectory,
                 std::string("Folder of the music cache (default: ") + defaultWorkDirectoryRule() + ")");
  app.add_option("--config", global.configFile,
                 "Gateway settings file (JSON: baseUrl, region, serviceName, accessKeyId, "
                 "secretAccessKey, caFile), handed to the library in place of the VELVO_* variables");
  app.add_option("--ca-file", global.caFile,
                 "PEM bundle of the CAs the gateway's TLS certificate is checked against, in place "
                 "of the system's (sets VELVO_CA_FILE; with --config, put caFile in the file)");
  app.add_flag("--json", global.json, "Print one JSON document on standard output");
  app.add_flag("--verbose", global.verbose,
               "Print each call's report on standard error: codes, request id, times, attempts");
  app.add_option("--timeout", global.timeoutSeconds,
                 "Seconds to wait for an answer (downloading: for the next progress)")
      ->check(numberAboveZero())
      ->capture_default_str();
  app.add_option("--download-time-limit", global.downloadTimeLimit,
                 "Seconds a download may take in all (0: the library's default, 100)")
      ->check(wholeNumberFromZero())
      ->capture_default_str();
  std::int64_t cacheLimit = 0;
  // AsSizeValue(false) counts every unit in steps of 1024: 500M becomes 500 * 1024 * 1024 =
  // 524288000 bytes, and 2G becomes 2147483648, more than a 32-bit int holds. CLI11 puts a
  // transform ahead of the checks, so sizeFromZero is given the plain number of bytes.
  app.add_option("--cache-limit", cacheLimit,
                 "Largest size of the cache, in bytes or with a unit (500M, 2G); after each download "
                 "the least recently used tracks go until it fits (default 0: no limit)")
      ->transform(CLI::AsSizeValue(false))
      ->check(sizeFromZero());

  MusicSearchParams search;  // page 1, 20 per page unless given
  CLI::App* searchCommand = app.add_subcommand("search", "Search the music catalogue");
  // The name without dashes makes the option positional too, so "search jazz" and "search --phrase
  // jazz" fill the same string. It takes one value: a phrase of several words has to be quoted.
  searchCommand->add_option("phrase,--phrase", search.phrase, "Words to look for");
  addPaging(searchCommand, search.page, search.perpage);
  searchCommand->add_option("--aggregation-type", search.aggregation_type, "Sent as aggregation_type (the sandbox: a genre code)");
  searchCommand->add_option("--has-vocal", search.hasVocal, "Sent as hasVocal (true or false)");
  searchCommand->add_option("--bpm", search.bpm, "Sent as bpm (a number or a range such as 90-120)");
  searchCommand->add_option("--duration", search.duration, "Sent as duration (seconds, or a range such as 0-180)");
  searchCommand->add_option("--duration-filter", search.durationFilter,
                            "A duration filter, sent as duration in place of --duration");
  searchCommand->add_option("--mood", search.mood, "Sent as mood (a mood code)");
  searchCommand->add_option("--sort", search.sort, "Sent as sort (asc or desc)");
  searchCommand->add_option("--sortfield", search.sortfield, "Sent as sortfield (the field to order by)");
  searchCommand->add_option("--user-id", search.user_id, "Sent as user_id");
  searchCommand->add_flag("--desc", search.desc, "Sent as desc: descending order");

  int inspirePage = 1, inspirePerpage = 20;
  std::string inspirePhrase, inspireIp;
  CLI::App* inspireCommand = app.add_subcommand("inspire", "Search the inspiration collections");
  inspireCommand->add_option("phrase,--phrase", inspirePhrase, "Words to look for");
  addPaging(inspireCommand, inspirePage, inspirePerpage);
  inspireCommand->add_option("--ip", inspireIp, "Client address sent with the call");

  std::int64_t viewId = 0;
  int viewPage = 1, viewPerpage = 20;
  CLI::App* viewCommand = app.add_subcommand("view", "List the tracks of one collection");
  viewCommand->add_option("inspireId", viewId, "Collection id")->required();
  addPaging(viewCommand, viewPage, viewPerpage);

  DownloadRequest download;
  CLI::App* downloadCommand =
      app.add_subcommand("download", "Download a track into the cache (Ctrl-C cancels)");
  downloadCommand->add_option("id", download.id, "Track id")->required();
  downloadCommand->add_option("--format", download.format, "File format (the cache file's extension)")
      ->required();
  downloadCommand->add_option("--user-pin", download.userPin, "userPin sent with the call");
  downloadCommand->add_option("--pin-type", download.pinType, "pinType sent with the call")
      ->capture_default_str();
  downloadCommand->add_option("--ip", download.ip, "Client address sent with the call");
  downloadCommand->add_flag("--force", download.force,
                            "Download again a track that is already cached");

  std::int64_t playId = 0;
  std::string playFormat;
  PlayOptions playOptions;
  CLI::App* playCommand = app.add_subcommand(
      "play",
      "Play a cached track, or one while it downloads (--stream) (q or Ctrl-C stops, space pauses, arrows "
      "seek 5 s, +/- volume)");
  addCachedTrack(playCommand, playId, playFormat);
  playCommand->add_option("--seconds", playOptions.seconds, "Stop after this many seconds (0: the end)")
      ->check(wholeNumberFromZero())
      ->capture_default_str();
  playCommand->add_option("--from", playOptions.fromSeconds, "Start this many seconds into the track")
      ->check(CLI::NonNegativeNumber);
  playCommand->add_option("--volume", playOptions.volume, "Volume in percent, 0 to 100")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  playCommand->add_flag("--loop", playOptions.loop, "Start again at each end until stopped");
  // IsMember without a filter compares exactly, so "Local" is refused as bad usage.
  playCommand->add_option("--output", playOptions.output,
                          "Where the music goes: local (this machine's sound), publish (decoded PCM "
                          "pulled 10 ms at a time, as a host's mixer would) or both")
      ->check(CLI::IsMember({"local", "publish", "both"}))
      ->capture_default_str();
  playCommand->add_option("--pcm-file", playOptions.pcmFile,
                          "With --output publish or both: write the pulled PCM (48 kHz stereo) to this WAV file");
  // Kept in a variable because the options below name it in needs(): giving --user-pin, --pin-type
  // or --ip without --stream then fails in parsing. The default of --pin-type does not count as
  // given, so a plain play passes.
  CLI::Option* streamFlag = playCommand->add_flag(
      "--stream", playOptions.stream,
      "Play while the track downloads into the cache (needs --format unless it is cached in one); the "
      "status line shows the time buffered ahead");
  playCommand->add_option("--user-pin", playOptions.userPin, "With --stream: userPin sent with the call")
      ->needs(streamFlag);
  playCommand->add_option("--pin-type", playOptions.pinType, "With --stream: pinType sent with the call")
      ->needs(streamFlag)
      ->capture_default_str();
  playCommand->add_option("--ip", playOptions.ip, "With --stream: client address sent with the call")
      ->needs(streamFlag);

  std::int64_t pathId = 0;
  std::string pathFormat;
  CLI::App* pathCommand = app.add_subcommand("path", "Print the cache file of a track");
  addCachedTrack(pathCommand, pathId, pathFormat);

  CLI::App* configCommand = app.add_subcommand("config", "Show the settings in effect");

  CLI::App* cacheCommand = app.add_subcommand("cache", "List or remove cached tracks");
  cacheCommand->require_subcommand(1);
  CLI::App* cacheList = cacheCommand->add_subcommand("list", "List the cached tracks");
  std::int64_t removeId = 0;
  std::string removeFormat;
  CLI::App* cacheRemove = cacheCommand->add_subcommand("remove", "Remove one cached track");
  addCachedTrack(cacheRemove, removeId, removeFormat);
  CLI::App* cacheClear =
      cacheCommand->add_subcommand("clear", "Remove every cached track and leftover file not in use");

  // Both checks read the finished app, so they stand after its last add_subcommand; a command
  // added below them would be reported as unknown. They run before app.parse so that a mistyped or
  // absent command gets their message, which names the commands to choose from, instead of
  // CLI11's.
  const std::string unknown = unknownCommand(app, argc, argv);
  if (!unknown.empty()) return usageFailure(argc, argv, unknown);
  const std::string missing = missingCommand(app, argc, argv);
  if (!missing.empty()) return usageFailure(argc, argv, missing);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also throws for --help and --version, with exit code 0; app.exit then prints the
    // requested text. Real errors go to usageFailure, which is given the raw arguments to find
    // --json in, since global.json may not be filled in yet when parsing breaks off.
    if (error.get_exit_code() == 0) return app.exit(error) == 0 ? kExitOk : kExitUsage;
    return usageFailure(argc, argv, error.what());
  }

  if (global.workDirectory.empty()) {
    std::fprintf(stderr, "velvo-music: no cache folder: set HOME or XDG_CACHE_HOME, or pass --work-dir\n");
    return kExitUsage;
  }
  if (!global.caFile.empty()) {
    // --ca-file reaches the library through the variable VELVO_CA_FILE, while a --config file is
    // taken in place of the variables, so the two do not combine.
    if (!global.configFile.empty()) {
      return usageFailure(argc, argv,
                          "--ca-file and --config do not go together: give the CA file as "
                          "\"caFile\" in the settings file");
    }
    // Before the library's first call: it reads its variables once.
    if (!setVariable("VELVO_CA_FILE", global.caFile)) {
      std::fprintf(stderr, "velvo-music: --ca-file: the CA file cannot be passed on\n");
      return kExitUsage;
    }
  }
  // cacheLimit is not among GlobalOptions, so Session's constructor does not pass it on. As a call
  // into the library it has to follow setVariable above; without --cache-limit it passes 0.
  VelvoMusicWrapper::setCacheLimit(cacheLimit);
  // Takes a copy of global, whose configFile is still needed for the message below. The session
  // lives until main returns: a command's exit code is fixed first, then the destructor destroys
  // the wrapper and waits for the library's threads.
  Session session(global);
  if (!session.settingsFileError().empty()) {
    std::fprintf(stderr, "velvo-music: the settings file %s cannot be used: %s\n",
                 global.configFile.c_str(), session.settingsFileError().c_str());
    return kExitUsage;
  }
  // An App converts to true when it was named on the command line. Parsing let exactly one command
  // through, so the order of these tests does not matter; for cache, its subcommands are tested,
  // as cacheCommand would not say which was chosen.
  if (*searchCommand) return runSearch(session, search);
  if (*inspireCommand) return runInspire(session, inspirePage, inspirePerpage, inspirePhrase, inspireIp);
  if (*viewCommand) return runView(session, viewId, viewPage, viewPerpage);
  if (*downloadCommand) return runDownload(session, download);
  if (*playCommand) return runPlay(session, playId, playFormat, playOptions);
  if (*pathCommand) return runPath(session, pathId, pathFormat);
  if (*configCommand) return runConfig(session);
  if (*cacheList) return runCacheList(session);
  if (*cacheRemove) return runCacheRemove(session, removeId, removeFormat);
  if (*cacheClear) return runCacheClear(session);
  // Reached only by a command that was added to the app without a line above; parsing has already
  // refused a command line with no command.
  return kExitUsage;
}
