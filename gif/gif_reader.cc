// Reading a GIF file into the model (GIF87a and GIF89a): header, logical
// screen, global colour table, then extensions and images up to the
// trailer. Frames are not decoded here, except the first when asked.
//
// The reader is lenient at the end of the data: bytes after the last image
// that form no block, and a missing trailer, are accepted. A file that ends
// inside a header, a colour table, an extension or image data was cut
// short and fails: its missing pixels would show as the background.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "gif/frame_rendering.h"
#include "gif/gif_frame_reader.h"
#include "gif/gif_image.h"
#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/file_io.h"

namespace tilvex {

// Reads bytes from the data being parsed: bytes in memory, or a file read
// a window at a time, as if the whole file were in memory. The signature's
// read gives zeros for bytes past the end; every other read fails as a file
// cut short.
class GifBytes {
 public:
  explicit GifBytes(ByteSpan bytes)
      : data_(bytes.data()), available_(bytes.size()), size_(bytes.size()) {}
  // The file as it is when opened; a file that shrinks meanwhile ends where
  // it ends.
  explicit GifBytes(const InputFile& file) : file_(&file), size_(file.Size()) {}

  bool AtEnd() const { return position_ >= size_; }
  std::uint64_t Position() const { return position_; }
  std::uint64_t Remaining() const { return size_ - position_; }

  void SoftRead(std::uint8_t* out, std::size_t count) {
    const std::size_t available =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, Remaining()));
    if (available > 0) std::memcpy(out, Ensure(available), available);
    std::memset(out + available, 0, count - available);
    position_ += available;
  }
  // The next `count` bytes, which must be there: the file was cut short
  // otherwise (or while it was read). What Take returns lasts until the
  // next read.
  const std::uint8_t* Take(std::size_t count) {
    if (count > Remaining()) Fail(Fault::kCutShort, {.text = "GIF"});
    const std::uint8_t* at = Ensure(count);
    if (count > Remaining()) Fail(Fault::kCutShort, {.text = "GIF"});
    position_ += count;
    return at;
  }

  // The bytes of the sub-blocks (length bytes included) that start `skip`
  // bytes ahead, up to their terminator or the end of the bytes at hand: a
  // hint of how much room they need.
  std::size_t SubBlockBytesAhead(std::size_t skip) const {
    const std::uint64_t end = window_start_ + available_;
    std::uint64_t p = position_ + skip;
    while (p < end) {
      const std::size_t length = data_[p - window_start_];
      p += 1 + length;
      if (length == 0) break;
    }
    return static_cast<std::size_t>(std::min(p, end) - std::min(position_ + skip, end));
  }

  // Skips zero bytes; the first non-zero byte, or 0 at the end.
  std::uint8_t NextBlockMarker() {
    while (!AtEnd()) {
      const std::uint8_t b = *Ensure(1);
      if (AtEnd()) break;
      ++position_;
      if (b != 0) return b;
    }
    return 0;
  }

 private:
  // The file is read this many bytes at a time, at least.
  static constexpr std::size_t kWindowBytes = std::size_t{1} << 18;

  // The bytes from the position on, at least `count` of them unless the
  // data ends first (Remaining() then says how many).
  const std::uint8_t* Ensure(std::size_t count) {
    if (position_ + count > window_start_ + available_ && file_ != nullptr) Refill(count);
    return data_ + (position_ - window_start_);
  }
  void Refill(std::size_t count) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max(count, kWindowBytes), Remaining()));
    window_.resize(want);
    const std::size_t got = file_->ReadAt(position_, window_.data(), want);
    if (got < want) size_ = position_ + got;
    window_start_ = position_;
    available_ = got;
    data_ = window_.data();
  }

  const InputFile* file_ = nullptr;
  Bytes window_;
  const std::uint8_t* data_ = nullptr;
  std::uint64_t window_start_ = 0;  // where data_ starts in the data
  std::size_t available_ = 0;       // bytes at data_
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

namespace {

constexpr std::uint8_t kExtensionMarker = '!';
constexpr std::uint8_t kImageMarker = ',';
constexpr std::uint8_t kTrailerMarker = ';';
// Loop counts above this are taken as this.
constexpr int kMaxLoopCount = 30000;

// Sub-blocks up to the zero-length terminator; a list that runs past the
// end of the data was cut short.
SubBlockList ReadSubBlockList(GifBytes& in) {
  SubBlockList list;
  for (;;) {
    const std::uint8_t length = *in.Take(1);
    if (length == 0) break;
    const std::uint8_t* block = in.Take(length);
    list.emplace_back(reinterpret_cast<const char*>(block), length);
  }
  return list;
}

// Passes over sub-blocks up to the zero-length terminator without keeping
// them, so that an extension of any size takes no memory.
void SkipSubBlockList(GifBytes& in) {
  for (;;) {
    const std::uint8_t length = *in.Take(1);
    if (length == 0) break;
    in.Take(length);
  }
}

// One extension; the "!" has been read. Returns none for an extension of a
// label this reader does not know, which is passed over by its sub-block
// lengths, as every viewer does (GIF89a leaves room for new labels).
std::optional<GifExtension> ReadExtensionBlock(GifBytes& in) {
  const std::uint8_t label = *in.Take(1);
  GifExtension ext;
  switch (label) {
    case kGraphicControlLabel:
      // Six bytes whatever the block size says: size, flags, delay (2),
      // transparent index, terminator.
      ext.block_kind = ExtensionKind::kGraphicControlBlock;
      std::memcpy(ext.fixed_part.data(), in.Take(6), 6);
      break;
    case kCommentLabel:
      ext.block_kind = ExtensionKind::kCommentBlock;
      ext.sub_blocks = ReadSubBlockList(in);
      break;
    case kPlainTextLabel:
      ext.block_kind = ExtensionKind::kPlainTextBlock;
      std::memcpy(ext.fixed_part.data(), in.Take(13), 13);
      ext.sub_blocks = ReadSubBlockList(in);
      break;
    case kApplicationLabel:
      ext.block_kind = ExtensionKind::kApplicationBlock;
      std::memcpy(ext.fixed_part.data(), in.Take(12), 12);
      ext.sub_blocks = ReadSubBlockList(in);
      break;
    default:
      SkipSubBlockList(in);
      return std::nullopt;
  }
  return ext;
}

// The looping block: application "NETSCAPE2.0" (or "ANIMEXTS1.0") whose
// first sub-block is 1, then the loop count.
bool IsLoopBlock(const GifExtension& ext) {
  if (ext.block_kind != ExtensionKind::kApplicationBlock || !ext.sub_blocks ||
      ext.sub_blocks->empty()) {
    return false;
  }
  // The identifier is compared over the length the block claims, at most
  // its 11 bytes.
  const std::size_t n = std::min<std::size_t>(ext.fixed_part[0], 11);
  const char* id = reinterpret_cast<const char*>(ext.fixed_part.data() + 1);
  if (std::memcmp(id, "NETSCAPE2.0", n) != 0 && std::memcmp(id, "ANIMEXTS1.0", n) != 0) {
    return false;
  }
  const std::string& first = ext.sub_blocks->front();
  return first.size() >= 3 && first[0] == 1;
}

// True when another entry below the entry count has the colour of entry i.
bool HasTwinEntry(const ColorTable& table, int i) {
  const Color color = table.EntryColor(i);
  for (int j = 0; j < table.entry_count; ++j) {
    if (j != i && table.EntryColor(j) == color) return true;
  }
  return false;
}

// Makes entry i's colour unique in the table by stepping its blue byte: down
// to 0, then up to 255, and so on. At most 255 other colours share its red
// and green, so a free blue value is always found.
void MakeEntryUnique(ColorTable& table, int i) {
  int step = -1;
  std::uint8_t& blue = table.triples[3 * i + 2];
  while (HasTwinEntry(table, i)) {
    if (blue == 0) step = 1;
    if (blue == 255) step = -1;
    blue = static_cast<std::uint8_t>(blue + step);
  }
}

}  // namespace

class GifReader {
 public:
  // With `keep_data` false, the frames' image data is left in the file
  // (GifFrameData::data_offset).
  GifReader(GifImage& image, GifBytes& in, bool keep_data = true)
      : image_(image), in_(in), keep_data_(keep_data) {}

  void Parse() {
    ReadHead();
    while (std::unique_ptr<GifFrame> frame = NextFrame()) {
      image_.frame_list.push_back(std::move(frame));
    }
  }

  // The signature, the logical screen and the global table.
  void ReadHead() {
    ReadSignature();
    const std::uint8_t* screen = ReadScreenDescriptor();
    ReadGlobalPalette(screen[4], screen[5]);
    marker_ = in_.NextBlockMarker();
  }

  // Reads on to the end of the next image and returns its frame, owned by
  // the image but not in its list; null when the file holds no further
  // image.
  std::unique_ptr<GifFrame> NextFrame() {
    std::uint8_t& marker = marker_;
    while (marker != 0 && marker != kTrailerMarker && !in_.AtEnd()) {
      std::unique_ptr<ExtensionList> extensions = ReadExtensionRun(marker);
      if (marker == kImageMarker) {
        auto frame = std::make_unique<GifFrame>(&image_);
        const ColorTable& global = image_.shared_data->global_palette;
        if (global.entry_count > 0) {
          frame->shared_item->color_bits =
              static_cast<std::uint8_t>(BitsForEntryCount(global.entry_count));
        }
        frame->kept_extensions = std::move(extensions);
        ReadFrame(*frame);
        marker = in_.AtEnd() ? kTrailerMarker : in_.NextBlockMarker();
        if (marker != kExtensionMarker && marker != kImageMarker && marker != kTrailerMarker) {
          marker = 0;  // garbage after an image ends the file quietly
        }
        return frame;
      } else if (image_.shared_data->comment_lines.empty() && extensions && !extensions->empty()) {
        CollectComments(*extensions);
      } else if (marker != 0 && marker != kTrailerMarker) {
        Fail(Fault::kStreamRead);
      }
    }
    return nullptr;
  }

 private:
  void ReadSignature() {
    image_.format_version = GifVersion::kNoVersion;
    std::uint8_t header[6];
    in_.SoftRead(header, 6);
    if (std::memcmp(header, "GIF", 3) != 0) Fail(Fault::kUnknownGifVersion);
    if (std::memcmp(header + 3, "87a", 3) == 0) {
      image_.format_version = GifVersion::kGif87a;
    } else if (std::memcmp(header + 3, "89a", 3) == 0) {
      image_.format_version = GifVersion::kGif89a;
    } else {
      Fail(Fault::kUnknownGifVersion);
    }
  }

  // Returns the 7 bytes: width, height, packed flags, background, aspect.
  const std::uint8_t* ReadScreenDescriptor() {
    std::memcpy(screen_, in_.Take(7), 7);
    image_.logical_width = LoadU16(screen_);
    image_.logical_height = LoadU16(screen_ + 2);
    GifImageData& data = *image_.shared_data;
    data.aspect_byte = screen_[6];
    data.color_bits = static_cast<std::uint8_t>((screen_[4] & 7) + 1);
    data.color_resolution = static_cast<std::uint8_t>(((screen_[4] >> 4) & 7) + 1);
    return screen_;
  }

  void ReadGlobalPalette(std::uint8_t packed, std::uint8_t background) {
    if ((packed & 0x80) == 0) return;
    ColorTable& global = image_.shared_data->global_palette;
    global.entry_count = 1 << image_.shared_data->color_bits;
    std::memcpy(global.triples.data(), in_.Take(3 * global.entry_count), 3 * global.entry_count);
    if (background < global.entry_count) image_.screen_background = global.EntryColor(background);
  }

  // Extensions in a row while the marker is "!"; keeps graphic control and
  // comment extensions, takes the loop count from a looping block.
  std::unique_ptr<ExtensionList> ReadExtensionRun(std::uint8_t& marker) {
    std::unique_ptr<ExtensionList> run;
    while (marker == kExtensionMarker) {
      std::optional<GifExtension> read = ReadExtensionBlock(in_);
      if (!read) {
        marker = in_.AtEnd() ? kTrailerMarker : in_.NextBlockMarker();
        continue;
      }
      GifExtension& ext = *read;
      // A graphic control extension before a plain text extension belongs
      // to the text, not to the next image.
      if (ext.block_kind == ExtensionKind::kPlainTextBlock) run.reset();
      if (ext.block_kind == ExtensionKind::kPlainTextBlock ||
          ext.block_kind == ExtensionKind::kApplicationBlock) {
        if (IsLoopBlock(ext)) {
          const std::string& first = ext.sub_blocks->front();
          const int count =
              static_cast<std::uint8_t>(first[1]) + 256 * static_cast<std::uint8_t>(first[2]);
          image_.loop_enabled = true;
          image_.loop_count = static_cast<std::uint16_t>(std::min(kMaxLoopCount, count));
        }
      } else {
        if (!run) run = std::make_unique<ExtensionList>();
        run->push_back(std::move(ext));
      }
      marker = in_.AtEnd() ? kTrailerMarker : in_.NextBlockMarker();
    }
    return run;
  }

  // Comment extensions that no image follows become the image's comment.
  void CollectComments(const ExtensionList& extensions) {
    std::vector<std::string>& lines = image_.shared_data->comment_lines;
    for (const GifExtension& ext : extensions) {
      if (ext.block_kind != ExtensionKind::kCommentBlock) continue;
      if (!lines.empty()) lines.push_back("\r\n\r\n");
      if (ext.sub_blocks) lines.insert(lines.end(), ext.sub_blocks->begin(), ext.sub_blocks->end());
    }
  }

  void ReadFrame(GifFrame& frame) {
    GifFrameData& item = *frame.shared_item;
    item.encoded_data.emplace();
    try {
      const std::uint8_t* descriptor = ReadImageBlock(frame);
      int width = LoadU16(descriptor + 4);
      int height = LoadU16(descriptor + 6);
      if (width == 0) width = image_.logical_width;
      if (height == 0) height = image_.logical_height;
      frame.frame_origin = FrameOrigin{LoadU16(descriptor), LoadU16(descriptor + 2)};
      item.extent = FrameExtent{width, height};
      if (!frame.has_local_table) item.frame_palette = image_.shared_data->global_palette;
      frame.delay_ms = 0;
      if (frame.kept_extensions) {
        for (const GifExtension& ext : *frame.kept_extensions) {
          if (ext.block_kind == ExtensionKind::kGraphicControlBlock)
            ApplyGraphicControl(frame, ext);
        }
      }
    } catch (...) {
      item.encoded_data.reset();
      throw;
    }
  }

  void ApplyGraphicControl(GifFrame& frame, const GifExtension& ext) {
    const std::uint8_t flags = ext.fixed_part[1];
    ColorTable& palette = frame.shared_item->frame_palette;
    if (flags & 1) {
      const int index = ext.fixed_part[4];
      if (index < palette.entry_count) {
        // The transparent entry gets a colour of its own, so that drawing
        // with that colour as the key leaves out exactly its pixels.
        MakeEntryUnique(palette, index);
        frame.transparent_key = palette.EntryColor(index);
      }
    } else {
      frame.transparent_key = kNoColor;
    }
    const std::uint32_t delay = 10u * LoadU16(ext.fixed_part.data() + 2);
    frame.delay_ms = std::max(delay, frame.delay_ms);
    frame.disposal_method = static_cast<std::uint8_t>((flags >> 2) & 7);
  }

  // The image descriptor, local colour table and image data; returns the
  // 9-byte descriptor (a copy: what a read returns lasts only until the
  // next read).
  const std::uint8_t* ReadImageBlock(GifFrame& frame) {
    GifFrameData& item = *frame.shared_item;
    frame.damaged = false;
    std::memcpy(descriptor_, in_.Take(9), sizeof descriptor_);
    const std::uint8_t packed = descriptor_[8];
    frame.interlaced_rows = (packed & 0x40) != 0;
    if (packed & 0x80) {
      item.color_bits = static_cast<std::uint8_t>((packed & 7) + 1);
      frame.has_local_table = true;
      item.frame_palette.entry_count = 1 << item.color_bits;
      std::memcpy(item.frame_palette.triples.data(), in_.Take(3 * item.frame_palette.entry_count),
                  3 * item.frame_palette.entry_count);
    } else {
      frame.has_local_table = false;
      item.frame_palette = ColorTable{};
    }
    Bytes& data = *item.encoded_data;
    item.data_offset = in_.Position();
    if (keep_data_) data.reserve(1 + in_.SubBlockBytesAhead(1));
    data.push_back(*in_.Take(1));  // LZW minimum code size
    for (;;) {
      const std::uint8_t length = *in_.Take(1);
      const std::uint8_t* block = in_.Take(length);
      if (keep_data_) {
        data.push_back(length);
        data.insert(data.end(), block, block + length);
      } else {
        item.data_bytes += 1 + length;
      }
      if (length == 0) break;
    }
    if (keep_data_) {
      item.data_offset = 0;
    } else {
      item.data_bytes += 1;
      data.clear();
    }
    return descriptor_;
  }

  GifImage& image_;
  GifBytes& in_;
  const bool keep_data_;
  std::uint8_t screen_[7] = {};
  std::uint8_t descriptor_[9] = {};
  // The marker of the block the next read starts with.
  std::uint8_t marker_ = 0;
};

void GifImage::LoadStream(ByteSpan bytes) { ParseGif(bytes, true); }

void GifImage::ParseGif(ByteSpan bytes, bool render_first) {
  ResetImage();
  if (!bytes.empty()) {
    GifBytes in(bytes);
    GifReader reader(*this, in);
    reader.Parse();
  }
  if (!frame_list.empty()) {
    current_index = 0;
    if (render_first) {
      try {
        CurrentRaster();
      } catch (...) {
        frame_list.erase(frame_list.begin());
        throw;
      }
    }
  }
  NotifyChanged();
}

GifFrameReader::GifFrameReader(const InputFile& file, bool keep_data)
    : image_(std::make_unique<GifImage>()), in_(std::make_unique<GifBytes>(file)) {
  file.RequireSizeWithinLimits();
  reader_ = std::make_unique<GifReader>(*image_, *in_, keep_data);
  // An empty file is an image without frames, as LoadStream reads it.
  if (!in_->AtEnd()) reader_->ReadHead();
}

GifFrameReader::~GifFrameReader() = default;

std::unique_ptr<GifFrame> GifFrameReader::Next() { return reader_->NextFrame(); }

}  // namespace tilvex
