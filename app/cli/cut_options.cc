/*
 * Turns the argument list into a CommandLine: a cut with its settings and pictures, a request for
 * help or the version, or one line about the first fault found. The options are read first, in one
 * loop that stops at the first bad one. Checks that need the whole line, such as a grid beside a
 * tile size or standard input beside other pictures, wait until the loop is done. getopt_long
 * keeps its position in global variables, which the fault messages read as well, so they must be
 * built before it is called again.
 */
#include "app/cli/cut_options.h"

#include <getopt.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "picture/error.h"
#include "picture/picture_formats.h"
#include "tiling/tile_geometry.h"

namespace tilvex {

const char kCutUsage[] =
    "Usage: tilvex-cut [options] PICTURE...\n"
    "Cuts pictures (BMP, JPEG, GIF, PNG, WebP; icons, cursors, metafiles) into\n"
    "tiles and writes the mosaic pages. With several pictures, each one's files\n"
    "go into a folder of its own named after it, inside the output folder. A\n"
    "PICTURE of - is read from standard input; it needs -o and comes alone.\n"
    "Prints the full path of each picture's mosaic page once it is cut.\n"
    "\n"
    "  -H, --tile-height N   tile height in pixels, 1..65535 (default 32)\n"
    "  -W, --tile-width N    tile width in pixels, 1..65535 (default 40); a tile\n"
    "                        larger than the picture gives one tile\n"
    "      --grid CxR        C columns by R rows of tiles instead of a tile size,\n"
    "                        as equal as whole pixels allow: widths differ by at\n"
    "                        most one pixel, the wider first, and so do heights\n"
    "  -o, --output DIR      output folder (default: the picture's own folder)\n"
    "      --no-bmp          do not write .bmp tiles\n"
    "      --no-jpg          do not write .jpg tiles (a GIF cut into animated tiles\n"
    "                        still gets them, as in the window); with --no-bmp,\n"
    "                        for GIF pictures only, unless --png or --webp\n"
    "      --png             also write .png tiles, which keep the picture's\n"
    "                        transparency\n"
    "      --webp            also write .webp tiles, which keep the picture's\n"
    "                        transparency: lossless, or lossy with --quality\n"
    "      --quality N       quality of .jpg and lossy .webp tiles, 1..100\n"
    "                        (default 90 for .jpg)\n"
    "      --gif             write animated GIF tiles of a GIF picture (the default)\n"
    "      --no-gif          do not write animated GIF tiles\n"
    "      --keep-orientation  cut a photo's pixels as stored, not turned upright\n"
    "                        as its EXIF orientation says\n"
    "  -q, --quiet           print nothing but errors: no progress line, no pages\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n";

namespace {

constexpr int kMaxQuality = 100;

// A path made absolute, so that every message names a file by its full path
// (as given when the working folder is gone).
std::string FullPath(const std::string& path) {
  std::error_code error;
  // The path is tidied as text: with /home/u as the working folder, "../x.png" becomes
  // /home/x.png.
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

// The option getopt_long stopped at, as the user typed it. getopt_long
// moves the pictures behind the options as it goes, so the argument before
// `optind` need not be the option: a short option is named by its letter,
// a long one (or its value, with the value left off) by its argument.
std::string OffendingOption(char** argv, bool known) {
  // For "--png -xq" the letter x stops the scan inside its argument, so the one before `optind` is
  // still "--png"; optopt holds 'x' and `known` is false, which leads to "-x" below.
  const std::string argument = optind > 0 ? argv[optind - 1] : "";
  const bool long_option = argument.rfind("--", 0) == 0;
  // An unknown long option leaves optopt at 0, while a known one sets it to its table value, which
  // is why `known` has to be passed in. Cutting at "=" turns "--png=3" into "--png"; without one
  // the whole argument stays.
  if (long_option && (optopt == 0 || known)) return argument.substr(0, argument.find('='));
  return std::string("-") + static_cast<char>(optopt);
}

// A whole number of plain digits from 1 to `limit`, as the window reads its
// size fields.
std::optional<int> WholeNumber(const std::string& text, int limit) {
  int value = 0;
  try {
    // A refusal by return value and one by exception both end as nullopt, so callers have a single
    // case to check.
    if (ValidateTileSize(text, limit, &value)) return value;
  } catch (const Error&) {
    // Digits beyond any int: out of range all the same.
  }
  return std::nullopt;
}

// "3x4" (or "3X4"): columns and rows.
std::optional<std::pair<int, int>> GridSize(const std::string& text) {
  // Only the first x splits: "3x4x5" gives "3" and "4x5", and the second half is then refused as a
  // number.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  const std::optional<int> columns = WholeNumber(text.substr(0, x), kMaxCommandLineTile);
  const std::optional<int> rows = WholeNumber(text.substr(x + 1), kMaxCommandLineTile);
  if (!columns || !rows) return std::nullopt;
  return std::pair{*columns, *rows};
}

// When the options leave some picture without a tile file to write (only
// animated tiles are left, and it is still): the line that says so, naming
// the first such picture; empty otherwise. Standard input is told by its
// bytes only when it is cut.
std::string NothingToWrite(const CutOptions& options) {
  const CutSettings& s = options.settings;
  // Any one of these kinds serves still and animated pictures alike, so the pictures need no look.
  if (s.save_bmp || s.save_jpg || s.save_png || s.save_webp) return {};
  // With animated tiles off too, no picture could get a file, so the line names none.
  if (!s.animated_tiles) return "--no-bmp, --no-jpg and --no-gif leave nothing to write";
  for (const std::string& picture : options.pictures) {
    if (picture != kStandardInputName && !CutsIntoAnimatedTiles(picture)) {
      return picture + ": --no-bmp and --no-jpg leave nothing to write for a still picture";
    }
  }
  return {};
}

// Starts from a fresh CommandLine, so the options read before the fault are dropped.
CommandLine UsageError(std::string problem) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  CutOptions& options = line.options;
  CutSettings& settings = options.settings;
  settings.create_folder = true;
  // Animated tiles are made of GIF pictures only; the job decides.
  settings.animated_tiles = true;
  // These two flags record what was typed, since a size equal to the default would look the same
  // in the settings.
  bool tile_size_given = false;
  bool grid_given = false;
  std::optional<int> quality;

  // The values start above any character, so they cannot clash with the short option letters. The
  // check for known long options below takes kNoBmp and kVersion as the two ends of the range, so
  // a new option belongs between them.
  enum {
    kNoBmp = 256,
    kNoJpg,
    kPng,
    kWebp,
    kQuality,
    kGrid,
    kGif,
    kNoGif,
    kKeepOrientation,
    kVersion,
  };
  // With a null flag pointer getopt_long returns the last field, so a long option with a letter
  // there shares the case of its short form. The entry of zeros ends the table.
  static const option kOptions[] = {
      {"tile-height", required_argument, nullptr, 'H'},
      {"tile-width", required_argument, nullptr, 'W'},
      {"grid", required_argument, nullptr, kGrid},
      {"output", required_argument, nullptr, 'o'},
      {"no-bmp", no_argument, nullptr, kNoBmp},
      {"no-jpg", no_argument, nullptr, kNoJpg},
      {"png", no_argument, nullptr, kPng},
      {"webp", no_argument, nullptr, kWebp},
      {"quality", required_argument, nullptr, kQuality},
      {"gif", no_argument, nullptr, kGif},
      {"no-gif", no_argument, nullptr, kNoGif},
      {"keep-orientation", no_argument, nullptr, kKeepOrientation},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  // Keeps getopt_long from printing messages of its own; the caller reports the fault.
  opterr = 0;
  // In glibc, 0 rather than 1 makes the scan start afresh, with nothing left over from an earlier
  // parse.
  optind = 0;
  for (;;) {
    // The leading colon makes a missing value come back as ':' instead of '?', so the two faults
    // get different messages.
    const int c = getopt_long(argc, argv, ":H:W:o:qh", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'H':
      case 'W': {
        const bool height = c == 'H';
        const std::optional<int> size = WholeNumber(optarg, kMaxCommandLineTile);
        if (!size) {
          // The Error is not thrown, only built for its text, so this fault is worded as the
          // library words it.
          return UsageError(Error(height ? Fault::kTileHeightInvalid : Fault::kTileWidthInvalid,
                                  {.text = optarg, .limit = kMaxCommandLineTile})
                                .what());
        }
        (height ? settings.tile_height : settings.tile_width) = *size;
        tile_size_given = true;
        break;
      }
      case kGrid: {
        const auto grid = GridSize(optarg);
        if (!grid) {
          return UsageError(std::string("invalid grid '") + optarg +
                            "': give COLUMNSxROWS, each a whole number from 1 to " +
                            std::to_string(kMaxCommandLineTile));
        }
        settings.grid_columns = grid->first;
        settings.grid_rows = grid->second;
        grid_given = true;
        break;
      }
      case 'o':
        // Kept as typed for now and made a full path after the loop; a later -o replaces an
        // earlier one.
        options.output = optarg;
        break;
      case kNoBmp:
        settings.save_bmp = false;
        break;
      case kNoJpg:
        settings.save_jpg = false;
        break;
      case kPng:
        settings.save_png = true;
        break;
      case kWebp:
        settings.save_webp = true;
        break;
      case kQuality:
        // Checked here but stored after the loop, so a bad value is reported even when a good one
        // follows.
        quality = WholeNumber(optarg, kMaxQuality);
        if (!quality) {
          return UsageError(std::string("invalid quality '") + optarg +
                            "': give a whole number from 1 to " + std::to_string(kMaxQuality));
        }
        break;
      case kGif:
        // Of --gif and --no-gif, the one given last wins.
        settings.animated_tiles = true;
        break;
      case kNoGif:
        settings.animated_tiles = false;
        break;
      case kKeepOrientation:
        settings.keep_orientation = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'h':
        // Returns at once, so faults further along the line go unreported, and no picture is
        // needed.
        line.action = CommandLine::Action::kHelp;
        return line;
      case kVersion:
        line.action = CommandLine::Action::kVersion;
        return line;
      case ':':
        return UsageError("option needs a value: " + OffendingOption(argv, true));
      default: {
        // getopt_long gives the value of a known long option that was
        // given a value it does not take.
        const bool known = optopt > 0 && optopt < 128 && std::strchr("HWoqh", optopt) != nullptr;
        // "--png=3" leaves kPng in optopt and is told that it takes no value; "-x" leaves 'x',
        // which matches neither test and is unknown. The letters in the test above also cover
        // --quiet and --help, which return them.
        const bool known_long = optopt >= kNoBmp && optopt <= kVersion;
        if (known || known_long) {
          return UsageError("option takes no value: " + OffendingOption(argv, true));
        }
        return UsageError("unknown option: " + OffendingOption(argv, false));
      }
    }
  }
  // Tested after the loop so that the order of the two on the line makes no difference.
  if (grid_given && tile_size_given) return UsageError("--grid goes with no tile size (-H, -W)");
  if (quality) {
    // One number serves both formats; without --quality each keeps the default of CutSettings.
    settings.jpeg_quality = *quality;
    settings.webp_quality = *quality;
  }
  // By now getopt_long has moved the pictures behind the options, so everything from `optind` on
  // is a picture, including names that follow "--" and start with a dash.
  for (int i = optind; i < argc; ++i) {
    const std::string picture = argv[i];
    if (picture.empty()) return UsageError("a picture file name is empty");
    // "-" must stay as it is, because the checks below and the code that runs the cuts compare
    // against it. A file of that name can be given as "./-", which becomes a full path.
    options.pictures.push_back(picture == kStandardInputName ? picture : FullPath(picture));
  }
  if (options.pictures.empty()) return UsageError("give a picture file");
  for (const std::string& picture : options.pictures) {
    if (picture != kStandardInputName) continue;
    // Counts every entry, so "-" given twice is refused too.
    if (options.pictures.size() > 1) {
      return UsageError("standard input (-) is cut alone, without other pictures");
    }
    if (options.output.empty()) {
      return UsageError("standard input (-) needs an output folder (-o)");
    }
  }
  // An empty output must stay empty, as it means each picture's own folder.
  if (!options.output.empty()) options.output = FullPath(options.output);
  // Comes last because it needs the final state of the switches and the full list of pictures.
  if (std::string problem = NothingToWrite(options); !problem.empty()) {
    return UsageError(std::move(problem));
  }
  return line;
}

}  // namespace tilvex
