/*
 * Serialises an image model as GIF bytes appended to a caller's buffer. Two routes share the same
 * helpers and the same order: head, then each frame, then tail. WriteGifStream prepares all frames
 * first, because refreshing control extensions can raise the version that the head states;
 * GifStreamWriter writes the head at once and refreshes each frame only as it is written. Both
 * routes change the model as they go, raising format_version but never lowering it.
 */
#include "gif/gif_writer.h"

#include <algorithm>
#include <cstdint>

#include "gif/color_table.h"
#include "gif/frame_from_raster.h"
#include "picture/byte_writer.h"
#include "picture/error.h"

namespace tilvex {

namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::size_t kMaxSubBlock = 255;

// Graphic control extension, fixed part: [0] size 4, [1] packed flags,
// [2..3] delay in hundredths of a second, [4] transparent index, [5] 0.
constexpr std::uint8_t kTransparentFlag = 0x01;
constexpr std::uint8_t kDisposalBits = 0x1C;  // bits 2 to 4

// The smallest n >= 1 with 2^n >= count.
int TableBits(int count) {
  // Starts at 1, so a count of 0 or 1 still gets a two-entry table, and stops at 8 even for a
  // count above 256. A count of 5 passes 2 and 4 and ends at 8 entries, which is 3 bits.
  int bits = 1;
  while (bits < 8 && (1 << bits) < count) ++bits;
  return bits;
}

// 2^bits entries, red, green, blue each: the table size field of the file
// always matches the bytes that follow.
void PutColorTable(Bytes& out, const ColorTable& table, int bits) {
  // Copies by table size, not entry count, so triples must hold at least 3 * 2^bits bytes.
  out.insert(out.end(), table.triples.begin(), table.triples.begin() + 3 * (1 << bits));
}

void PutExtension(Bytes& out, const GifExtension& extension) {
  out.push_back(kExtensionIntroducer);
  static const SubBlockList kNone;
  const SubBlockList& blocks = extension.sub_blocks ? *extension.sub_blocks : kNone;
  const auto fixed = extension.fixed_part.begin();
  switch (extension.block_kind) {
    case ExtensionKind::kGraphicControlBlock:
      out.push_back(kGraphicControlLabel);
      // These six bytes already include the length and the terminator, so WriteSubBlocks must not
      // follow here as it does for the other kinds.
      out.insert(out.end(), fixed, fixed + 6);
      break;
    case ExtensionKind::kPlainTextBlock:
      out.push_back(kPlainTextLabel);
      out.insert(out.end(), fixed, fixed + 13);
      WriteSubBlocks(out, blocks);
      break;
    case ExtensionKind::kApplicationBlock:
      out.push_back(kApplicationLabel);
      out.insert(out.end(), fixed, fixed + 12);
      WriteSubBlocks(out, blocks);
      break;
    case ExtensionKind::kCommentBlock:
      out.push_back(kCommentLabel);
      WriteSubBlocks(out, blocks);
      break;
  }
}

void PutLogicalScreen(Bytes& out, const GifImage& image) {
  const GifImageData& data = *image.shared_data;
  const ColorTable& global = data.global_palette;
  AppendU16(out, image.logical_width);
  AppendU16(out, image.logical_height);
  if (global.entry_count == 0) {
    out.push_back(0);
    out.push_back(0);
  } else {
    // Colour resolution and table size both come from the table itself.
    const int bits = BitsForEntryCount(global.entry_count);
    // With 4 bits this is 0x80 | 0x30 | 0x03 = 0xB3, and PutColorTable must then write exactly 16
    // entries.
    out.push_back(static_cast<std::uint8_t>(0x80 | (bits - 1) << 4 | (bits - 1)));
    int background = 0;
    if (image.screen_background != kNoColor) {
      background = std::max(0, PaletteIndexOf(global, image.screen_background));
    }
    out.push_back(static_cast<std::uint8_t>(background));
  }
  out.push_back(data.aspect_byte);
  if (global.entry_count != 0) PutColorTable(out, global, BitsForEntryCount(global.entry_count));
}

void PutLoopingBlock(Bytes& out, std::uint16_t loop_count) {
  // The 11 and the 3 are sub-block lengths: 11 characters of identifier, then the 1 with the two
  // bytes of loop_count. The 0 pushed last ends the block.
  static constexpr std::uint8_t kHead[] = {kExtensionIntroducer,
                                           kApplicationLabel,
                                           11,
                                           'N',
                                           'E',
                                           'T',
                                           'S',
                                           'C',
                                           'A',
                                           'P',
                                           'E',
                                           '2',
                                           '.',
                                           '0',
                                           3,
                                           1};
  out.insert(out.end(), std::begin(kHead), std::end(kHead));
  AppendU16(out, loop_count);
  out.push_back(0);
}

// Enough room for the file in most cases, so that the output grows once.
std::size_t RoughFileSize(const GifImage& image) {
  constexpr std::size_t kTableAndBlocks = 1024;
  std::size_t size = kTableAndBlocks;
  for (const auto& frame : image.frame_list) {
    // Reads encoded_data without a null check, so the frames must have been through
    // EncodePendingFrames.
    size += kTableAndBlocks + frame->shared_item->encoded_data->size();
  }
  for (const std::string& line : image.shared_data->comment_lines) size += 2 + line.size();
  return size;
}

// "GIF87a" or "GIF89a", the logical screen and, for an image of two frames
// or more, the looping block.
void PutHead(Bytes& out, const GifImage& image, int frame_count) {
  out.insert(
      out.end(),
      {'G', 'I', 'F', '8',
       image.format_version == GifVersion::kGif89a ? std::uint8_t{'9'} : std::uint8_t{'7'}, 'a'});
  PutLogicalScreen(out, image);
  if (image.loop_enabled && frame_count >= 2) PutLoopingBlock(out, image.loop_count);
}

// The image's comment and the trailer.
void PutTail(Bytes& out, const GifImage& image) {
  if (!image.shared_data->comment_lines.empty()) {
    out.push_back(kExtensionIntroducer);
    out.push_back(kCommentLabel);
    WriteSubBlocks(out, image.shared_data->comment_lines);
  }
  out.push_back(kTrailer);
}

void PutFrame(Bytes& out, GifFrame& frame) {
  if (frame.kept_extensions) {
    for (const GifExtension& extension : *frame.kept_extensions) PutExtension(out, extension);
  }
  GifFrameData& item = *frame.shared_item;
  out.push_back(kImageSeparator);
  AppendU16(out, frame.frame_origin.left);
  AppendU16(out, frame.frame_origin.top);
  AppendU16(out, item.extent.width);
  AppendU16(out, item.extent.height);
  std::uint8_t packed = 0;
  if (frame.has_local_table) {
    // The size is stored in the frame's shared data and used for both the packed field and
    // PutColorTable, which keeps the two in step. An entry count of 5 gives 3 bits, a packed value
    // of 0x82 before the interlace flag, and a table of 8 entries.
    item.color_bits = static_cast<std::uint8_t>(TableBits(item.frame_palette.entry_count));
    packed |= 0x80 | (item.color_bits - 1);
  }
  if (frame.interlaced_rows) packed |= 0x40;
  out.push_back(packed);
  if (frame.has_local_table) PutColorTable(out, item.frame_palette, item.color_bits);
  // Nothing is added around the data: it must bring its own code size byte, sub-blocks and
  // terminator.
  out.insert(out.end(), item.encoded_data->begin(), item.encoded_data->end());
}

}  // namespace

void WriteSubBlocks(Bytes& out, const SubBlockList& blocks) {
  for (const std::string& entry : blocks) {
    // A string of 600 bytes becomes sub-blocks of 255, 255 and 90. An empty string must not reach
    // the push below, because a length of 0 would end the list early.
    for (std::size_t at = 0; at < entry.size(); at += kMaxSubBlock) {
      std::size_t n = std::min(kMaxSubBlock, entry.size() - at);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), entry.begin() + at, entry.begin() + at + n);
    }
  }
  out.push_back(0);
}

void RefreshControlExtension(GifFrame& frame) {
  GifExtension* control =
      LastExtensionOfKind(frame.kept_extensions.get(), ExtensionKind::kGraphicControlBlock);
  // A new extension is made only when there is something to state, but an existing one is still
  // updated, so that values since reset to zero reach the file.
  if (control == nullptr &&
      (frame.delay_ms > 0 || frame.transparent_key != kNoColor || frame.disposal_method != 0)) {
    if (!frame.kept_extensions) frame.kept_extensions = std::make_unique<ExtensionList>();
    control = &frame.kept_extensions->emplace_back();
    control->block_kind = ExtensionKind::kGraphicControlBlock;
    control->fixed_part = {4, 0, 0, 0, 0, 0};
  }
  if (control != nullptr) {
    auto& fixed = control->fixed_part;
    // The file counts hundredths of a second in 16 bits.
    const auto delay =
        static_cast<std::uint16_t>(std::min(frame.delay_ms, kLongestGifDelayMs) / 10u);
    // The division drops the remainder: 125 ms is stored as 12.
    StoreU16(&fixed[2], delay);
    const int index = PaletteIndexOf(frame.shared_item->frame_palette, frame.transparent_key);
    if (index >= 0) {
      fixed[4] = static_cast<std::uint8_t>(index);
      fixed[1] |= kTransparentFlag;
    } else {
      fixed[1] &= static_cast<std::uint8_t>(~kTransparentFlag);
    }
    // Replaces bits 2 to 4 and keeps the rest, including the transparency flag just set: method 2
    // with packed 0x01 gives 0x09. The mask with 7 keeps a larger value out of the upper bits.
    fixed[1] =
        static_cast<std::uint8_t>((fixed[1] & ~kDisposalBits) | ((frame.disposal_method & 7) << 2));
  }
  if (frame.kept_extensions) {
    ExtensionList& list = *frame.kept_extensions;
    // Comes after the last use of control, since erasing can move the elements it points to. Empty
    // comments go before the version test, so that they alone do not raise it.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const GifExtension& e) {
                                return e.block_kind == ExtensionKind::kCommentBlock &&
                                       (!e.sub_blocks || e.sub_blocks->empty());
                              }),
               list.end());
    if (!list.empty() && frame.owner_image != nullptr) {
      frame.owner_image->format_version = GifVersion::kGif89a;
    }
  }
}

void EncodePendingFrames(GifImage& image) {
  for (const auto& frame : image.frame_list) {
    const auto& data = frame->shared_item->encoded_data;
    if (!data || data->empty()) {
      frame->shared_item->encoded_data.reset();
      EncodeFrameRaster(*frame);
    }
    RefreshControlExtension(*frame);
  }
}

void WriteGifStream(GifImage& image, Bytes& out) {
  if (image.FrameCount() == 0) Fail(Fault::kNoGifData);
  EncodePendingFrames(image);
  // Image comments are kept apart from the frames' extension lists, so RefreshControlExtension
  // does not raise the version for them.
  if (!image.shared_data->comment_lines.empty()) image.format_version = GifVersion::kGif89a;

  // The buffer may already hold bytes of the caller's; a failure cuts back to this length and not
  // to zero.
  const std::size_t start = out.size();
  try {
    out.reserve(start + RoughFileSize(image));
    // PutHead writes logical_width and logical_height, so any change to them must come first.
    image.RecomputeLogicalSize();
    PutHead(out, image, image.FrameCount());
    for (const auto& frame : image.frame_list) PutFrame(out, *frame);
    PutTail(out, image);
  } catch (...) {
    // The output keeps nothing of a failed save.
    out.resize(start);
    throw;
  }
}

void GifImage::SaveStream(Bytes& out) { WriteGifStream(*this, out); }

GifStreamWriter::GifStreamWriter(GifImage& image, Bytes& out, int frame_count)
    : image_(image), out_(out) {
  // Checked before PutHead, so a refused image adds nothing to the output. Unlike in
  // WriteGifStream, what is already written stays if a later step fails.
  if (frame_count == 0) Fail(Fault::kNoGifData);
  if (!image.shared_data->comment_lines.empty()) image.format_version = GifVersion::kGif89a;
  PutHead(out_, image_, frame_count);
}

void GifStreamWriter::Write(GifFrame& frame) {
  RefreshControlExtension(frame);
  PutFrame(out_, frame);
}

// No destructor calls this: without it the stream has no trailer. It must follow the last Write.
void GifStreamWriter::Finish() { PutTail(out_, image_); }

}  // namespace tilvex
