// tilvex-cut's command line: the options and pictures it names, read once
// with getopt_long, or the one line that says what is wrong with it.
#ifndef TILVEX_APP_CLI_CUT_OPTIONS_H_
#define TILVEX_APP_CLI_CUT_OPTIONS_H_

#include <string>
#include <vector>

#include "tiling/cut_plan.h"

namespace tilvex {

// The help text of --help.
extern const char kCutUsage[];

// The picture name that stands for standard input.
inline constexpr char kStandardInputName[] = "-";

struct CutOptions {
  // The sizes or grid, the tile files and the orientation, as every cut of
  // the call takes them.
  CutSettings settings;
  // The output folder as a full path; empty for each picture's own folder.
  std::string output;
  // The pictures, by full path; kStandardInputName for standard input.
  std::vector<std::string> pictures;
  bool quiet = false;
};

// What a command line asks for.
struct CommandLine {
  enum class Action { kCut, kHelp, kVersion, kUsageError };
  Action action = Action::kCut;
  CutOptions options;
  // For kUsageError: what is wrong, one line without the program's name.
  std::string problem;
};

// Reads the command line. Picture kinds are looked up (the format table
// must be filled) where the options leave a still picture nothing to write.
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace tilvex

#endif  // TILVEX_APP_CLI_CUT_OPTIONS_H_
