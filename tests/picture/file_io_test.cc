// Writing files under faults, and the temporary files a killed run leaves.
#include "picture/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "picture/error.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The message with which WriteFileReplacing fails in a child process
// whose files may grow to `limit` bytes, as on a disk that fills up.
std::string WriteErrorWithFileSizeLimit(const std::string& path, std::size_t bytes, rlim_t limit) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "test: no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::string message = "no failure";
    try {
      WriteFileReplacing(path, Bytes(bytes, 7));
    } catch (const Error& e) {
      message = e.what();
    }
    ssize_t ignored = ::write(pipe_ends[1], message.data(), message.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(pipe_ends[0]);
  ::waitpid(child, nullptr, 0);
  return message;
}

TEST(WriteFileTest, AFullDiskNamesTheFileAndLeavesNothingBehind) {
  testing::TempDir dir;
  const std::string path = dir.File("01-01.bmp");
  EXPECT_EQ(WriteErrorWithFileSizeLimit(path, 5000, 1000),
            "Cannot create file \"" + path + "\". File too large");
  EXPECT_TRUE(FilesIn(dir.path()).empty());
  EXPECT_EQ(WriteErrorWithFileSizeLimit(path, 500, 1000), "no failure");
  EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"01-01.bmp"});
}

// The id of a process that has ended.
pid_t EndedProcess() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(WriteFileTest, LeftoversOfEndedWritersAreRemovedAndNothingElse) {
  testing::TempDir dir;
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {".01-01.jpg.tilvex-" + ended + "-3.tmp", true},
      {".view_bmp.htm.tilvex-" + ended + "-0.tmp", true},
      {".01-01.jpg.tilvex-" + running + "-3.tmp", false},  // its writer still runs
      {".01-01.jpg.tilvex-" + self + "-3.tmp", false},
      {"01-01.jpg.tilvex-" + ended + "-3.tmp", false},  // not hidden: not ours
      {".01-01.jpg.tilvex-" + ended + "-3.tmp.bak", false},
      {".01-01.jpg.tilvex-" + ended + ".tmp", false},
      {".01-01.jpg.tilvex-x" + ended + "-3.tmp", false},
      {".tilvex-" + ended + "-3.tmp", false},
      {"notes.tmp", false},
      {"01-01.jpg", false},
  };
  for (const Case& c : cases) testing::WriteFileBytes(dir.path() / c.name, Bytes{'x'});
  // Only regular files are ever removed.
  const std::string folder = ".02-02.jpg.tilvex-" + ended + "-1.tmp";
  std::filesystem::create_directory(dir.path() / folder);

  RemoveLeftoverTemporaries(dir.path().string() + "/");
  std::set<std::string> left = FilesIn(dir.path());
  for (const Case& c : cases) EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
  EXPECT_EQ(left.count(folder), 1u);
}

}  // namespace
}  // namespace tilvex
