#include "picture/icon/ani_cursor.h"

#include <cstring>

#include "picture/blend.h"
#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/icon/ico_picture.h"
#include "picture/limits.h"
#include "picture/picture_formats.h"

namespace tilvex {
namespace {

struct Chunk {
  char id[5] = {};
  ByteSpan data;
};

// Splits `bytes` into RIFF chunks: a four-letter id, a 32-bit size and the
// data, padded to an even length. A chunk cut short by the end of the file
// keeps what is there.
std::vector<Chunk> SplitChunks(ByteSpan bytes) {
  std::vector<Chunk> chunks;
  std::size_t pos = 0;
  while (bytes.size() - pos >= 8) {
    Chunk chunk;
    std::memcpy(chunk.id, &bytes[pos], 4);
    std::size_t size = LoadU32(&bytes[pos + 4]);
    pos += 8;
    size = std::min(size, bytes.size() - pos);
    chunk.data = bytes.subspan(pos, size);
    chunks.push_back(chunk);
    pos += size + (size & 1);
    pos = std::min(pos, bytes.size());
  }
  return chunks;
}

std::vector<std::uint32_t> ReadDwords(ByteSpan data) {
  std::vector<std::uint32_t> values(data.size() / 4);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = LoadU32(&data[4 * i]);
  return values;
}

constexpr char kAniKind[] = "animated cursor";

// The RIFF header of a file of `file_size` bytes: its id, form and size.
// Returns the size of the RIFF data. A file shorter than its header says
// was cut short (bytes after the RIFF data are passed over).
std::size_t CheckRiffHeader(ByteSpan head, std::uint64_t file_size) {
  if (head.size() < 12) Fail(Fault::kCutShort, {.text = kAniKind});
  if (std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(&head[8], "ACON", 4) != 0) {
    Fail(Fault::kInvalidAni);
  }
  const std::uint64_t declared = 8 + std::uint64_t{LoadU32(&head[4])};
  if (file_size < declared)
    Fail(Fault::kCutShortOfDeclared, {.text = kAniKind, .amount = file_size, .limit = declared});
  const std::size_t riff_size = LoadU32(&head[4]);
  if (riff_size < 4) Fail(Fault::kInvalidAni);
  return riff_size;
}

}  // namespace

void AniCursor::CheckHead(ByteSpan head, std::uint64_t file_size) {
  CheckRiffHeader(head, file_size);
}

void AniCursor::LoadStream(ByteSpan bytes) {
  const std::size_t riff_size = CheckRiffHeader(bytes, bytes.size());

  auto data = std::make_shared<AniContent>();
  std::uint32_t default_rate = 0;
  bool have_header = false;
  std::vector<std::uint32_t> sequence;
  std::vector<std::uint32_t> rates;
  std::int64_t frame_bytes = 0;
  for (const Chunk& chunk : SplitChunks(bytes.subspan(12, riff_size - 4))) {
    if (std::strcmp(chunk.id, "anih") == 0) {
      // cbSize, frames, steps, width, height, bit count, planes, rate, flags
      if (chunk.data.size() < 36) Fail(Fault::kInvalidAni);
      default_rate = LoadU32(&chunk.data[28]);
      have_header = true;
    } else if (std::strcmp(chunk.id, "rate") == 0) {
      rates = ReadDwords(chunk.data);
    } else if (std::strcmp(chunk.id, "seq ") == 0) {
      sequence = ReadDwords(chunk.data);
    } else if (std::strcmp(chunk.id, "LIST") == 0 && chunk.data.size() >= 4 &&
               std::memcmp(chunk.data.data(), "fram", 4) == 0) {
      for (const Chunk& frame : SplitChunks(chunk.data.subspan(4))) {
        if (std::strcmp(frame.id, "icon") != 0) continue;
        data->frames.push_back(DecodeIconFile(frame.data));
        // Small compressed frames can each unpack to a large image.
        const Raster& decoded = data->frames.back();
        frame_bytes += 4 * std::int64_t{decoded.Width()} * decoded.Height();
        CheckHeldFrameBytes(frame_bytes);
      }
    }
  }
  if (!have_header || data->frames.empty()) Fail(Fault::kInvalidAni);

  const int frame_count = static_cast<int>(data->frames.size());
  std::size_t step_count = sequence.empty() ? data->frames.size() : sequence.size();
  std::int64_t shown_bytes = 0;
  for (std::size_t i = 0; i < step_count; ++i) {
    std::uint32_t frame = sequence.empty() ? static_cast<std::uint32_t>(i) : sequence[i];
    if (frame >= static_cast<std::uint32_t>(frame_count)) continue;  // names no frame: passed over
    std::uint32_t rate = i < rates.size() ? rates[i] : default_rate;
    data->steps.push_back(
        {static_cast<int>(frame), static_cast<int>(std::min<std::uint32_t>(rate, INT32_MAX))});
    // Every step becomes a picture of its own when the cursor is copied
    // into an animation, so the steps together must stay within the limits.
    const Raster& shown = data->frames[frame];
    shown_bytes += 4 * std::int64_t{shown.Width()} * shown.Height();
    CheckHeldFrameBytes(shown_bytes);
  }
  if (data->steps.empty()) Fail(Fault::kInvalidAni);
  data->file.assign(bytes.begin(), bytes.end());
  SetContent(std::move(data));
}

const std::vector<AniStep>& AniCursor::Steps() const {
  static const std::vector<AniStep> kNone;
  return content() ? content()->steps : kNone;
}

const Raster* AniCursor::FirstShown() const {
  return content() ? &content()->frames[content()->steps.front().frame] : nullptr;
}

int AniCursor::ImageWidth() {
  const Raster* first = FirstShown();
  return first ? first->Width() : 0;
}

int AniCursor::ImageHeight() {
  const Raster* first = FirstShown();
  return first ? first->Height() : 0;
}

void AniCursor::DrawImage(Raster& canvas, const Rect& rect) {
  if (const Raster* first = FirstShown()) DrawBlended(canvas, rect, *first);
}

Raster AniCursor::FrameOver(int index, Color background) const {
  const Raster& frame = Frame(index);
  Raster result;
  result.Allocate(frame.Width(), frame.Height(), 32);
  Color rgb = ResolveColor(background);
  for (int y = 0; y < frame.Height(); ++y) {
    std::uint8_t* row = result.MutableRow(y);
    for (int x = 0; x < frame.Width(); ++x) {
      row[4 * x] = BlueOf(rgb);
      row[4 * x + 1] = GreenOf(rgb);
      row[4 * x + 2] = RedOf(rgb);
    }
  }
  DrawBlended(result, Rect{0, 0, frame.Width(), frame.Height()}, frame);
  return result;
}

void RegisterAniFormat() { RegisterPictureFormat<AniCursor>("ani", "ANI Image"); }

}  // namespace tilvex
