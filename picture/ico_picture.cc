/*
 * Picks the best image out of an icon or cursor file, decodes it and paints it onto a raster using
 * its opacity. LoadStream hands the bytes to DecodeIconFile, which checks the directory, probes
 * the entries it can reach and decodes only the winner. The result is kept with a copy of the file
 * as shared constant content. DrawImage later scales that image to the target rectangle through
 * DrawBlended, and draws nothing while there is no content.
 */
#include "picture/ico_picture.h"

#include <string>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/ico_image.h"

namespace tilvex {
namespace {

constexpr std::size_t kDirectoryHeaderBytes = 6;
constexpr std::size_t kDirectoryEntryBytes = 16;

// Where destination column `d` of `dest_size` takes its pixel from among
// `source_size` source columns (nearest pixel).
int NearestSource(std::int64_t d, std::int64_t dest_size, std::int64_t source_size) {
  // Rounds down, so a d below dest_size gives an index below source_size: for 3 columns from 8, d
  // = 2 gives 16 / 3 = 5. Rows are mapped the same way.
  return static_cast<int>(d * source_size / dest_size);
}

}  // namespace

void CheckIconDirectory(ByteSpan head, std::uint64_t file_size) {
  if (head.size() < kDirectoryHeaderBytes) Fail(kStreamReadError);
  const std::uint8_t* p = head.data();
  int type = LoadU16(p + 2);
  int count = LoadU16(p + 4);
  if (LoadU16(p) != 0 || (type != 1 && type != 2) || count == 0) Fail(kInvalidIconMessage);
  // Two entries need 6 + 2 * 16 = 38 bytes. DecodeIconFile relies on this when it reads the
  // entries without testing bounds again.
  if (file_size < kDirectoryHeaderBytes + kDirectoryEntryBytes * count) Fail(kStreamReadError);
}

Raster DecodeIconFile(ByteSpan bytes) {
  CheckIconDirectory(bytes, bytes.size());
  const std::uint8_t* p = bytes.data();
  int count = LoadU16(p + 4);

  // The directory's own width, height and depth fields are often wrong or
  // zero (zero means 256), so every entry is judged by its image header.
  std::vector<IconEntryInfo> entries;
  std::string first_error;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* entry = p + kDirectoryHeaderBytes + kDirectoryEntryBytes * i;
    std::uint32_t size = LoadU32(entry + 8);
    std::uint32_t offset = LoadU32(entry + 12);
    // Testing the offset first keeps the subtraction below from wrapping. A size that runs past
    // the end is trimmed to what remains.
    if (offset >= bytes.size() || size == 0) continue;
    ByteSpan data = bytes.subspan(offset, std::min<std::size_t>(size, bytes.size() - offset));
    try {
      entries.push_back(ProbeIconEntry(data));
    } catch (const Error& e) {
      // An unreadable entry is passed over while another one can be shown.
      if (first_error.empty()) first_error = e.what();
    }
  }
  const IconEntryInfo* best = nullptr;
  for (const IconEntryInfo& entry : entries) {
    std::int64_t area = std::int64_t{entry.width} * entry.height;
    // Depth outranks area, so 16x16 at 32 bits beats 256x256 at 8. On a full tie the earlier entry
    // stays.
    if (!best || entry.depth > best->depth ||
        (entry.depth == best->depth && area > std::int64_t{best->width} * best->height)) {
      best = &entry;
    }
  }
  if (!best) Fail(first_error.empty() ? kInvalidIconMessage : first_error);
  return DecodeIconEntry(*best);
}

void DrawBlended(Raster& canvas, const Rect& rect, const Raster& image) {
  if (rect.Width() <= 0 || rect.Height() <= 0 || !image.HasPixels() || !canvas.HasPixels()) return;
  const int bytes_per_pixel = canvas.BitsPerPixel() / 8;
  if (canvas.BitsPerPixel() != 24 && canvas.BitsPerPixel() != 32) {
    Fail("Cannot draw onto a raster of " + std::to_string(canvas.BitsPerPixel()) +
         " bits per pixel");
  }
  const int left = std::max(rect.left, 0);
  const int right = std::min(rect.right, canvas.Width());
  const int top = std::max(rect.top, 0);
  const int bottom = std::min(rect.bottom, canvas.Height());
  if (left >= right || top >= bottom) return;
  std::vector<int> source_x(static_cast<std::size_t>(right - left));
  for (int x = left; x < right; ++x) {
    // Measured from the unclipped left edge, so clipping neither shifts nor rescales the image.
    // The factor 4 makes a byte offset, as the image is read at four bytes per pixel.
    source_x[x - left] = 4 * NearestSource(x - rect.left, rect.Width(), image.Width());
  }
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* src = image.Row(NearestSource(y - rect.top, rect.Height(), image.Height()));
    std::uint8_t* dst = canvas.MutableRow(y) + static_cast<std::size_t>(left) * bytes_per_pixel;
    for (int i = 0; i < right - left; ++i, dst += bytes_per_pixel) {
      const std::uint8_t* s = src + source_x[i];
      const unsigned alpha = s[3];
      if (alpha == 0) continue;
      if (alpha == 255) {
        dst[0] = s[0];
        dst[1] = s[1];
        dst[2] = s[2];
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        // Adding 127 rounds to the nearest: 200 over 100 at alpha 128 gives (25600 + 12700 + 127)
        // / 255 = 150. The fourth byte of a 32-bit canvas keeps its value.
        dst[c] = static_cast<std::uint8_t>((s[c] * alpha + dst[c] * (255 - alpha) + 127) / 255);
      }
    }
  }
}

void IcoPicture::LoadStream(ByteSpan bytes) {
  Raster image = DecodeIconFile(bytes);
  // Reached only once decoding has succeeded, so a bad file throws before the content is replaced.
  SetContent(std::make_shared<const IconContent>(
      IconContent{Bytes(bytes.begin(), bytes.end()), std::move(image)}));
}

void IcoPicture::DrawImage(Raster& canvas, const Rect& rect) {
  if (content()) DrawBlended(canvas, rect, content()->image);
}

}  // namespace tilvex
