// Helpers shared by the tests: temporary folders, the corpus, fixtures.
#ifndef TILVEX_TESTS_TEST_SUPPORT_H_
#define TILVEX_TESTS_TEST_SUPPORT_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex::testing {

// Built with AddressSanitizer, which maps terabytes of shadow memory: a
// limit on address space cannot hold there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// The public test files kept in the repository (tests/corpus).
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

// The message of the tilvex::Error that `action` raises, or kNoFailure.
inline constexpr char kNoFailure[] = "no failure";
std::string ErrorOf(const std::function<void()>& action);

// Ends a test's helper that meets what it cannot work with: a failure of
// the test itself, which no program reports.
[[noreturn]] void FailTest(const std::string& message);

Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, ByteSpan bytes);
// Runs a shell command; returns its exit status.
int RunCommand(const std::string& command);
// True when the program is found on PATH.
bool HaveProgram(const std::string& name);

// Writes the raster's colours as a binary PPM (P6).
void WritePpm(const Raster& raster, const std::filesystem::path& path);
// Reads a binary PPM (P6) or PGM (P5) into a 32-bit raster.
Raster ReadPnm(const std::filesystem::path& path);
// Reads a PNG into a 32-bit raster (alpha dropped); `alpha` receives each
// pixel's alpha, row by row, when given.
Raster ReadPng(const std::filesystem::path& path, std::vector<std::uint8_t>* alpha = nullptr);

// Writes a 32-bit raster as an 8-bit RGBA PNG, its fourth byte the opacity.
void WritePng(const Raster& raster, const std::filesystem::path& path);

// A 32-bit raster of smooth colours with some noise, like a photo.
Raster PhotoLikeRaster(int width, int height, unsigned seed);

// The first pixel where the colours of two rasters differ, as "x, y: have
// #rrggbb, want #rrggbb", or empty when sizes and colours agree.
std::string FirstColorDifference(const Raster& have, const Raster& want);
// The mean absolute difference of the red, green and blue samples of two
// rasters of one size, 0 to 255 (255 when the sizes differ).
double MeanColorDifference(const Raster& have, const Raster& want);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_TEST_SUPPORT_H_
