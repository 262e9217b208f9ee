// Band-by-band reading of JPEG, PNG and uncompressed BMP files: the tiles of
// one grid row are cut from a band of rows, so memory does not grow with the
// picture's height.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture/blend.h"
#include "picture/bmp/bmp_format.h"
#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/jpeg/jpeg_codec.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/picture_formats.h"
#include "picture/png/png_decoder.h"
#include "picture/png/png_picture.h"
#include "tiling/tile_source.h"

namespace tilvex {

namespace {

// Two band rasters used in turn, so that one can be read while tiles are
// cut from the other.
class BandPair {
 public:
  Raster& Next() {
    which_ = 1 - which_;
    return bands_[which_];
  }

 private:
  Raster bands_[2];
  int which_ = 0;
};

class JpegBands final : public TileSource {
 public:
  explicit JpegBands(std::FILE* file)
      : file_(file), reader_(file, JpegOptions(), Holding::kBands) {}
  ~JpegBands() override { std::fclose(file_); }

  int Width() const override { return reader_.Width(); }
  int Height() const override { return reader_.Height(); }
  int Orientation() const { return reader_.Orientation(); }

  RowBand Rows(int top, int count) override {
    Raster& band = bands_.Next();
    band.AllocateForWriting(reader_.Width(), count, reader_.BitsPerPixel());
    if (reader_.BitsPerPixel() == 8) band.SetPalette(reader_.Palette());
    std::uint8_t* bits = band.MutableBits();
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) rows[i] = bits + band.Stride() * i;
    reader_.ReadRows(rows.data(), count);
    return {&band, top};
  }

 private:
  std::FILE* file_;
  JpegRowReader reader_;
  BandPair bands_;
};

// PNG rows laid over white as they are read: the pixels a PNG picture
// drawn onto a white raster shows; or, where its opacity is kept, as they
// are.
class PngBands final : public TileSource {
 public:
  PngBands(std::FILE* file, Opacity opacity)
      : file_(file),
        reader_(file, Holding::kBands),
        keeps_opacity_(opacity == Opacity::kKept && reader_.HasOpacity()) {}
  ~PngBands() override { std::fclose(file_); }

  int Width() const override { return reader_.Width(); }
  int Height() const override { return reader_.Height(); }
  bool KeepsOpacity() const override { return keeps_opacity_; }
  bool Interlaced() const { return reader_.Interlaced(); }

  RowBand Rows(int top, int count) override {
    Raster& band = bands_.Next();
    band.AllocateForWriting(reader_.Width(), count, 32);
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) rows[i] = band.MutableRow(i);
    reader_.ReadRows(rows.data(), count);
    if (!keeps_opacity_) {
      for (int i = 0; i < count; ++i) BlendOverWhite(rows[i], reader_.Width());
    }
    return {&band, top};
  }

 private:
  std::FILE* file_;
  PngRowReader reader_;
  bool keeps_opacity_;
  BandPair bands_;
};

class BmpBands final : public TileSource {
 public:
  // The layout's area is within the limits, so its sizes fit an int.
  BmpBands(int fd, BmpLayout layout)
      : fd_(fd),
        layout_(std::move(layout)),
        width_(static_cast<int>(layout_.dib.width)),
        height_(static_cast<int>(layout_.dib.height)) {}
  ~BmpBands() override { ::close(fd_); }

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  RowBand Rows(int top, int count) override {
    const DibLayout& dib = layout_.dib;
    const std::size_t stride = dib.Stride();
    Raster& band = bands_.Next();
    band.AllocateForWriting(width_, count, dib.bits_per_pixel);
    if (dib.bits_per_pixel <= 8) band.SetPalette(dib.palette);
    band.SetMasks(dib.masks);
    std::uint8_t* bits = band.MutableBits();
    for (int i = 0; i < count; ++i) {
      int y = top + i;
      std::size_t file_row = static_cast<std::size_t>(dib.top_down ? y : height_ - 1 - y);
      std::size_t start = file_row * stride;
      std::uint8_t* to = bits + band.Stride() * i;
      // The layout has checked that the file holds every row; the last
      // may come without its padding.
      std::size_t length =
          start < layout_.data_size ? std::min(stride, layout_.data_size - start) : 0;
      std::size_t got = 0;
      while (got < length) {
        ssize_t n = ::pread(fd_, to + got, length - got,
                            static_cast<off_t>(layout_.pixels_at + start + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(Fault::kStreamRead);
        got += static_cast<std::size_t>(n);
      }
    }
    return {&band, top};
  }

 private:
  int fd_;
  BmpLayout layout_;
  int width_;
  int height_;
  BandPair bands_;
};

// The whole picture, for files that cannot be read in bands.
class LoadedPicture final : public TileSource {
 public:
  LoadedPicture(const std::string& path, const ViewOptions& options, Opacity opacity)
      : picture_(LoadPictureAsViewed(path, options)),
        whole_(WholePictureSource(*picture_, opacity)) {}
  int Width() const override { return whole_->Width(); }
  int Height() const override { return whole_->Height(); }
  bool KeepsOpacity() const override { return whole_->KeepsOpacity(); }
  RowBand Rows(int top, int count) override { return whole_->Rows(top, count); }

 private:
  std::unique_ptr<Picture> picture_;
  std::unique_ptr<TileSource> whole_;
};

// BMP and JPEG pictures have no opacity: theirs are read over white.
std::unique_ptr<TileSource> OpenBmp(const std::string& path, const ViewOptions& options) {
  InputFile file(path);
  Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), 64 * 1024)));
  head.resize(file.ReadAt(0, head.data(), head.size()));
  // An empty file, a compressed one, or headers that reach past the head
  // read here go the whole-picture way, which gives the same pixels or the
  // same message. Any other fault of the headers, a file too short for the
  // rows they declare among them, is refused here, before a row is read.
  if (head.empty()) return std::make_unique<LoadedPicture>(path, options, Opacity::kOverWhite);
  ByteReader in(head);
  try {
    BmpLayout layout = ReadBmpLayout(in, static_cast<std::size_t>(file.Size()), Holding::kBands);
    if (!layout.dib.RunLength())
      return std::make_unique<BmpBands>(file.Release(), std::move(layout));
  } catch (const Error&) {
    if (!in.RanOut()) throw;
  }
  return std::make_unique<LoadedPicture>(path, options, Opacity::kOverWhite);
}

// The open file, checked against the size limit, as a stdio stream for a
// library that reads one; the stream owns the descriptor from here on.
std::FILE* TakeAsStream(InputFile& input, const std::string& path) {
  input.RequireSizeWithinLimits();
  std::FILE* file = ::fdopen(input.Descriptor(), "rb");
  if (file == nullptr) FailOpen(path, errno);
  input.Release();
  return file;
}

std::unique_ptr<TileSource> OpenPng(const std::string& path, const ViewOptions& options,
                                    Opacity opacity) {
  InputFile input(path);
  // Signature and size are checked before the file's size is: a file of
  // the wrong kind says so, whatever its size.
  std::uint8_t head[29];
  CheckPngHead(ByteSpan(head, input.ReadAt(0, head, sizeof head)), Holding::kBands);
  std::FILE* file = TakeAsStream(input, path);
  std::unique_ptr<PngBands> bands;
  try {
    bands = std::make_unique<PngBands>(file, opacity);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  // Interlaced rows come only with the whole picture.
  if (!bands->Interlaced()) return bands;
  bands.reset();
  return std::make_unique<LoadedPicture>(path, options, opacity);
}

std::unique_ptr<TileSource> OpenJpeg(const std::string& path, const ViewOptions& options) {
  InputFile input(path);
  // An empty file is a picture of 0 x 0 to the whole-picture reader.
  if (input.Size() == 0) return std::make_unique<LoadedPicture>(path, options, Opacity::kOverWhite);
  std::uint8_t start[2];
  CheckJpegStart(ByteSpan(start, input.ReadAt(0, start, sizeof start)));
  std::FILE* file = TakeAsStream(input, path);
  std::unique_ptr<JpegBands> bands;
  try {
    bands = std::make_unique<JpegBands>(file);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  if (bands->Orientation() == 1 || options.keep_orientation) return bands;
  // A turned photo's first rows come from all of the stored ones.
  bands.reset();
  return std::make_unique<LoadedPicture>(path, options, Opacity::kOverWhite);
}

}  // namespace

std::unique_ptr<TileSource> StreamingFileSource(const std::string& path, const ViewOptions& options,
                                                Opacity opacity) {
  // What the file is, not what its name says, as the whole-picture loader.
  const std::unique_ptr<Picture> kind = FileFormat(path).create();
  if (dynamic_cast<JpegPicture*>(kind.get())) return OpenJpeg(path, options);
  if (dynamic_cast<Raster*>(kind.get())) return OpenBmp(path, options);
  if (dynamic_cast<PngPicture*>(kind.get())) return OpenPng(path, options, opacity);
  return std::make_unique<LoadedPicture>(path, options, opacity);
}

}  // namespace tilvex
