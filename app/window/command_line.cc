/*
 * Sorts the program's arguments into a normal run, a request for help or the version, or a usage
 * error. ParseCommandLine reads them once from left to right, and the first help, version or
 * unknown option ends the reading. Qt's own options are recognised by two tables of names and
 * skipped. What remains counts as pictures, whose number is checked after the loop.
 */
#include "app/window/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tilvex {
namespace {

// Qt's options, as QGuiApplication, QApplication and the X11 platform take
// them: those followed by a value, and those that stand alone.
constexpr std::array<std::string_view, 15> kQtOptionsWithValue = {
    "platform",      "platformpluginpath",
    "platformtheme", "plugin",
    "session",       "qwindowgeometry",
    "geometry",      "qwindowtitle",
    "title",         "qwindowicon",
    "icon",          "display",
    "name",          "style",
    "stylesheet"};
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse", "widgetcount", "nograb",
                                                      "dograb",  "testability", "qmljsdebugger"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  std::vector<std::string> pictures;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") return {CommandLine::Action::kHelp, {}, {}};
    if (argument == "--version") return {CommandLine::Action::kVersion, {}, {}};
    // A lone "-" and an empty argument count as pictures, not options.
    if (argument.size() < 2 || argument[0] != '-') {
      pictures.push_back(argument);
      continue;
    }
    // Qt reads "--name" as "-name", and "-name=value" as its value given.
    std::string_view name(argument);
    // "--style=NAME" becomes "style=NAME" here and "style" once cut at the "=".
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    const std::size_t equals = name.find('=');
    const bool value_given = equals != std::string_view::npos;
    if (value_given) name = name.substr(0, equals);
    if (Contains(kQtOptionsWithValue, name)) {
      // The next argument is the value and is skipped unread, even if it looks like "-h". With no
      // next argument the loop simply ends.
      if (!value_given) ++i;
      continue;
    }
    if (Contains(kQtFlags, name)) continue;
    result.action = CommandLine::Action::kUsageError;
    result.error = "unknown option: " + argument;
    return result;
  }
  // Checked last, so two pictures followed by --help still give the help.
  if (pictures.size() > 1) {
    result.action = CommandLine::Action::kUsageError;
    result.error = "give at most one picture";
    return result;
  }
  if (!pictures.empty()) result.picture = pictures.front();
  return result;
}

}  // namespace tilvex
