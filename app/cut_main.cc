// tilvex-cut: cuts a picture into tiles and mosaic pages from the command
// line, with the same run and the same files as the desktop program.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "picture/error.h"
#include "picture/picture_formats.h"
#include "tiling/cutting_run.h"
#include "tiling/register_formats.h"
#include "tiling/tile_geometry.h"
#include "tiling/tile_source.h"

namespace {

// A run that fails once the options are accepted exits with 1, while a command line or tile size
// that is refused exits with 2, so a script can tell the two apart; success is 0.
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: tilvex-cut [options] PICTURE\n"
    "Cuts a picture (BMP, JPEG, GIF) into tiles and writes the mosaic pages.\n"
    "\n"
    "  -H, --tile-height N   tile height, 1..32 (default 32)\n"
    "  -W, --tile-width N    tile width, 1..40 (default 40)\n"
    "  -o, --output DIR      output folder (default: the picture's own folder)\n"
    "      --no-bmp          do not write .bmp tiles\n"
    "      --no-jpg          do not write .jpg tiles\n"
    "      --gif             write animated GIF tiles of a GIF picture (the default)\n"
    "      --no-gif          do not write animated GIF tiles\n"
    "  -q, --quiet           no progress line\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n";

// A one-line progress bar on a terminal, redrawn when the percentage moves.
class ProgressBar : public tilvex::CutObserver {
 public:
  // With `enabled` false Draw returns at once and line_open_ stays false, so EndLine writes
  // nothing either.
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}

  void Started(int tile_count) override {
    // The total has to be stored before the first Draw, which divides by it.
    total_ = tile_count;
    Draw(0);
  }
  void TileDone(int tiles_done) override {
    // The 100LL keeps the product in 64 bits, and a run of no tiles counts as 100 percent. With
    // 1000 tiles, tile 10 moves the figure to 1 percent and is drawn, while tiles 11 to 19 still
    // give 1 and are skipped.
    int percent = total_ > 0 ? static_cast<int>(100LL * tiles_done / total_) : 100;
    if (percent != last_percent_ || tiles_done == total_) Draw(tiles_done);
  }
  void SavingPages() override { EndLine(); }
  // Ends the progress line, if one is open, so that a message starts afresh.
  void EndLine() {
    // The flag makes a second call harmless: SavingPages ends the line, and the error handlers in
    // main call EndLine again.
    if (line_open_) std::fputs("\n", stderr);
    line_open_ = false;
  }

 private:
  void Draw(int done) {
    if (!enabled_) return;
    constexpr int kWidth = 30;
    int percent = total_ > 0 ? static_cast<int>(100LL * done / total_) : 100;
    last_percent_ = percent;
    // At 47 percent, 47 * 30 / 100 gives 14 marks and leaves 16 dots. `done` must not exceed
    // total_, or the count of dots below turns negative before its cast to an unsigned size.
    int filled = percent * kWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    // The carriage return without a newline makes each drawing overwrite the one before it, which
    // is why EndLine is needed before other text.
    std::fprintf(stderr, "\r[%s] %3d%%  %d/%d tiles", bar.c_str(), percent, done, total_);
    line_open_ = true;
    std::fflush(stderr);
  }

  bool enabled_;
  int total_ = 0;
  int last_percent_ = -1;
  bool line_open_ = false;
};

// Creates the output folder when the run starts writing, so that a picture
// that fails to open leaves no empty folder behind.
class FolderCreatingObserver : public tilvex::CutObserver {
 public:
  // `next` is kept by reference and has to outlive this observer; main declares the progress bar
  // outside the try block that holds the observer.
  FolderCreatingObserver(std::string folder, tilvex::CutObserver& next)
      : folder_(std::move(folder)), next_(next) {}

  void Started(int tile_count) override {
    std::error_code error;
    // A folder that already exists is no error here. A real failure goes to Fail with the system's
    // own message, ahead of the call that tells the next observer of the start.
    std::filesystem::create_directories(folder_, error);
    if (error) tilvex::Fail("Cannot create file \"" + folder_ + "\". " + error.message());
    next_.Started(tile_count);
  }
  void TileDone(int tiles_done) override { next_.TileDone(tiles_done); }
  void SavingPages() override { next_.SavingPages(); }
  void Finished() override { next_.Finished(); }

 private:
  std::string folder_;
  tilvex::CutObserver& next_;
};

// A path made absolute, so that every message names a file by its full path
// (as given when the working folder is gone).
std::string FullPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  // Normalising works on the text alone and follows no symbolic links: "pics/../a.gif" given in
  // /home/u becomes /home/u/a.gif.
  return error ? path : full.lexically_normal().string();
}

int UsageError(const std::string& message) {
  std::cerr << "tilvex-cut: " << message << "\n" << kUsage;
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Both sizes stay text until the options are read, so the last one given wins and the defaults
  // pass through the same check as typed values.
  std::string height_text = "32";
  std::string width_text = "40";
  std::string output;
  bool save_bmp = true;
  bool save_jpg = true;
  int gif = -1;  // -1: by the picture's kind
  bool quiet = false;

  // The values start above any character code, so options with no short form cannot collide with
  // letters such as 'H' in the switch.
  enum { kNoBmp = 256, kNoJpg, kGif, kNoGif, kVersion };
  // A null flag pointer makes getopt_long return the last field, so a long option and its short
  // form reach the same case. The entry of zeros ends the table.
  static const option kOptions[] = {
      {"tile-height", required_argument, nullptr, 'H'},
      {"tile-width", required_argument, nullptr, 'W'},
      {"output", required_argument, nullptr, 'o'},
      {"no-bmp", no_argument, nullptr, kNoBmp},
      {"no-jpg", no_argument, nullptr, kNoJpg},
      {"gif", no_argument, nullptr, kGif},
      {"no-gif", no_argument, nullptr, kNoGif},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  // Silences getopt's own messages; the cases below word them instead.
  opterr = 0;
  for (;;) {
    // The leading colon in the option string makes a missing value come back as ':' rather than as
    // an unknown option.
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
        // A value can be missing only when the option is the last word, and optind has then moved
        // past it, so the word before optind is that option.
        return UsageError(std::string("option needs a value: ") + argv[optind - 1]);
      default:
        return UsageError(std::string("unknown option: ") + argv[optind - 1]);
    }
  }
  // GNU getopt_long moves plain words behind the options, so one picture is left exactly when
  // optind is the last index. That test comes first because argv[optind] is null when no picture
  // was given.
  if (optind != argc - 1 || argv[optind][0] == '\0') {
    return UsageError("give exactly one picture file");
  }

  tilvex::CutSettings settings;
  try {
    // The same checks and warnings as the window: height first.
    if (!tilvex::ValidateTileSize(height_text, tilvex::kMaxTileHeight, &settings.tile_height)) {
      std::cerr << "Недопустимое значение высоты фрагмента!\n";
      return kExitUsage;
    }
    if (!tilvex::ValidateTileSize(width_text, tilvex::kMaxTileWidth, &settings.tile_width)) {
      std::cerr << "Недопустимое значение ширины фрагмента!\n";
      return kExitUsage;
    }
  } catch (const tilvex::Error& e) {
    std::cerr << tilvex::WithFullStop(e.what()) << "\n";
    return kExitUsage;
  }

  // Drawn only when standard error is a terminal, so a redirected log gets no carriage returns. It
  // lives outside the try block so that the handlers can end its line.
  ProgressBar progress(!quiet && isatty(STDERR_FILENO));
  try {
    tilvex::RegisterAllPictureFormats();
    const std::string path = FullPath(argv[optind]);
    // The paths are made absolute first, so even a bare "a.gif" names a folder.
    settings.output_folder =
        output.empty() ? tilvex::FolderOfFile(path) : tilvex::OutputFolderFor(FullPath(output));
    FolderCreatingObserver observer(settings.output_folder, progress);
    settings.save_bmp = save_bmp;
    settings.save_jpg = save_jpg;
    // Animated tiles are made of GIF pictures only, by default.
    std::string extension = tilvex::PictureExtension(path);
    // The cast to unsigned char is required: std::tolower is undefined for the negative values
    // that bytes beyond ASCII can have.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Both -1 and 1 let a GIF cut into animated tiles, so --gif merely undoes an earlier --no-gif
    // and changes nothing for a JPEG.
    settings.gif_mode = extension == "gif" && gif != 0;
    settings.source_path = path;
    if (settings.gif_mode) {
      std::unique_ptr<tilvex::Picture> picture = tilvex::LoadPictureAsViewed(path);
      tilvex::RunCut(*picture, settings, &observer);
    } else {
      // Read band by band where the format allows, so that a picture far
      // larger than memory still cuts.
      std::unique_ptr<tilvex::TileSource> source = tilvex::StreamingFileSource(path);
      tilvex::RunCutFrom(*source, settings, &observer);
    }
  } catch (const tilvex::Error& e) {
    // Without this the message would run on from the end of the progress line.
    progress.EndLine();
    std::cerr << tilvex::WithFullStop(e.what()) << "\n";
    return kExitError;
  } catch (const std::bad_alloc&) {
    progress.EndLine();
    std::cerr << "Out of memory.\n";
    return kExitError;
  }
  return 0;
}
