// A cut commits whole or not at all: what it leaves in its output folder
// when it fails, is stopped or is killed, and what the next cut does with
// what a killed one left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "picture/error.h"
#include "picture/raster.h"
#include "tests/cut_support.h"
#include "tests/test_support.h"
#include "tiling/commit_hook.h"
#include "tiling/cut_job.h"
#include "tiling/register_formats.h"
#include "tiling/stage_folder.h"
#include "tiling/tile_source.h"

namespace tilvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Every file under `folder`, hidden ones and those in sub-folders too, with
// its bytes; folders as "name/".
std::map<std::string, Bytes> Snapshot(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory()) {
      files[name + "/"] = {};
    } else {
      files[name] = testing::ReadFileBytes(entry.path());
    }
  }
  return files;
}

// A picture's rows from a raster, which can fail or call back at a row.
class RasterRows final : public TileSource {
 public:
  explicit RasterRows(Raster raster) : raster_(std::move(raster)) {}
  int Width() const override { return raster_.Width(); }
  int Height() const override { return raster_.Height(); }
  RowBand Rows(int top, int) override {
    if (top == fail_at_row) Fail(Fault::kInvalidPng, {.text = "IDAT: CRC error"});
    return {&raster_, 0};
  }
  int fail_at_row = -1;

 private:
  Raster raster_;
};

CutSettings SettingsFor(const fs::path& folder) {
  CutSettings settings;
  settings.output_folder = OutputFolderFor(folder.string());
  return settings;
}

// A folder that holds an older cut of another picture and a file of the
// user's.
void FillWithOlderCut(const fs::path& folder) {
  Raster older = testing::PhotoLikeRaster(120, 100, 9);
  RunCut(older, SettingsFor(folder), nullptr);
  testing::WriteFileBytes(folder / "notes.txt", Bytes{'k', 'e', 'e', 'p'});
}

TEST(CutCommitTest, AFailureHalfwayLeavesTheFolderAsItWas) {
  TempDir dir;
  FillWithOlderCut(dir.path());
  const auto before = Snapshot(dir.path());
  RasterRows source(testing::PhotoLikeRaster(200, 320, 3));
  source.fail_at_row = 6 * 32;  // after 60% of the rows
  EXPECT_EQ(testing::ErrorOf([&] { RunCutFrom(source, SettingsFor(dir.path()), nullptr); }),
            "PNG image is not valid: IDAT: CRC error");
  EXPECT_EQ(Snapshot(dir.path()), before);
}

// The same with a real file read in bands: a PNG cut short after 60% of its
// rows, and one whose data fails its CRC.
TEST(CutCommitTest, APngThatFailsHalfwayLeavesTheFolderAsItWas) {
  RegisterAllPictureFormats();
  TempDir dir, pictures;
  FillWithOlderCut(dir.path());
  const auto before = Snapshot(dir.path());
  testing::WritePng(testing::PhotoLikeRaster(200, 320, 3), pictures.path() / "whole.png");
  const Bytes whole = testing::ReadFileBytes(pictures.path() / "whole.png");
  Bytes cut_short(whole.begin(), whole.begin() + whole.size() * 6 / 10);
  testing::WriteFileBytes(pictures.path() / "short.png", cut_short);
  Bytes bad_crc = whole;
  bad_crc[bad_crc.size() - 16] ^= 0x55;  // inside the last data chunk's CRC
  testing::WriteFileBytes(pictures.path() / "crc.png", bad_crc);
  for (const char* name : {"short.png", "crc.png"}) {
    CutJob job(SettingsFor(dir.path()));
    EXPECT_NE(testing::ErrorOf([&] { job.RunFile((pictures.path() / name).string(), nullptr); }),
              testing::kNoFailure)
        << name;
    EXPECT_EQ(Snapshot(dir.path()), before) << name;
  }
}

TEST(CutCommitTest, AStopRequestLeavesTheFolderAsItWas) {
  TempDir dir;
  FillWithOlderCut(dir.path());
  const auto before = Snapshot(dir.path());
  CutJob job(SettingsFor(dir.path()));
  class StopAt : public CutObserver {
   public:
    explicit StopAt(CutJob& job) : job_(job) {}
    void TileDone(int done) override {
      if (done == 7) job_.RequestStop();
      last = done;
    }
    int last = 0;

   private:
    CutJob& job_;
  } observer(job);
  Raster picture = testing::PhotoLikeRaster(400, 320, 3);
  const CutSummary summary = job.Run(picture, &observer);
  EXPECT_TRUE(summary.stopped);
  EXPECT_LT(observer.last, 100);
  EXPECT_EQ(Snapshot(dir.path()), before);
}

// The folders a cut made for itself go again when it does not commit.
TEST(CutCommitTest, FoldersMadeByACutThatFailsAreRemoved) {
  TempDir dir;
  CutSettings settings = SettingsFor(dir.path() / "a" / "b");
  settings.create_folder = true;
  RasterRows source(testing::PhotoLikeRaster(50, 80, 3));
  source.fail_at_row = 32;
  EXPECT_NE(testing::ErrorOf([&] { RunCutFrom(source, settings, nullptr); }), testing::kNoFailure);
  EXPECT_TRUE(Snapshot(dir.path()).empty());
  source.fail_at_row = -1;
  RunCutFrom(source, settings, nullptr);
  EXPECT_TRUE(fs::exists(dir.path() / "a" / "b" / "3-2.jpg"));
}

// A run killed mid-cut leaves its staging folder; the next cut into the
// folder removes it and writes every tile as a cut into a clean folder does.
TEST(CutCommitTest, TheNextCutRemovesWhatAKilledCutLeft) {
  TempDir dir, clean;
  Raster picture = testing::PhotoLikeRaster(300, 200, 4);
  const pid_t child = ::fork();
  if (child == 0) {
    class Die : public CutObserver {
      void TileDone(int done) override {
        if (done == 20) ::raise(SIGKILL);
      }
    } die;
    RunCut(picture, SettingsFor(dir.path()), &die);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  bool stage_left = false;
  for (const auto& [name, bytes] : Snapshot(dir.path())) {
    if (name.starts_with(".tilvex-cut-")) stage_left = true;
  }
  EXPECT_TRUE(stage_left) << "the killed cut left nothing to clear";

  RunCut(picture, SettingsFor(dir.path()), nullptr);
  RunCut(picture, SettingsFor(clean.path()), nullptr);
  EXPECT_EQ(Snapshot(dir.path()), Snapshot(clean.path()));
}

// Runs `cut` in a child process whose commit hook does `at_step` (stop or
// kill itself, change the folder); returns the child's id.
pid_t CutInChild(const std::function<void()>& cut,
                 const std::function<void(CommitStep, std::int64_t)>& at_step) {
  const pid_t child = ::fork();
  if (child == 0) {
    SetCommitHook(at_step);
    try {
      cut();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  return child;
}

int WaitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// The output folder of the commit tests: an existing folder, committed file
// by file, or a new one, made whole beside its place and renamed into it.
struct Target {
  const char* name;
  bool new_folder;
  // The output folder in `dir`, made (with an older cut and a file of the
  // user's in it) when it is not new.
  fs::path In(const fs::path& dir) const {
    const fs::path folder = dir / "out";
    if (!new_folder) {
      fs::create_directory(folder);
      FillWithOlderCut(folder);
    }
    return folder;
  }
};
constexpr Target kTargets[] = {{"existing folder", false}, {"new folder", true}};

CutSettings MakingSettingsFor(const fs::path& folder) {
  CutSettings settings = SettingsFor(folder);
  settings.create_folder = true;
  return settings;
}

// Two cuts into one folder, the first paused in its commit while the second
// runs: the second waits, and the folder ends with both as if run one after
// the other.
TEST(CutCommitTest, TwoCutsIntoOneFolderCommitOneAfterTheOther) {
  Raster first = testing::PhotoLikeRaster(400, 320, 5);
  Raster second = testing::PhotoLikeRaster(200, 160, 6);
  for (const Target& target : kTargets) {
    TempDir dir, clean;
    const fs::path folder = target.In(dir.path());
    const pid_t paused = CutInChild([&] { RunCut(first, MakingSettingsFor(folder), nullptr); },
                                    [](CommitStep step, std::int64_t) {
                                      if (step == CommitStep::kMarked) ::raise(SIGSTOP);
                                    });
    int status = 0;
    ASSERT_EQ(::waitpid(paused, &status, WUNTRACED), paused);
    ASSERT_TRUE(WIFSTOPPED(status));
    const pid_t waiting =
        CutInChild([&] { RunCut(second, MakingSettingsFor(folder), nullptr); }, {});
    ::usleep(300 * 1000);
    EXPECT_EQ(::waitpid(waiting, &status, WNOHANG), 0) << target.name << ": no wait";
    ::kill(paused, SIGCONT);
    EXPECT_EQ(WaitFor(paused), 0) << target.name;
    EXPECT_EQ(WaitFor(waiting), 0) << target.name;

    const fs::path clean_folder = target.In(clean.path());
    RunCut(first, MakingSettingsFor(clean_folder), nullptr);
    RunCut(second, MakingSettingsFor(clean_folder), nullptr);
    EXPECT_EQ(Snapshot(dir.path()), Snapshot(clean.path())) << target.name;
  }
}

// A cut killed at each step of its commit, then a new cut of another
// picture: the folder holds the older cut, the killed one where its commit
// had begun, and the new one on top, and nothing else. A new folder appears
// whole or not at all.
TEST(CutCommitTest, AKillAtEveryStepOfTheCommitLeavesOneWholeCut) {
  struct Case {
    const char* name;
    CommitStep step;
    std::int64_t index;
    // Whether the killed cut is in the folder, for an existing folder and
    // for a new one (which has no moves before its one rename).
    bool counts_in_existing;
    bool counts_in_new;
  };
  const Case cases[] = {
      {"staged", CommitStep::kStaged, -1, false, false},
      {"locked", CommitStep::kLocked, -1, false, false},
      {"marked", CommitStep::kMarked, -1, true, false},
      {"first moved", CommitStep::kMoved, 0, true, false},
      {"half moved", CommitStep::kMoved, 120, true, false},
      {"all moved", CommitStep::kAllMoved, -1, true, true},
      {"cleared", CommitStep::kCleared, -1, true, true},
  };
  Raster killed = testing::PhotoLikeRaster(400, 320, 7);  // 10 x 10 tiles
  Raster next = testing::PhotoLikeRaster(200, 160, 8);    // 5 x 5 tiles
  for (const Target& target : kTargets) {
    for (const Case& c : cases) {
      if (target.new_folder && c.step == CommitStep::kMoved) continue;
      TempDir dir, clean;
      const fs::path folder = target.In(dir.path());
      const pid_t child = CutInChild([&] { RunCut(killed, MakingSettingsFor(folder), nullptr); },
                                     [&](CommitStep step, std::int64_t index) {
                                       if (step == c.step && index == c.index) ::raise(SIGKILL);
                                     });
      ASSERT_TRUE(WIFSIGNALED(WaitFor(child))) << target.name << ", " << c.name;
      const bool counts = target.new_folder ? c.counts_in_new : c.counts_in_existing;
      if (target.new_folder) {
        EXPECT_EQ(fs::exists(folder), counts) << c.name;
      }
      RunCut(next, MakingSettingsFor(folder), nullptr);

      const fs::path clean_folder = target.In(clean.path());
      if (counts) RunCut(killed, MakingSettingsFor(clean_folder), nullptr);
      RunCut(next, MakingSettingsFor(clean_folder), nullptr);
      EXPECT_EQ(Snapshot(dir.path()), Snapshot(clean.path())) << target.name << ", " << c.name;
    }
  }
}

// A new folder that another program makes while the cut runs: the cut's
// files join it as they would join any existing folder.
TEST(CutCommitTest, ANewFolderMadeMeanwhileIsJoined) {
  TempDir dir, clean;
  const fs::path folder = dir.path() / "out";
  SetCommitHook([&](CommitStep step, std::int64_t) {
    if (step != CommitStep::kStaged) return;
    fs::create_directory(folder);
    testing::WriteFileBytes(folder / "notes.txt", Bytes{'k', 'e', 'e', 'p'});
  });
  Raster picture = testing::PhotoLikeRaster(200, 160, 3);
  RunCut(picture, MakingSettingsFor(folder), nullptr);
  SetCommitHook({});
  fs::create_directory(clean.path() / "out");
  testing::WriteFileBytes(clean.path() / "out" / "notes.txt", Bytes{'k', 'e', 'e', 'p'});
  RunCut(picture, SettingsFor(clean.path() / "out"), nullptr);
  EXPECT_EQ(Snapshot(dir.path()), Snapshot(clean.path()));
}

// A move that fails in the middle of a commit (a folder put under a later
// name after the check) undoes the moves before it: the folder is as it was
// and the staging folder is gone.
TEST(CutCommitTest, AMoveThatFailsUndoesTheCommit) {
  TempDir dir;
  FillWithOlderCut(dir.path());
  const auto before = Snapshot(dir.path());
  SetCommitHook([&](CommitStep step, std::int64_t) {
    if (step == CommitStep::kMarked) fs::create_directory(dir.path() / "08-01.jpg");
  });
  Raster picture = testing::PhotoLikeRaster(400, 320, 3);
  const std::string error =
      testing::ErrorOf([&] { RunCut(picture, SettingsFor(dir.path()), nullptr); });
  SetCommitHook({});
  EXPECT_EQ(error, "Cannot create file \"" + OutputFolderFor(dir.path().string()) +
                       "08-01.jpg\". Is a directory");
  auto after = Snapshot(dir.path());
  after.erase("08-01.jpg/");
  EXPECT_EQ(after, before);
}

// A failed commit killed while it puts its files back: every file is then
// in place or in the staging folder, and the next cut finishes the killed
// one whole from its mark, never leaving a mix of the two cuts.
TEST(CutCommitTest, AKillWhileAFailedCommitIsUndoneLeavesOneWholeCut) {
  TempDir dir, clean;
  FillWithOlderCut(dir.path());
  Raster killed = testing::PhotoLikeRaster(400, 320, 3);  // 10 x 10 tiles
  Raster next = testing::PhotoLikeRaster(200, 160, 4);
  const fs::path obstacle = dir.path() / "08-01.jpg";
  const pid_t child = CutInChild([&] { RunCut(killed, SettingsFor(dir.path()), nullptr); },
                                 [&](CommitStep step, std::int64_t index) {
                                   if (step == CommitStep::kMarked) fs::create_directory(obstacle);
                                   if (step == CommitStep::kPutBack && index == 3) ::raise(SIGKILL);
                                 });
  ASSERT_TRUE(WIFSIGNALED(WaitFor(child)));
  fs::remove(obstacle);
  RunCut(next, SettingsFor(dir.path()), nullptr);

  FillWithOlderCut(clean.path());
  RunCut(killed, SettingsFor(clean.path()), nullptr);
  RunCut(next, SettingsFor(clean.path()), nullptr);
  EXPECT_EQ(Snapshot(dir.path()), Snapshot(clean.path()));
}

// Whatever stood under a tile's name, a link or a pipe too, is replaced
// without leaving the staging folder behind, and what a link pointed to is
// untouched.
TEST(CutCommitTest, LinksAndPipesUnderTileNamesLeaveNoStagingFolder) {
  TempDir dir;
  const fs::path folder = dir.path() / "out";
  fs::create_directory(folder);
  testing::WriteFileBytes(dir.path() / "target.txt", ToBytes("keep"));
  fs::create_symlink(dir.path() / "target.txt", folder / "1-1.jpg");
  ASSERT_EQ(::mkfifo((folder / "1-2.bmp").c_str(), 0644), 0);
  Raster picture = testing::PhotoLikeRaster(200, 160, 3);
  RunCut(picture, SettingsFor(folder), nullptr);
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(kStagePrefix)) << entry.path();
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "1-1.jpg")));
  EXPECT_EQ(testing::ReadFileBytes(dir.path() / "target.txt"), ToBytes("keep"));
}

// The output folder under the cut's path is the one it writes into, or
// none: a link put in a new folder's place meanwhile is not followed out of
// the batch's folder, and a folder moved away meanwhile fails the cut
// before anything moves. A folder named as a staging folder is refused.
TEST(CutCommitTest, TheFolderAtTheOutputPathIsTheOneCommittedInto) {
  Raster picture = testing::PhotoLikeRaster(200, 160, 3);
  {
    TempDir dir;
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory(dir.path() / "out");
    CutSettings settings = MakingSettingsFor(dir.path() / "out" / "b");
    settings.must_lie_inside = (dir.path() / "out").string();
    SetCommitHook([&](CommitStep step, std::int64_t) {
      if (step == CommitStep::kStaged)
        fs::create_directory_symlink(elsewhere, dir.path() / "out" / "b");
    });
    const std::string error = testing::ErrorOf([&] { RunCut(picture, settings, nullptr); });
    SetCommitHook({});
    EXPECT_NE(error.find("lies outside the output folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
  {
    TempDir dir;
    const fs::path folder = dir.path() / "out";
    fs::create_directory(folder);
    FillWithOlderCut(folder);
    const auto before = Snapshot(folder);
    SetCommitHook([&](CommitStep step, std::int64_t) {
      if (step != CommitStep::kLocked) return;
      fs::rename(folder, dir.path() / "moved");
      fs::create_directory(folder);
    });
    const std::string error =
        testing::ErrorOf([&] { RunCut(picture, SettingsFor(folder), nullptr); });
    SetCommitHook({});
    EXPECT_EQ(error, "Folder \"" + OutputFolderFor(folder.string()) +
                         "\" was moved or replaced during the cut; nothing of the cut was kept");
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(Snapshot(dir.path() / "moved"), before);
  }
  {
    TempDir dir;
    const fs::path folder = dir.path() / ".tilvex-cut-Holiday1";
    const std::string error =
        testing::ErrorOf([&] { RunCut(picture, MakingSettingsFor(folder), nullptr); });
    EXPECT_NE(error.find("has a name kept for the hidden folders of cuts"), std::string::npos)
        << error;
    EXPECT_FALSE(fs::exists(folder));
  }
}

// What a killed commit left is finished under a cut's guards: a picture
// being cut that now stands under one of its names is kept, and so is a
// folder; only names a cut writes are ever moved.
TEST(CutCommitTest, RecoveryKeepsThePicturesOfTheNextCutAndFilesNoCutWrites) {
  RegisterAllPictureFormats();
  TempDir dir;
  Raster killed = testing::PhotoLikeRaster(400, 320, 7);
  const pid_t child = CutInChild([&] { RunCut(killed, SettingsFor(dir.path()), nullptr); },
                                 [](CommitStep step, std::int64_t index) {
                                   if (step == CommitStep::kMoved && index == 5) ::raise(SIGKILL);
                                 });
  ASSERT_TRUE(WIFSIGNALED(WaitFor(child)));
  // The user saves a picture under a name the killed commit had yet to
  // move, and cuts it into the same folder.
  const fs::path picture = dir.path() / "10-10.jpg";
  testing::WritePng(testing::PhotoLikeRaster(30, 20, 2), picture);
  const Bytes picture_bytes = testing::ReadFileBytes(picture);
  fs::create_directory(dir.path() / "10-09.jpg");

  // A staging folder with a valid signature whose mark names a file no cut
  // writes.
  const fs::path forged = dir.path() / ".tilvex-cut-Forged00";
  fs::create_directory(forged);
  testing::WriteFileBytes(forged / kStageLockName, ToBytes(kStageSignature));
  testing::WriteFileBytes(forged / ".commit",
                          ToBytes("Tilvex commit: files to move into place\nreport.txt\n"));
  testing::WriteFileBytes(forged / "report.txt", Bytes{'f', 'o', 'r', 'g', 'e', 'd'});
  testing::WriteFileBytes(dir.path() / "report.txt", Bytes{'m', 'i', 'n', 'e'});

  CutJob job(SettingsFor(dir.path()));
  job.RunFile(picture.string(), nullptr);
  EXPECT_EQ(testing::ReadFileBytes(picture), picture_bytes);
  EXPECT_TRUE(fs::is_directory(dir.path() / "10-09.jpg"));
  EXPECT_TRUE(fs::exists(dir.path() / "10-08.jpg")) << "the killed commit was not finished";
  EXPECT_EQ(testing::ReadFileBytes(dir.path() / "report.txt"), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(fs::exists(forged / "report.txt"));
  for (const auto& [name, bytes] : Snapshot(dir.path())) {
    if (name.starts_with(".tilvex-cut-") && !name.starts_with(".tilvex-cut-Forged00"))
      ADD_FAILURE() << name << " was left";
  }
}

// Only folders a cut staged, whose lock nobody holds, are ever cleared:
// files and folders that merely look like them stay, and so does the
// staging folder of a cut still running. A folder of a cut killed before it
// was signed is recognised by its name and removed when empty.
TEST(CutCommitTest, NothingButAbandonedStagesIsRemoved) {
  TempDir dir;
  const fs::path folder = dir.path();
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  Raster picture = testing::PhotoLikeRaster(10, 10, 1);
  const pid_t running = CutInChild([&] { RunCut(picture, SettingsFor(folder), nullptr); },
                                   [&](CommitStep step, std::int64_t) {
                                     if (step != CommitStep::kStaged) return;
                                     char byte = 0;
                                     (void)!::write(ready[1], &byte, 1);
                                     (void)!::read(hold[0], &byte, 1);
                                   });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  testing::WriteFileBytes(folder / ".notes.txt.tilvex-4000000-1.tmp", Bytes{'u'});
  fs::create_directory(folder / ".tilvex-cut-mine");
  fs::create_directory(folder / ".tilvex-cut-mine" / "plan");
  fs::create_directory(folder / ".tilvex-cut-other");
  testing::WriteFileBytes(folder / ".tilvex-cut-other" / kStageLockName, Bytes{'u'});
  testing::WriteFileBytes(folder / ".tilvex-cut-other" / "01-01.jpg", Bytes{'u'});
  fs::create_directory(folder / ".tilvex-cut-Longer123");
  fs::create_symlink(dir.path() / ".tilvex-cut-mine", folder / ".tilvex-cut-link");
  const auto before = Snapshot(folder);
  // Left by cuts killed before they signed their folder.
  fs::create_directory(folder / ".tilvex-cut-Unsigned");
  fs::create_directory(folder / ".tilvex-cut-NoSign00");
  testing::WriteFileBytes(folder / ".tilvex-cut-NoSign00" / kStageLockName, Bytes{});

  RunCut(picture, SettingsFor(folder), nullptr);
  auto after = Snapshot(folder);
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(after.count(name), 1u) << name << " was removed";
  }
  EXPECT_FALSE(fs::exists(folder / ".tilvex-cut-Unsigned"));
  EXPECT_FALSE(fs::exists(folder / ".tilvex-cut-NoSign00"));
  (void)!::write(hold[1], &byte, 1);
  EXPECT_EQ(WaitFor(running), 0);
}

// In a shared folder with the sticky bit, another user's file under a tile
// name cannot be replaced: the cut fails before anything is moved. Needs
// root, to make the other users.
TEST(CutCommitTest, AnotherUsersFileInAStickyFolderFailsTheCutBeforeTheCommit) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  TempDir dir;
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  testing::WriteFileBytes(shared / "3-3.jpg", Bytes{'t', 'h', 'e', 'i', 'r', 's'});
  ASSERT_EQ(::chown((shared / "3-3.jpg").c_str(), 65533, 65533), 0);
  const auto before = Snapshot(shared);
  Raster picture = testing::PhotoLikeRaster(200, 160, 3);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const std::string error =
        testing::ErrorOf([&] { RunCut(picture, SettingsFor(shared), nullptr); });
    (void)!::write(report[1], error.data(), error.size());
    ::_exit(0);
  }
  ::close(report[1]);
  EXPECT_EQ(WaitFor(child), 0);
  std::string error(512, '\0');
  error.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, ::read(report[0], error.data(), 512))));
  EXPECT_EQ(error, "Cannot create file \"" + OutputFolderFor(shared.string()) +
                       "3-3.jpg\". Operation not permitted");
  EXPECT_EQ(Snapshot(shared), before);
}

}  // namespace
}  // namespace tilvex
