/*
 * Turns the bytes of an icon or cursor file into one raster: the directory is checked, each entry
 * within reach has its image header probed, and the best one alone is decoded. CheckIconDirectory
 * needs just the first six bytes and the file's length, so it can also run on the head of a file.
 */
#include "picture/icon/ico_picture.h"

#include <optional>
#include <string>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/icon/ico_image.h"

namespace tilvex {
namespace {

constexpr std::size_t kDirectoryHeaderBytes = 6;
constexpr std::size_t kDirectoryEntryBytes = 16;

}  // namespace

void CheckIconDirectory(ByteSpan head, std::uint64_t file_size) {
  if (head.size() < kDirectoryHeaderBytes) Fail(Fault::kCutShort, {.text = "icon"});
  const std::uint8_t* p = head.data();
  int type = LoadU16(p + 2);
  int count = LoadU16(p + 4);
  if (LoadU16(p) != 0 || (type != 1 && type != 2) || count == 0) Fail(Fault::kInvalidIcon);
  if (file_size < kDirectoryHeaderBytes + kDirectoryEntryBytes * count) {
    Fail(Fault::kCutShort, {.text = "icon"});
  }
}

Raster DecodeIconFile(ByteSpan bytes) {
  CheckIconDirectory(bytes, bytes.size());
  const std::uint8_t* p = bytes.data();
  int count = LoadU16(p + 4);

  // The directory's own width, height and depth fields are often wrong or
  // zero (zero means 256), so every entry is judged by its image header.
  std::vector<IconEntryInfo> entries;
  std::optional<Error> first_error;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* entry = p + kDirectoryHeaderBytes + kDirectoryEntryBytes * i;
    std::uint32_t size = LoadU32(entry + 8);
    std::uint32_t offset = LoadU32(entry + 12);
    // An entry that starts past the end or claims no bytes is skipped without recording an error.
    if (offset >= bytes.size() || size == 0) continue;
    ByteSpan data = bytes.subspan(offset, std::min<std::size_t>(size, bytes.size() - offset));
    try {
      entries.push_back(ProbeIconEntry(data));
    } catch (const Error& e) {
      // An unreadable entry is passed over while another one can be shown.
      if (!first_error) first_error = e;
    }
  }
  // Points into entries, which must not grow from here on or the pointer would dangle.
  const IconEntryInfo* best = nullptr;
  for (const IconEntryInfo& entry : entries) {
    std::int64_t area = std::int64_t{entry.width} * entry.height;
    if (!best || entry.depth > best->depth ||
        (entry.depth == best->depth && area > std::int64_t{best->width} * best->height)) {
      best = &entry;
    }
  }
  if (!best) {
    // The first probe failure is thrown with its own details. The general fault is left for a
    // directory whose entries were all skipped.
    if (first_error) throw *first_error;
    Fail(Fault::kInvalidIcon);
  }
  return DecodeIconEntry(*best);
}

}  // namespace tilvex
