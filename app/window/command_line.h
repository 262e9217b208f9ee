// The desktop program's command line, read before the window system is
// reached, so that a wrong option is answered with the usage whether or
// not there is a display.
#ifndef TILVEX_APP_WINDOW_COMMAND_LINE_H_
#define TILVEX_APP_WINDOW_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace tilvex {

inline constexpr char kTilvexUsage[] =
    "Usage: tilvex [PICTURE]\n"
    "Cuts a picture into tiles and mosaic pages; opens PICTURE at start.\n"
    "\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n";

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string error;    // with kUsageError: what was wrong, one line
  std::string picture;  // with kRun: the picture to open, or empty
};

// Reads the arguments after the program's name. Qt's own options (such as
// -platform NAME or --style=NAME) are passed over with their values: Qt
// takes them later.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_COMMAND_LINE_H_
