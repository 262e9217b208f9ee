// tilvex-cut: cuts pictures into tiles and mosaic pages from the command
// line, with the same run and the same files as the desktop program.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/batch_folders.h"
#include "app/cli/cut_progress.h"
#include "picture/error.h"
#include "picture/picture_formats.h"
#include "tiling/cut_job.h"
#include "tiling/register_formats.h"
#include "tiling/tile_geometry.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: tilvex-cut [options] PICTURE...\n"
    "Cuts pictures (BMP, JPEG, GIF, PNG, WebP; icons, cursors, metafiles) into\n"
    "tiles and writes the mosaic pages. With several pictures, each one's files\n"
    "go into a folder of its own named after it, inside the output folder.\n"
    "Prints the full path of each picture's mosaic page once it is cut.\n"
    "\n"
    "  -H, --tile-height N   tile height, 1..32 (default 32)\n"
    "  -W, --tile-width N    tile width, 1..40 (default 40)\n"
    "  -o, --output DIR      output folder (default: the picture's own folder)\n"
    "      --no-bmp          do not write .bmp tiles\n"
    "      --no-jpg          do not write .jpg tiles (a GIF cut into animated tiles\n"
    "                        still gets them, as in the window); with --no-bmp,\n"
    "                        for GIF pictures only\n"
    "      --gif             write animated GIF tiles of a GIF picture (the default)\n"
    "      --no-gif          do not write animated GIF tiles\n"
    "      --keep-orientation  cut a photo's pixels as stored, not turned upright\n"
    "                        as its EXIF orientation says\n"
    "  -q, --quiet           print nothing but errors: no progress line, no pages\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n";

// A path made absolute, so that every message names a file by its full path
// (as given when the working folder is gone).
std::string FullPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

int UsageError(const std::string& message) {
  std::cerr << "tilvex-cut: " << message << "\n" << kUsage;
  return kExitUsage;
}

// The option getopt_long stopped at, as the user typed it. getopt_long
// moves the pictures behind the options as it goes, so the argument before
// `optind` need not be the option: a short option is named by its letter,
// a long one (or its value, with the value left off) by its argument.
std::string OffendingOption(char** argv, bool known) {
  const std::string argument = optind > 0 ? argv[optind - 1] : "";
  const bool long_option = argument.rfind("--", 0) == 0;
  if (long_option && (optopt == 0 || known)) return argument.substr(0, argument.find('='));
  return std::string("-") + static_cast<char>(optopt);
}

// One line that names the picture: its path before the message, unless the
// message names it already. Messages of several lines are joined.
std::string PictureMessage(const std::string& path, std::string message) {
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  if (message.find(path) != std::string::npos) return message;
  return path + ": " + message;
}

// The output folder the user named, when it, or a folder on its way, is a
// file: the message that says so; empty otherwise.
std::string OutputFolderProblem(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code error;
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    const auto status = std::filesystem::status(at, error);
    if (std::filesystem::exists(status)) {
      if (std::filesystem::is_directory(status)) return {};
      if (at == folder) return "The output folder \"" + folder + "\" is a file.";
      return "The output folder \"" + folder + "\" cannot be made: \"" + at.string() +
             "\" is a file.";
    }
    if (at == at.parent_path()) break;
  }
  return {};
}

// When the options leave some picture without a tile file to write (only
// animated tiles are left, and it is still): the line that says so, naming
// the first such picture; empty otherwise. Checked before any picture is
// cut, as a usage error.
std::string NothingToWrite(const std::vector<std::string>& pictures, bool save_bmp, bool save_jpg,
                           bool gif) {
  if (save_bmp || save_jpg) return {};
  if (!gif) return "--no-bmp, --no-jpg and --no-gif leave nothing to write";
  for (const std::string& picture : pictures) {
    if (!tilvex::CutsIntoAnimatedTiles(picture)) {
      return picture + ": --no-bmp and --no-jpg leave nothing to write for a still picture";
    }
  }
  return {};
}

// The cut in progress, which a signal asks to stop, and the signal. The
// cut's helper threads block the signals, so the handler runs on the main
// thread, while the job it stops is alive.
std::atomic<tilvex::CutJob*> current_job = nullptr;
std::atomic<int> stop_signal = 0;
static_assert(std::atomic<tilvex::CutJob*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void StopOnSignal(int signal_number) {
  stop_signal = signal_number;
  if (tilvex::CutJob* job = current_job.load()) job->RequestStop();
}

// SIGINT, SIGTERM and SIGHUP (the terminal closing) stop the cut, which then
// removes what it wrote; a second signal ends the program at once (the next
// cut into the folder removes what that leaves).
void StopCutsOnSignals() {
  struct sigaction action = {};
  action.sa_handler = StopOnSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// How the cut of one picture ended: stopped, failed with a message (with a
// full stop), or cut, with the full path of the page that shows its tiles
// (empty when no page does).
struct Outcome {
  bool stopped = false;
  std::string message;
  std::string page;
};

Outcome CutOne(const std::string& path, const tilvex::CutSettings& settings,
               tilvex::ProgressBar& progress) {
  try {
    tilvex::CutJob job(settings);
    current_job = &job;
    struct Forget {
      ~Forget() { current_job = nullptr; }
    } forget;
    if (stop_signal != 0) job.RequestStop();
    const tilvex::CutSummary summary = job.RunFile(path, &progress);
    if (summary.stopped || summary.result_page.empty()) return {summary.stopped, {}, {}};
    return {false, {}, summary.output_folder + summary.result_page};
  } catch (const tilvex::Error& e) {
    return {false, tilvex::WithFullStop(e.what()), {}};
  } catch (const std::bad_alloc&) {
    return {false, "Out of memory.", {}};
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string height_text = "32";
  std::string width_text = "40";
  std::string output;
  bool save_bmp = true;
  bool save_jpg = true;
  int gif = -1;  // -1: by the picture's kind
  bool quiet = false;
  bool keep_orientation = false;

  enum { kNoBmp = 256, kNoJpg, kGif, kNoGif, kKeepOrientation, kVersion };
  static const option kOptions[] = {
      {"tile-height", required_argument, nullptr, 'H'},
      {"tile-width", required_argument, nullptr, 'W'},
      {"output", required_argument, nullptr, 'o'},
      {"no-bmp", no_argument, nullptr, kNoBmp},
      {"no-jpg", no_argument, nullptr, kNoJpg},
      {"gif", no_argument, nullptr, kGif},
      {"no-gif", no_argument, nullptr, kNoGif},
      {"keep-orientation", no_argument, nullptr, kKeepOrientation},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (;;) {
    int c = getopt_long(argc, argv, ":H:W:o:qh", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'H':
        height_text = optarg;
        break;
      case 'W':
        width_text = optarg;
        break;
      case 'o':
        output = optarg;
        break;
      case kNoBmp:
        save_bmp = false;
        break;
      case kNoJpg:
        save_jpg = false;
        break;
      case kGif:
        gif = 1;
        break;
      case kNoGif:
        gif = 0;
        break;
      case kKeepOrientation:
        keep_orientation = true;
        break;
      case 'q':
        quiet = true;
        break;
      case 'h':
        std::cout << kUsage;
        return 0;
      case kVersion:
        std::cout << "tilvex-cut " TILVEX_VERSION "\n";
        return 0;
      case ':':
        return UsageError("option needs a value: " + OffendingOption(argv, true));
      default: {
        // getopt_long gives the value of a known long option that was
        // given a value it does not take.
        const bool known = optopt > 0 && optopt < 128 && std::strchr("HWoqh", optopt) != nullptr;
        const bool known_long = optopt >= kNoBmp && optopt <= kVersion;
        if (known || known_long) {
          return UsageError("option takes no value: " + OffendingOption(argv, true));
        }
        return UsageError("unknown option: " + OffendingOption(argv, false));
      }
    }
  }
  std::vector<std::string> pictures;
  for (int i = optind; i < argc; ++i) {
    if (argv[i][0] == '\0') return UsageError("a picture file name is empty");
    pictures.push_back(FullPath(argv[i]));
  }
  if (pictures.empty()) return UsageError("give a picture file");

  tilvex::CutSettings settings;
  // Animated tiles are made of GIF pictures only; the job decides.
  settings.animated_tiles = gif != 0;
  settings.create_folder = true;
  settings.keep_orientation = keep_orientation;
  try {
    // The same checks and warnings as the window: height first.
    if (const auto problem = tilvex::ValidateTileSizes(
            height_text, width_text, &settings.tile_height, &settings.tile_width)) {
      std::cerr << "tilvex-cut: " << problem->what() << "\n";
      return kExitUsage;
    }
  } catch (const tilvex::Error& e) {
    std::cerr << tilvex::WithFullStop(e.what()) << "\n";
    return kExitUsage;
  }
  settings.save_bmp = save_bmp;
  settings.save_jpg = save_jpg;
  tilvex::RegisterAllPictureFormats();
  if (const std::string problem = NothingToWrite(pictures, save_bmp, save_jpg, gif != 0);
      !problem.empty()) {
    std::cerr << "tilvex-cut: " << problem << "\n";
    return kExitUsage;
  }

  // One picture goes into the output folder itself; several go each into a
  // folder of its own, one after another, each run using every core.
  const std::string full_output = output.empty() ? std::string() : FullPath(output);
  if (const std::string problem = OutputFolderProblem(full_output); !problem.empty()) {
    std::cerr << problem << "\n";
    return kExitError;
  }
  std::vector<std::string> folders;
  if (pictures.size() == 1) {
    folders.push_back(full_output.empty() ? tilvex::FolderOfFile(pictures[0])
                                          : tilvex::OutputFolderFor(full_output));
  } else {
    folders = tilvex::BatchOutputFolders(pictures, full_output);
  }
  tilvex::ProgressBar progress(!quiet && isatty(STDERR_FILENO));
  const bool batch = pictures.size() > 1;
  if (batch) {
    // No picture of the batch is ever replaced by another one's tiles, and
    // every picture's folder lies inside the output folder.
    settings.guarded_pictures = tilvex::GuardedPictures(pictures);
  }
  StopCutsOnSignals();
  int failed = 0;
  std::size_t i = 0;
  for (; i < pictures.size() && stop_signal == 0; ++i) {
    if (batch) {
      // Appended piece by piece rather than "[" + std::to_string(...): GCC 12
      // inlines that into a copy it wrongly takes for an overlapping one
      // (-Wrestrict).
      std::string label = "[";
      label += std::to_string(i + 1);
      label += '/';
      label += std::to_string(pictures.size());
      label += "] ";
      label += std::filesystem::path(pictures[i]).filename().string();
      progress.SetLabel(label);
      settings.must_lie_inside =
          full_output.empty() ? tilvex::FolderOfFile(pictures[i]) : full_output;
    }
    settings.output_folder = folders[i];
    const Outcome outcome = CutOne(pictures[i], settings, progress);
    if (outcome.stopped) {
      progress.EndLine();
      // Its output folder is as it was.
      std::cerr << pictures[i] << ": stopped; nothing of its cut was kept\n";
      return 128 + stop_signal;
    }
    if (outcome.message.empty()) {
      // The page is named once the cut is committed, one line a picture and
      // at once, so that a script reading the lines can open each page.
      if (!quiet && !outcome.page.empty()) {
        progress.EndLine();
        std::cout << outcome.page << std::endl;
      }
      continue;
    }
    ++failed;
    progress.EndLine();
    std::cerr << PictureMessage(pictures[i], outcome.message) << "\n";
  }
  if (stop_signal != 0) {
    // The signal came once a cut was committed: the next is not started.
    progress.EndLine();
    if (i < pictures.size()) std::cerr << pictures[i] << ": stopped before its cut began\n";
    return 128 + stop_signal;
  }
  return failed == 0 ? 0 : kExitError;
}
