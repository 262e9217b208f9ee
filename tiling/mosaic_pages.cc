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

}  // namespace

MosaicPageWriter::MosaicPageWriter(const CutStage& stage, const std::vector<TileFileKind>& pages)
    : stage_(stage) {
  try {
    for (const TileFileKind& kind : pages) {
      pages_.push_back({kind.page, kind.extension, -1, "<html><body>\r\n"});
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
  for (Page& page : pages_) {
    for (int column = 0; column < grid.columns; ++column) {
      page.buffer += "<img src=\"";
      page.buffer += grid.Stem(row, column);
      page.buffer += page.extension;
      page.buffer += "\">";
    }
    page.buffer += "<br>\r\n";
    if (page.buffer.size() >= kFlushBytes) Flush(page);
  }
}

void MosaicPageWriter::Finish() {
  for (Page& page : pages_) {
    page.buffer += "</body></html>\r\n";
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
