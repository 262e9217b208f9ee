// tilvex-cut: cuts pictures into tiles and mosaic pages from the command
// line, with the same run and the same files as the desktop program. The
// command line is read (cut_options.cc), the pictures cut one after
// another, and each outcome reported on a line of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/batch_folders.h"
#include "app/cli/cut_options.h"
#include "app/cli/cut_progress.h"
#include "app/cli/standard_input.h"
#include "picture/error.h"
#include "picture/messages.h"
#include "tiling/cut_job.h"
#include "tiling/register_formats.h"

namespace {

using tilvex::CutOptions;
using tilvex::CutSettings;

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Reporting: every message is one line on standard error that starts with
// the program's name.

void ReportLine(const std::string& text) { std::cerr << "tilvex-cut: " << text << "\n"; }

int ReportUsageError(const std::string& problem) {
  ReportLine(problem);
  std::cerr << "Try 'tilvex-cut --help'.\n";
  return kExitUsage;
}

// The line that tells why a picture's cut failed, with a full stop: the
// fault's text, the picture's file called `name` where the fault names it,
// after `name` unless the text names it already.
std::string FailureLine(const std::string& name, const std::string& path, const tilvex::Error& e) {
  tilvex::FaultValues values = e.values();
  if (values.file == path) values.file = name;
  std::string message = tilvex::WithFullStop(tilvex::EnglishMessage(e.fault(), values));
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  if (message.find(name) != std::string::npos) return message;
  return name + ": " + message;
}

// Running the cuts.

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

// A picture to cut: the file the cut reads, and the name messages give it.
struct Picture {
  std::string path;
  std::string name;
};

// How the cut of one picture ended: stopped, failed with a message line, or
// cut, with the full path of the page that shows its tiles (empty when no
// page does).
struct Outcome {
  bool stopped = false;
  std::string failure;
  std::string page;
};

Outcome CutOne(const Picture& picture, const CutSettings& settings, tilvex::ProgressBar& progress) {
  try {
    tilvex::CutJob job(settings);
    current_job = &job;
    struct Forget {
      ~Forget() { current_job = nullptr; }
    } forget;
    if (stop_signal != 0) job.RequestStop();
    const tilvex::CutSummary summary = job.RunFile(picture.path, &progress);
    if (summary.stopped || summary.result_page.empty()) return {summary.stopped, {}, {}};
    return {false, {}, summary.output_folder + summary.result_page};
  } catch (const tilvex::Error& e) {
    return {false, FailureLine(picture.name, picture.path, e), {}};
  } catch (const std::bad_alloc&) {
    return {false,
            FailureLine(picture.name, picture.path, tilvex::Error(tilvex::Fault::kOutOfMemory)),
            {}};
  }
}

// The progress line's label of picture `i` of a batch: "[2/5] holiday.jpg".
std::string BatchLabel(std::size_t i, const std::vector<Picture>& pictures) {
  // Appended piece by piece rather than "[" + std::to_string(...): GCC 12
  // inlines that into a copy it wrongly takes for an overlapping one
  // (-Wrestrict).
  std::string label = "[";
  label += std::to_string(i + 1);
  label += '/';
  label += std::to_string(pictures.size());
  label += "] ";
  label += std::filesystem::path(pictures[i].path).filename().string();
  return label;
}

// Cuts every picture, one after another, each run using every core; the
// exit status.
int RunCuts(const CutOptions& options) {
  CutSettings settings = options.settings;
  std::vector<Picture> pictures;
  std::optional<tilvex::StandardInputPicture> standard_input;
  if (options.pictures.front() == tilvex::kStandardInputName) {
    try {
      standard_input.emplace();
    } catch (const tilvex::Error& e) {
      ReportLine(FailureLine(tilvex::kStandardInputLabel, {}, e));
      return kExitError;
    }
    pictures.push_back({standard_input->Path(), tilvex::kStandardInputLabel});
    // The file standard input is, when it is one, is the user's picture.
    settings.batch = std::make_shared<tilvex::CutBatch>(
        std::vector<std::string>{tilvex::StandardInputPicture::InputFilePath()});
  } else {
    for (const std::string& path : options.pictures) pictures.push_back({path, path});
  }

  // One picture goes into the output folder itself; several go each into a
  // folder of its own.
  if (const std::string problem = OutputFolderProblem(options.output); !problem.empty()) {
    ReportLine(problem);
    return kExitError;
  }
  std::vector<std::string> folders;
  const bool batch = pictures.size() > 1;
  if (!batch) {
    folders.push_back(options.output.empty() ? tilvex::FolderOfFile(pictures[0].path)
                                             : tilvex::OutputFolderFor(options.output));
  } else {
    folders = tilvex::BatchOutputFolders(options.pictures, options.output);
    // No picture of the batch is ever replaced by another one's tiles, and
    // every picture's folder lies inside the output folder.
    settings.batch = std::make_shared<tilvex::CutBatch>(options.pictures);
  }
  tilvex::ProgressBar progress(!options.quiet && isatty(STDERR_FILENO));
  StopCutsOnSignals();
  int failed = 0;
  std::size_t i = 0;
  for (; i < pictures.size() && stop_signal == 0; ++i) {
    if (batch) {
      progress.SetLabel(BatchLabel(i, pictures));
      settings.must_lie_inside =
          options.output.empty() ? tilvex::FolderOfFile(pictures[i].path) : options.output;
    }
    settings.output_folder = folders[i];
    const Outcome outcome = CutOne(pictures[i], settings, progress);
    progress.EndLine();
    if (outcome.stopped) {
      // Its output folder is as it was.
      ReportLine(pictures[i].name + ": stopped; nothing of its cut was kept");
      return 128 + stop_signal;
    }
    if (!outcome.failure.empty()) {
      ++failed;
      ReportLine(outcome.failure);
      continue;
    }
    // The page is named once the cut is committed, one line a picture and
    // at once, so that a script reading the lines can open each page.
    if (!options.quiet && !outcome.page.empty()) std::cout << outcome.page << std::endl;
  }
  if (stop_signal != 0) {
    // The signal came once a cut was committed: the next is not started.
    if (i < pictures.size()) ReportLine(pictures[i].name + ": stopped before its cut began");
    return 128 + stop_signal;
  }
  return failed == 0 ? 0 : kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  tilvex::RegisterAllPictureFormats();
  const tilvex::CommandLine line = tilvex::ParseCommandLine(argc, argv);
  switch (line.action) {
    case tilvex::CommandLine::Action::kHelp:
      std::cout << tilvex::kCutUsage;
      return 0;
    case tilvex::CommandLine::Action::kVersion:
      std::cout << "tilvex-cut " TILVEX_VERSION "\n";
      return 0;
    case tilvex::CommandLine::Action::kUsageError:
      return ReportUsageError(line.problem);
    case tilvex::CommandLine::Action::kCut:
      break;
  }
  // A file size limit (ulimit -f) makes a write fail with EFBIG, reported
  // as any other failed write, instead of ending the program mid-cut.
  std::signal(SIGXFSZ, SIG_IGN);
  const int status = RunCuts(line.options);
  // A page line that could not be written is a failure a script must see.
  if (!(std::cout << std::flush)) {
    ReportLine("standard output: write error");
    return status == 0 ? kExitError : status;
  }
  return status;
}
