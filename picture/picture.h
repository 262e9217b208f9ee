// The picture interface that every picture kind implements: rasters (BMP),
// JPEG pictures, GIF images, icons, metafiles and animated cursors.
#ifndef TILVEX_PICTURE_PICTURE_H_
#define TILVEX_PICTURE_PICTURE_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "picture/geometry.h"

namespace tilvex {

class Raster;

enum class ProgressStage { kStarting, kRunning, kEnding };

// Told during long decoding and encoding. May cancel by throwing.
using ProgressObserver =
    std::function<void(ProgressStage stage, int percent, const std::string& message)>;
// Told after every change of a picture.
using ChangeObserver = std::function<void()>;

using ByteSpan = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

class Picture {
 public:
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  virtual ~Picture() = default;

  // The kind's name, as "Cannot assign a %s to a %s" shows it.
  virtual const char* KindName() const = 0;

  // Reads the whole file (a regular file within the decode limits, its head
  // checked first), then LoadStream over its bytes.
  void LoadFile(const std::string& path);
  // Reads the picture from the rest of a byte stream: here, all of `bytes`.
  virtual void LoadStream(ByteSpan bytes) = 0;
  // Fails, with the message LoadStream would give, when the first bytes
  // `head` of a file of `file_size` bytes already show that it cannot be
  // read, so that LoadFile need not read the rest. The default finds nothing.
  virtual void CheckHead(ByteSpan /*head*/, std::uint64_t /*file_size*/) {}

  // Writes the file form through a temporary file that replaces `path` only
  // when complete.
  virtual void SaveFile(const std::string& path);
  // Appends the picture's file form to `out`.
  virtual void SaveStream(Bytes& out) = 0;

  virtual int ImageWidth() = 0;
  virtual int ImageHeight() = 0;
  virtual bool IsBlank() = 0;

  // Draws the picture into `rect` of `canvas`, scaled (nearest pixel) when
  // the sizes differ; what falls outside the canvas is clipped.
  virtual void DrawImage(Raster& canvas, const Rect& rect) = 0;

  // Takes over the content of `source` (none: empty). The default asks the
  // source to copy itself into this picture, else fails with
  // "Cannot assign a %s to a %s".
  virtual void CopyFrom(Picture* source);
  // Copies this picture into `target`; the default fails with the
  // cannot-assign message.
  virtual void CopyTo(Picture& target);

  virtual void SetWidth(int width);
  virtual void SetHeight(int height);

  // True when `other` shares this picture's data (the equality test).
  virtual bool SharesDataWith(const Picture& other) const { return &other == this; }

  // Draw transparent colours as transparent (a GIF's switch; rasters use it
  // for their key colour).
  bool TransparentDrawing() const { return transparent_drawing_; }
  virtual void SetTransparentDrawing(bool on);

  // True for kinds whose transparency is part of the picture (an icon's
  // mask, a metafile's unpainted ground): the view keeps their switch. Other
  // kinds are viewed, and cut, with transparent drawing off.
  virtual bool KeepsTransparencyWhenViewed() const { return false; }
  // True for kinds whose frames can be cut into animated GIF tiles.
  virtual bool CutsIntoAnimatedTiles() const { return false; }

  ChangeObserver change_observer;
  ProgressObserver progress_observer;

 protected:
  // Tells the change observer.
  void NotifyChanged();
  [[noreturn]] void FailCannotAssign(const Picture* source) const;

  bool transparent_drawing_ = false;
};

// Draws `picture` at its own size with its top-left corner at x, y; a blank
// picture draws nothing.
void DrawAt(Raster& canvas, int x, int y, Picture& picture);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_PICTURE_H_
