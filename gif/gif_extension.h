// Extension blocks kept with a frame: graphic control, plain text,
// application and comment extensions (GIF89a).
#ifndef TILVEX_GIF_GIF_EXTENSION_H_
#define TILVEX_GIF_GIF_EXTENSION_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tilvex {

// The value of each kind is its place here; the label is the byte after "!".
enum class ExtensionKind : std::uint8_t {
  kGraphicControlBlock = 0,  // label 0xF9
  kPlainTextBlock = 1,       // label 0x01
  kApplicationBlock = 2,     // label 0xFF
  kCommentBlock = 3,         // label 0xFE
};

inline constexpr std::uint8_t kGraphicControlLabel = 0xF9;
inline constexpr std::uint8_t kPlainTextLabel = 0x01;
inline constexpr std::uint8_t kApplicationLabel = 0xFF;
inline constexpr std::uint8_t kCommentLabel = 0xFE;

// Sub-blocks hold any byte values; a std::string is a byte string here.
using SubBlockList = std::vector<std::string>;

struct GifExtension {
  ExtensionKind block_kind = ExtensionKind::kGraphicControlBlock;
  // The data sub-blocks in file order, each exactly the sub-block's bytes.
  std::optional<SubBlockList> sub_blocks;
  // The block-size byte and the fixed bytes after it, as in the file:
  //   graphic control  6 bytes: size 4, packed flags (bit 0 transparent
  //                    colour given, bits 2-4 disposal), delay in 1/100 s
  //                    (low byte first), transparent index, terminator 0
  //   plain text      13 bytes: size 12 and the 12 header bytes
  //   application     12 bytes: size 11, 8-byte identifier, 3-byte code
  //   comment          not used
  std::array<std::uint8_t, 13> fixed_part{};

  // Copies kind and fixed part, and the sub-blocks when the source has any;
  // a source without sub-blocks leaves this extension's own.
  void CopyFrom(const GifExtension& source);
};

using ExtensionList = std::vector<GifExtension>;

// The last extension of `kind` in `list` (none for an absent list).
GifExtension* LastExtensionOfKind(ExtensionList* list, ExtensionKind kind);
const GifExtension* LastExtensionOfKind(const ExtensionList* list, ExtensionKind kind);

}  // namespace tilvex

#endif  // TILVEX_GIF_GIF_EXTENSION_H_
