// A cut commits whole or not at all: what it leaves in its output folder
// when it fails, is stopped or is killed, and what the next cut does with
// what a killed one left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "picture/error.h"
#include "picture/raster.h"
#include "tests/test_support.h"
#include "tiling/cut_stage.h"
#include "tiling/cutting_run.h"
#include "tiling/register_formats.h"
#include "tiling/tile_source.h"

namespace tilvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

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
    if (top == fail_at_row) Fail("PNG image is not valid: IDAT: CRC error");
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

// A run killed during its commit: the next cut finishes that commit.
TEST(CutCommitTest, ACommitCutShortIsFinishedNotThrownAway) {
  for (const bool committing : {true, false}) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
      CutStage stage(OutputFolderFor(dir.path().string()), "a.jpg");
      stage.Write("a.jpg", Bytes{'n', 'e', 'w'});
      if (committing)
        ::close(::open((stage.Folder() + ".commit").c_str(), O_CREAT | O_WRONLY, 0600));
      ::_exit(0);  // as if killed: nothing is cleared on the way out
    }
    ::waitpid(child, nullptr, 0);
    testing::WriteFileBytes(dir.path() / "a.jpg", Bytes{'o', 'l', 'd'});
    ClearAbandonedStages(OutputFolderFor(dir.path().string()));
    const auto want = committing ? std::map<std::string, Bytes>{{"a.jpg", Bytes{'n', 'e', 'w'}}}
                                 : std::map<std::string, Bytes>{{"a.jpg", Bytes{'o', 'l', 'd'}}};
    EXPECT_EQ(Snapshot(dir.path()), want) << (committing ? "committing" : "writing");
  }
}

// Only folders a cut staged, whose lock nobody holds, are ever cleared:
// files and folders that merely look like them stay, and so does the
// staging folder of a cut still running.
TEST(CutCommitTest, NothingButAbandonedStagesIsRemoved) {
  TempDir dir;
  const fs::path folder = dir.path();
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t running = ::fork();
  if (running == 0) {
    CutStage stage(OutputFolderFor(folder.string()), "x");
    stage.Write("01-01.jpg", Bytes{'r'});
    char byte = 0;
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(hold[0], &byte, 1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  testing::WriteFileBytes(folder / ".notes.txt.tilvex-4000000-1.tmp", Bytes{'u'});
  fs::create_directory(folder / ".tilvex-cut-mine");
  testing::WriteFileBytes(folder / ".tilvex-cut-mine" / "plan.txt", Bytes{'u'});
  fs::create_directory(folder / ".tilvex-cut-other");
  testing::WriteFileBytes(folder / ".tilvex-cut-other" / ".lock", Bytes{'u'});
  testing::WriteFileBytes(folder / ".tilvex-cut-other" / "01-01.jpg", Bytes{'u'});
  fs::create_symlink(dir.path() / ".tilvex-cut-mine", folder / ".tilvex-cut-link");
  const auto before = Snapshot(folder);

  Raster picture = testing::PhotoLikeRaster(10, 10, 1);
  RunCut(picture, SettingsFor(folder), nullptr);
  auto after = Snapshot(folder);
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(after.count(name), 1u) << name << " was removed";
  }
  (void)!::write(hold[1], &byte, 1);
  ::waitpid(running, nullptr, 0);
}

}  // namespace
}  // namespace tilvex
