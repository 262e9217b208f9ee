#include "tiling/mosaic_pages.h"

#include <unistd.h>

#include <cerrno>

#include "picture/file_io.h"
#include "tiling/cut_stage.h"
#include "tiling/tile_geometry.h"

namespace tilvex {

namespace {

// Lines gather in memory up to this many bytes before they are written.
constexpr std::size_t kFlushBytes = 64 * 1024;

// No row wraps (white-space), and images sit on the top of their line,
// which is as high as its images and no higher (line-height), so that
// rows meet without a gap.
constexpr char kPageHead[] =
    "<!DOCTYPE html>\r\n"
    "<html><head><meta charset=\"utf-8\"><style>body{white-space:nowrap;line-height:0}"
    "img{vertical-align:top}</style></head><body>\r\n";
constexpr char kPageEnd[] = "</body></html>\r\n";

}  // namespace

MosaicPageWriter::MosaicPageWriter(const CutStage& stage, const std::vector<TileFileKind>& pages)
    : stage_(stage) {
  try {
    for (const TileFileKind& kind : pages) {
      pages_.push_back({kind.page, kind.extension, -1, kPageHead});
      pages_.back().fd = stage_.Create(kind.page);
    }
  } catch (...) {
    CloseAll();
    throw;
  }
}

MosaicPageWriter::~MosaicPageWriter() { CloseAll(); }

void MosaicPageWriter::CloseAll() {
  for (Page& page : pages_) {
    if (page.fd >= 0) ::close(page.fd);
    page.fd = -1;
  }
}

void MosaicPageWriter::AddRow(const TileGrid& grid, int row) {
  const std::string height = std::to_string(grid.CroppedHeight(row));
  for (Page& page : pages_) {
    for (int column = 0; column < grid.columns; ++column) {
      page.buffer += "<img src=\"";
      page.buffer += grid.Stem(row, column);
      page.buffer += page.extension;
      page.buffer += "\" width=\"";
      page.buffer += std::to_string(grid.CroppedWidth(column));
      page.buffer += "\" height=\"";
      page.buffer += height;
      page.buffer += "\">";
    }
    page.buffer += "<br>\r\n";
    if (page.buffer.size() >= kFlushBytes) Flush(page);
  }
}

void MosaicPageWriter::Finish() {
  for (Page& page : pages_) {
    page.buffer += kPageEnd;
    Flush(page);
    const int fd = page.fd;
    page.fd = -1;
    if (::close(fd) != 0) FailCreate(stage_.OutputFolder() + page.name, errno);
  }
}

void MosaicPageWriter::Flush(Page& page) {
  const int error = WriteAll(
      page.fd,
      ByteSpan(reinterpret_cast<const std::uint8_t*>(page.buffer.data()), page.buffer.size()));
  if (error != 0) FailCreate(stage_.OutputFolder() + page.name, error);
  page.buffer.clear();
}

}  // namespace tilvex
