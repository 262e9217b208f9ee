// Writes the hostile metafiles of the tests into a folder, one file each,
// named by their number and the fault they showed.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/picture/hostile_metafiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_hostile_files FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int number = 0;
  for (const auto& file : tilvex::testing::HostileMetafiles()) {
    std::string slug;
    for (char c : file.name) {
      slug += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
    std::ofstream out(folder / (prefix + slug + "." + file.extension), std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write into %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
