#include "tiling/mosaic_pages.h"

#include "picture/file_io.h"

namespace tilvex {

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void WritePage(const std::string& path, const std::vector<std::string>& lines) {
  std::string text = JoinLinesCrLf(lines);
  WriteFileReplacing(path,
                     ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

MosaicPages::MosaicPages() {
  gif_.push_back("<html><body>");
  jpg_.push_back("<html><body>");
  bmp_.push_back("<html><body>");
}

void MosaicPages::AddTile(const std::string& stem) {
  row_markup_ += "<img src=\"" + stem + ".jpg\">";
}

void MosaicPages::EndRow() {
  jpg_.push_back(row_markup_ + "<br>");
  gif_.push_back(ReplaceAll(row_markup_, "jpg", "gif") + "<br>");
  bmp_.push_back(ReplaceAll(row_markup_, "jpg", "bmp") + "<br>");
}

void MosaicPages::Write(const std::string& folder, bool gif_mode, bool save_bmp) {
  if (!finished_) {
    gif_.push_back("</body></html>");
    jpg_.push_back("</body></html>");
    bmp_.push_back("</body></html>");
    finished_ = true;
  }
  if (gif_mode) WritePage(folder + kGifPageName, gif_);
  if (save_bmp) WritePage(folder + kBmpPageName, bmp_);
  WritePage(folder + kJpgPageName, jpg_);
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace tilvex
