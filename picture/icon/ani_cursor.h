// Animated cursors (".ani"): a RIFF file of type "ACON" whose frames are
// icons or cursors, shown in the order of an optional sequence, each step
// for its rate in sixtieths of a second. The picture shows the first step.
#ifndef TILVEX_PICTURE_ANI_CURSOR_H_
#define TILVEX_PICTURE_ANI_CURSOR_H_

#include <memory>
#include <vector>

#include "picture/color.h"
#include "picture/picture.h"
#include "picture/raster.h"
#include "picture/shared_content_picture.h"

namespace tilvex {

// One step of the animation: which frame is shown and for how long.
struct AniStep {
  int frame = 0;
  int rate = 0;  // in sixtieths of a second ("jiffies"); 0 when none is given
  friend bool operator==(const AniStep&, const AniStep&) = default;
};

struct AniContent {
  Bytes file;
  std::vector<Raster> frames;
  std::vector<AniStep> steps;
};

class AniCursor final : public SharedContentPicture<AniContent> {
 public:
  const char* KindName() const override { return "AnimatedCursor"; }

  // Fails with "Animated cursor image is not valid", as cut short when the
  // file is shorter than its RIFF header says, with a frame's icon message,
  // or with "animation too large" when the steps together would show more
  // pixels than the decode limits allow.
  void LoadStream(ByteSpan bytes) override;
  void CheckHead(ByteSpan head, std::uint64_t file_size) override;
  int ImageWidth() override;
  int ImageHeight() override;
  void DrawImage(Raster& canvas, const Rect& rect) override;

  // The decoded frames in file order: 32 bits, the fourth byte opacity.
  int FrameCount() const { return content() ? static_cast<int>(content()->frames.size()) : 0; }
  const Raster& Frame(int index) const { return content()->frames.at(index); }
  // The steps in display order: the sequence when the file has one, else
  // every frame once; never empty for a loaded cursor.
  const std::vector<AniStep>& Steps() const;
  // The frame drawn over `background` (an RGB or system colour) into a new
  // raster in the screen's format.
  Raster FrameOver(int index, Color background) const;

 private:
  const Raster* FirstShown() const;
};

// Registers the "ani" row of the format table.
void RegisterAniFormat();

}  // namespace tilvex

#endif  // TILVEX_PICTURE_ANI_CURSOR_H_
