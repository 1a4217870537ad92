#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace velvo_cli {

// When the command line names a command that `app` does not have (or a
// `cache` command that does not exist), the message for it, naming the
// known commands; empty otherwise. Options and their values are skipped as
// the parser would skip them.
std::string unknownCommand(CLI::App& app, int argc, char** argv);

// When the command line stops where a command must follow (nothing at all,
// or "cache" alone), the message for it, listing the commands there with
// what each does; empty otherwise, and when help or the version is asked.
std::string missingCommand(CLI::App& app, int argc, char** argv);

// Reports bad usage: `message` and a pointer to --help on standard error
// and, when --json was given, {"error":{"exitCode":2,"message"}} on
// standard output. Returns kExitUsage.
int usageFailure(int argc, char** argv, const std::string& message);

}  // namespace velvo_cli
