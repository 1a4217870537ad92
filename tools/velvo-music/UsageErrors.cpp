/*
 * Checks the command line before CLI11 parses it and turns bad usage into one message and an exit
 * code. The two checks walk argv in the same way, going down from the app to each subcommand a
 * word names and skipping options with their values, so options and subcommands must be registered
 * first. Each check returns an empty string when it has nothing to report. The caller hands a
 * non-empty message to usageFailure, which prints it.
 */
#include "UsageErrors.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ExitCode.h"
#include "Session.h"

namespace velvo_cli {
namespace {

// The filter accepts everything, since without one CLI11 returns only the subcommands already
// parsed, and these checks run before the parse.
std::vector<CLI::App*> commandsOf(CLI::App& app) {
  return app.get_subcommands([](CLI::App*) { return true; });
}

// Whether the option `name` of `command` or of one of its parents takes a
// value of its own (the next argument).
bool takesValue(CLI::App* command, const std::string& name) {
  // Parents are searched too because a global option may follow the command: in "search --timeout
  // 5", --timeout belongs to the app.
  for (CLI::App* level = command; level != nullptr; level = level->get_parent()) {
    const CLI::Option* option = level->get_option_no_throw(name);
    if (option != nullptr) return option->get_items_expected_min() > 0;
  }
  return false;
}

}  // namespace

std::string unknownCommand(CLI::App& app, int argc, char** argv) {
  CLI::App* level = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") break;
    if (argument.size() > 1 && argument[0] == '-') {
      // "--page=2" carries its value, so only the form "--page 2" steps over another argument.
      if (argument.find('=') == std::string::npos && takesValue(level, argument)) ++i;
      continue;
    }
    const std::vector<CLI::App*> known = commandsOf(*level);
    if (known.empty()) break;  // the word is an argument of the command
    CLI::App* next = nullptr;
    for (CLI::App* command : known) {
      if (command->check_name(argument)) next = command;
    }
    if (next == nullptr) {
      std::string names;
      for (CLI::App* command : known) names += (names.empty() ? "" : ", ") + command->get_name();
      const std::string where = level == &app ? "" : level->get_name() + " ";
      return "unknown command '" + where + argument + "'; the commands are: " + names;
    }
    level = next;
  }
  return std::string();
}

std::string missingCommand(CLI::App& app, int argc, char** argv) {
  CLI::App* level = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") break;
    // Help and the version need no command.
    if (argument == "--help" || argument == "-h" || argument == "--version") return std::string();
    if (argument.size() > 1 && argument[0] == '-') {
      if (argument.find('=') == std::string::npos && takesValue(level, argument)) ++i;
      continue;
    }
    CLI::App* next = nullptr;
    for (CLI::App* command : commandsOf(*level)) {
      if (command->check_name(argument)) next = command;
    }
    // A word that names no subcommand, such as the phrase in "search jazz", ends the walk, and the
    // level reached so far decides.
    if (next == nullptr) break;
    level = next;
  }
  const std::vector<CLI::App*> known = commandsOf(*level);
  if (known.empty() || level->get_require_subcommand_min() == 0) return std::string();
  std::size_t width = 0;
  for (CLI::App* command : known) width = std::max(width, command->get_name().size());
  std::string message = level == &app ? "a command is needed; the commands are:"
                                      : "'" + level->get_name() + "' needs a command; they are:";
  for (CLI::App* command : known) {
    // Pads the names to one column: beside "remove" (6 letters), "list" gets 6 + 2 - 4 = 4 spaces.
    message += "\n  " + command->get_name() + std::string(width + 2 - command->get_name().size(), ' ') +
               command->get_description();
  }
  return message;
}

int usageFailure(int argc, char** argv, const std::string& message) {
  std::fprintf(stderr, "velvo-music: %s\nRun with --help for more information.\n",
               message.c_str());
  // Scanned from argv because the parse may have failed or not have run yet.
  bool json = false;
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
    if (std::string(argv[i]) == "--json") json = true;
  }
  if (json) printErrorDocument(kExitUsage, std::nullopt, message);
  return kExitUsage;
}

}  // namespace velvo_cli
