// Helpers shared by the tests: temporary folders, the corpus, fixtures.
#ifndef TILVEX_TESTS_TEST_SUPPORT_H_
#define TILVEX_TESTS_TEST_SUPPORT_H_

#include <filesystem>
#include <string>

#include "picture/picture.h"

namespace tilvex::testing {

// The public test corpus (shared/corpus beside the checkout).
std::filesystem::path CorpusDir();
std::filesystem::path SourceDir();

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, ByteSpan bytes);
// Runs a shell command; returns its exit status.
int RunCommand(const std::string& command);
// True when the program is found on PATH.
bool HaveProgram(const std::string& name);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_TEST_SUPPORT_H_
