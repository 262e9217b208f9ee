#include "picture/head_kind.h"

#include <cstring>

#include "picture/byte_reader.h"

namespace tilvex {

namespace {

bool StartsWith(ByteSpan head, std::size_t at, const char* text) {
  const std::size_t length = std::strlen(text);
  return head.size() >= at + length && std::memcmp(head.data() + at, text, length) == 0;
}

// "BM" alone is two letters a text may start with; the bitmap header's size
// that follows is one of the sizes bitmap headers have.
bool IsBmpHead(ByteSpan head) {
  if (!StartsWith(head, 0, "BM") || head.size() < 18) return false;
  switch (LoadU32(head.data() + 14)) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
      return true;
    default:
      return false;
  }
}

bool IsIconHead(ByteSpan head) {
  if (head.size() < 6) return false;
  const unsigned type = LoadU16(head.data() + 2);
  return LoadU16(head.data()) == 0 && (type == 1 || type == 2) && LoadU16(head.data() + 4) != 0;
}

bool IsMetafileHead(ByteSpan head) {
  // A placeable metafile's key, or the plain header: type 1 or 2, nine
  // words long, version 1 or 3.
  if (head.size() >= 4 && LoadU32(head.data()) == 0x9AC6CDD7) return true;
  if (head.size() < 6) return false;
  const unsigned type = LoadU16(head.data());
  const unsigned version = LoadU16(head.data() + 4);
  return (type == 1 || type == 2) && LoadU16(head.data() + 2) == 9 &&
         (version == 0x0100 || version == 0x0300);
}

bool IsEnhancedMetafileHead(ByteSpan head) {
  return head.size() >= 44 && LoadU32(head.data()) == 1 && StartsWith(head, 40, " EMF");
}

}  // namespace

std::string ExtensionOfHead(ByteSpan head) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "jpg";
  if (head.size() >= 8 && std::memcmp(head.data(), kPng, 8) == 0) return "png";
  if (StartsWith(head, 0, "GIF87a") || StartsWith(head, 0, "GIF89a")) return "gif";
  if (IsBmpHead(head)) return "bmp";
  if (StartsWith(head, 0, "RIFF") && StartsWith(head, 8, "WEBP")) return "webp";
  if (StartsWith(head, 0, "RIFF") && StartsWith(head, 8, "ACON")) return "ani";
  if (IsEnhancedMetafileHead(head)) return "emf";
  if (IsMetafileHead(head)) return "wmf";
  if (IsIconHead(head)) return "ico";
  return {};
}

}  // namespace tilvex
