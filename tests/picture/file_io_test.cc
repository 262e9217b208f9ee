// Writing files under faults.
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

}  // namespace
}  // namespace tilvex
