/*
 * Holds the default behaviour of pictures: file access goes through the stream methods, while
 * resizing and assignment fail unless a kind overrides them. CopyFrom hands over to the source's
 * CopyTo, whose default makes the target raise the error, so either side can supply the
 * conversion.
 */
#include "picture/picture.h"

#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/raster.h"

namespace tilvex {

void Picture::LoadFile(const std::string& path) {
  Bytes bytes =
      ReadWholeFile(path, [this](ByteSpan head, std::uint64_t size) { CheckHead(head, size); });
  LoadStream(bytes);
}

void Picture::SaveFile(const std::string& path) {
  // Encoded in memory first, so a SaveStream that throws leaves the file at path untouched.
  Bytes bytes;
  SaveStream(bytes);
  WriteFileReplacing(path, bytes);
}

void Picture::CopyFrom(Picture* source) {
  // FailCannotAssign does not return, so the call below never sees a null source.
  if (source == nullptr) FailCannotAssign(source);
  source->CopyTo(*this);
}

void Picture::CopyTo(Picture& target) { target.FailCannotAssign(this); }

void Picture::SetWidth(int) { Fail(Fault::kCannotResize, {.text = KindName()}); }
void Picture::SetHeight(int) { Fail(Fault::kCannotResize, {.text = KindName()}); }

void Picture::SetTransparentDrawing(bool on) {
  if (on == transparent_drawing_) return;
  transparent_drawing_ = on;
  NotifyChanged();
}

void Picture::NotifyChanged() {
  if (change_observer) change_observer();
}

void Picture::FailCannotAssign(const Picture* source) const {
  Fail(Fault::kCannotAssign, {.other = KindName(), .text = source ? source->KindName() : "nil"});
}

void DrawAt(Raster& canvas, int x, int y, Picture& picture) {
  if (picture.IsBlank()) return;
  picture.DrawImage(canvas, Rect{x, y, x + picture.ImageWidth(), y + picture.ImageHeight()});
}

}  // namespace tilvex
